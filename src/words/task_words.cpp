/*
 * Formats a DownloadTask for display: state_word gives each state a fixed word and adds the
 * problem's short words to failure states, and task_reason gives the full problem text or else the
 * note. The figure helpers render sizes, durations and speeds.
 */
#include "words/task_words.h"

#include <cstdio>

#include "words/problem_words.h"

namespace velmora {

std::string state_word(const DownloadTask& task) {
    const std::string why = problem_short_words(task.problem);
    // A failure with no recorded problem shows the bare word, such as "下载失败", with no trailing ":
    // ".
    const auto failed = [&why](const char* word) { return why.empty() ? std::string(word) : word + (": " + why); };
    switch (task.state) {
        case TaskState::Waiting: return "";
        case TaskState::Repeat: return "重新下载";
        case TaskState::LookupFailed: return failed("解析失败");
        // The service's own message takes priority over the short words here.
        case TaskState::ServiceRefused: return "下载:" + (task.problem.detail.empty() ? why : task.problem.detail);
        case TaskState::InPictureFile: return "无需下载";
        case TaskState::Exists: return "已存在";
        case TaskState::StartFailed: return failed("下载失败");
        case TaskState::WriteFailed: return failed("无法写入");
        case TaskState::Started: return "开始下载";
        case TaskState::Running: return "正在下载";
        case TaskState::Retrying: return "重试 " + std::to_string(task.attempt) + "/" + std::to_string(task.tries);
        case TaskState::DiskFull: return "磁盘已满";
        case TaskState::Done: return "完成";
        case TaskState::Failed: return failed("下载失败");
        case TaskState::Merging: return "开始合并";
        case TaskState::Merged: return "合并完成";
        case TaskState::MergeFailed: return failed("合并失败");
    }
    return {};
}

std::string task_reason(const DownloadTask& task) {
    return task.problem ? problem_words(task.problem) : task.note;
}

std::string megabytes_text(std::int64_t bytes) {
    char text[32];
    // Binary megabytes: 1572864 bytes / 1048576 gives "1.50MB".
    std::snprintf(text, sizeof text, "%.2fMB", static_cast<double>(bytes) / 1048576.0);
    return text;
}

// Integer division drops the remainder: 12999 ms reads "12秒".
std::string seconds_text(std::int32_t milliseconds) { return std::to_string(milliseconds / 1000) + "秒"; }

std::string speed_text(float kib_per_second) {
    // A slow transfer reads in KB/S rather than as "0.0 MB/S".
    char text[32];
    if (kib_per_second < 1024.0f) {
        std::snprintf(text, sizeof text, "%.1f KB/S", static_cast<double>(kib_per_second));
    } else {
        // 1536 KiB/s divided by 1024 gives "1.5 MB/S".
        std::snprintf(text, sizeof text, "%.1f MB/S", static_cast<double>(kib_per_second) / 1024.0);
    }
    return text;
}

}  // namespace velmora
