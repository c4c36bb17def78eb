#pragma once
// How a task reads to a person, the same in the window's list and on velmora-cli's terminal: its state word and
// the texts of its figures.
#include <cstdint>
#include <string>

#include "net/transfer_problem.h"
#include "pipeline/download_task.h"

namespace velmora {

// "完成", "正在下载", "重试 2/5", "下载:" + the service's message...; empty while the task waits.
std::string state_word(const DownloadTask& task);

// Why a transfer ended without its file, as the task's reason says it: "cdn.example:443: HTTP 403; …",
// "<part>: 另一个进程正在写入这个文件", "<part>: 长度 10 与服务器给出的 20 不符", "<file>: No space left on device".
std::string transfer_problem_text(const TransferProblem& problem);

// "1.50MB", "12秒", "512.0 KB/S", "1.5 MB/S".
std::string megabytes_text(std::int64_t bytes);
std::string seconds_text(std::int32_t milliseconds);
std::string speed_text(float kib_per_second);

}  // namespace velmora
