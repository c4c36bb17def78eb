#pragma once
// How a task reads to a person, the same in the window's list and on velmora-cli's terminal: its state word and
// the texts of its figures.
#include <cstdint>
#include <string>

#include "pipeline/download_task.h"

namespace velmora {

// "完成", "正在下载", "重试 2/5", "下载:" + the service's message, "下载失败: 超时"...; empty while the task waits.
// A failure's word carries the short reason, so one state reads one way wherever it is shown.
std::string state_word(const DownloadTask& task);

// What the tip and the terminal say beside the state: a failure's whole reason, else the note of what went
// wrong beside a file that came; empty when there is nothing to tell.
std::string task_reason(const DownloadTask& task);

// "1.50MB", "12秒", "512.0 KB/S", "1.5 MB/S".
std::string megabytes_text(std::int64_t bytes);
std::string seconds_text(std::int32_t milliseconds);
std::string speed_text(float kib_per_second);

}  // namespace velmora
