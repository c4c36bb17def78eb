/*
 * Turns a task's state and figures into the words shown to a person. state_word maps each
 * TaskState to a fixed word, and adds the service's message or the attempt count where the state
 * carries one. transfer_problem_text joins the failure of every address tried, or names the file
 * and what went wrong with it. The figure texts format byte counts, times and speeds.
 */
#include "pipeline/task_words.h"

#include <cstdio>
#include <system_error>

#include "foundation/text.h"

namespace velmora {

std::string state_word(const DownloadTask& task) {
    switch (task.state) {
        case TaskState::Waiting: return "";
        case TaskState::Repeat: return "重新下载";
        case TaskState::LookupFailed: return "解析失败";
        case TaskState::ServiceRefused: return "下载:" + task.message;
        case TaskState::InPictureFile: return "无需下载";
        case TaskState::Exists: return "已存在";
        case TaskState::StartFailed: return "下载失败";
        case TaskState::WriteFailed: return "无法写入";
        case TaskState::Started: return "开始下载";
        case TaskState::Running: return "正在下载";
        // attempt and tries are printed as stored, so attempt 3 of 4 reads "重试 3/4".
        case TaskState::Retrying: return "重试 " + std::to_string(task.attempt) + "/" + std::to_string(task.tries);
        case TaskState::DiskFull: return "磁盘已满";
        case TaskState::Done: return "完成";
        case TaskState::Failed: return "失败下载";
        case TaskState::Merging: return "开始合并";
        case TaskState::Merged: return "合并完成";
        case TaskState::MergeFailed: return "合并失败";
    }
    // Reached only for a value that matches no case; it then reads as empty, like a waiting task.
    return {};
}

namespace {

std::string address_fault_text(const AddressFailure& failure) {
    switch (failure.fault) {
        case AddressFault::Status: return "HTTP " + std::to_string(failure.status);
        case AddressFault::TimedOut: return "超时";
        case AddressFault::NoHost: return "无法解析主机";
        case AddressFault::NoConnection: return "无法连接";
        case AddressFault::CutOff: return "连接中断";
    }
    return {};
}

}  // namespace

std::string transfer_problem_text(const TransferProblem& problem) {
    switch (problem.kind) {
        case TransferProblemKind::None: return {};
        case TransferProblemKind::Addresses: {
            std::string text;
            for (const AddressFailure& failure : problem.addresses) {
                // The separator goes only between entries, so two failures give "a: HTTP 403; b:
                // 超时", and an empty list gives empty text.
                text += (text.empty() ? "" : "; ") + failure.host + ": " + address_fault_text(failure);
            }
            return text;
        }
        case TransferProblemKind::System:
            // error is read as an errno value in the system category, so the text is the
            // platform's own message for it.
            return problem.file + ": " + std::error_code(problem.error, std::system_category()).message();
        case TransferProblemKind::LockedByOther: return problem.file + ": 另一个进程正在写入这个文件";
        case TransferProblemKind::LengthMismatch:
            return problem.file + ": 长度 " + std::to_string(problem.length) + " 与服务器给出的 " +
                   std::to_string(problem.announced) + " 不符";
        case TransferProblemKind::Symlink: return symlink_refusal(problem.file);
    }
    return {};
}

std::string megabytes_text(std::int64_t bytes) {
    char text[32];
    // Divides by 1048576 (2^20), so 1572864 bytes gives "1.50MB".
    std::snprintf(text, sizeof text, "%.2fMB", static_cast<double>(bytes) / 1048576.0);
    return text;
}

// Integer division truncates: 12999 ms reads "12秒", and anything under a second reads "0秒".
std::string seconds_text(std::int32_t milliseconds) { return std::to_string(milliseconds / 1000) + "秒"; }

std::string speed_text(float kib_per_second) {
    // A slow transfer reads in KB/S rather than as "0.0 MB/S".
    char text[32];
    // The switch point is 1024 KiB/s, so exactly 1024 reads "1.0 MB/S", while 1023.9 reads "1023.9
    // KB/S".
    if (kib_per_second < 1024.0f) {
        std::snprintf(text, sizeof text, "%.1f KB/S", static_cast<double>(kib_per_second));
    } else {
        std::snprintf(text, sizeof text, "%.1f MB/S", static_cast<double>(kib_per_second) / 1024.0);
    }
    return text;
}

}  // namespace velmora
