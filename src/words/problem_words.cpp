/*
 * Turns a TaskProblem into words of two lengths: problem_short_words gives a brief phrase chosen
 * by the problem's kind, and problem_words a fuller sentence that puts the place held in detail
 * first where there is one and adds figures such as the byte counts in code and other. Kinds
 * without a longer form fall back to the short words. The numeric code carries a transport or
 * lookup fault, a system error number or a service code, depending on the kind, and the helpers
 * here read each of these.
 */
#include "words/problem_words.h"

#include <system_error>

#include "foundation/text.h"
#include "words/task_words.h"

namespace velmora {
namespace {

// The code is cast back to TransportFault; Other and any value outside the listed faults both read
// as the generic network error.
std::string transport_short(std::int64_t code) {
    switch (static_cast<TransportFault>(code)) {
        case TransportFault::Refused: return "无法连接";
        case TransportFault::TimedOut: return "超时";
        case TransportFault::CutOff: return "连接中断";
        case TransportFault::NoHost: return "无法解析主机";
        case TransportFault::Certificate: return "证书无效";
        case TransportFault::TooLarge: return "答复过大";
        case TransportFault::NoClient: return "无法发出请求";
        case TransportFault::Other: break;
    }
    return "网络错误";
}

// The same pattern for LookupFault: Unrecognised and any unlisted value share the fallback phrase.
std::string lookup_short(std::int64_t code) {
    switch (static_cast<LookupFault>(code)) {
        case LookupFault::NoId: return "链接中没有BV号";
        case LookupFault::NoAnswer: return "服务无应答";
        case LookupFault::Unreadable: return "服务的答复无法识别";
        case LookupFault::Unrecognised: break;
    }
    return "视频信息无法识别";
}

// A zero error number has no system message, so it reads as a plain write failure; any other
// number gets the system category's text for it.
std::string system_words(std::int64_t error) {
    return error == 0 ? std::string("无法写入") : std::error_code(static_cast<int>(error), std::system_category()).message();
}

// Puts the place first when it is known: ("cdn.example:443", "连接超时") gives "cdn.example:443:
// 连接超时".
std::string with_place(const std::string& place, const std::string& words) {
    return place.empty() ? words : place + ": " + words;
}

// Code 0 is a refusal without a number, so only the message (or a generic word) shows; otherwise
// code -404 with detail "x" gives "服务答复 -404 x".
std::string service_words(const TaskProblem& problem) {
    if (problem.code == 0) return problem.detail.empty() ? std::string("服务拒绝") : problem.detail;
    return "服务答复 " + std::to_string(problem.code) + (problem.detail.empty() ? "" : " " + problem.detail);
}

}  // namespace

std::string problem_short_words(const TaskProblem& problem) {
    switch (problem.kind) {
        case ProblemKind::None: return {};
        case ProblemKind::ServiceRefused: return service_words(problem);
        case ProblemKind::HttpStatus: return "HTTP " + std::to_string(problem.code);
        case ProblemKind::Transport: return transport_short(problem.code);
        case ProblemKind::NoStreams: return "没有可下载的流";
        case ProblemKind::UnsupportedStreams: return "只有不支持的FLV格式";
        case ProblemKind::NoLength: return "服务器未给出长度";
        case ProblemKind::NotAStream: return "服务器给出的不是视频流";
        case ProblemKind::DiskFull: return "磁盘已满";
        case ProblemKind::WriteError: return system_words(problem.code);
        case ProblemKind::Symlink: return "是符号链接";
        case ProblemKind::AnotherWriter: return "另一个进程正在写入";
        case ProblemKind::LengthMismatch: return "长度不符";
        case ProblemKind::FfmpegMissing: return "找不到ffmpeg";
        case ProblemKind::MergeFailed: return problem.detail.empty() ? std::string("ffmpeg出错") : problem.detail;
        case ProblemKind::Lookup: return lookup_short(problem.code);
        case ProblemKind::Store: return "任务库出错";
        case ProblemKind::Earlier: return problem.detail.empty() ? std::string("原因未记录") : problem.detail;
    }
    return "未知错误";
}

std::string problem_words(const TaskProblem& problem) {
    switch (problem.kind) {
        case ProblemKind::HttpStatus:
            return with_place(problem.detail, "HTTP " + std::to_string(problem.code));
        case ProblemKind::Transport: {
            // Only the full text spells a timeout out as a connection timeout; every other fault
            // keeps its short phrase.
            const std::string words = problem.code == static_cast<std::int64_t>(TransportFault::TimedOut)
                                          ? "连接超时"
                                          : transport_short(problem.code);
            return with_place(problem.detail, words);
        }
        case ProblemKind::DiskFull:
            return with_place(problem.detail, "磁盘已满: 需要 " + megabytes_text(problem.code) + ", 剩余 " +
                                                  megabytes_text(problem.other));
        case ProblemKind::WriteError: return with_place(problem.detail, system_words(problem.code));
        case ProblemKind::Symlink: return symlink_refusal(problem.detail);
        case ProblemKind::AnotherWriter: return with_place(problem.detail, "另一个进程正在写入这个文件");
        case ProblemKind::LengthMismatch:
            return with_place(problem.detail, "长度 " + std::to_string(problem.code) + " 与服务器给出的 " +
                                                  std::to_string(problem.other) + " 不符");
        case ProblemKind::FfmpegMissing:
            return "找不到ffmpeg(" + problem.detail + "),无法合并画面与声音";
        // Store errors always name the task store as their place and use the detail, if any, as
        // the words.
        case ProblemKind::Store: return with_place("任务库", problem.detail.empty() ? "出错" : problem.detail);
        default: return problem_short_words(problem);
    }
}

}  // namespace velmora
