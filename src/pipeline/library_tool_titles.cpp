/*
 * Builds the closing texts of the danmaku refresh and portrait upload tools from their counts, and
 * words for the media server's problems, each case checked in a fixed order.
 */
#include "pipeline/library_tool_titles.h"

namespace velmora {

std::string server_problem_text(const ServerProblem& problem) {
    // A transport error is named before an unreadable list or the status.
    if (problem.error != HttpError::none) return "媒体服务器无应答(" + std::string(error_name(problem.error)) + ")";
    if (problem.unreadable_list) return "人物列表无法识别";
    return "HTTP " + std::to_string(problem.status);
}

std::string upload_failure_reason(UploadOutcome outcome, long status) {
    switch (outcome) {
        case UploadOutcome::uploaded: return {};
        case UploadOutcome::missing: return "没有头像文件";
        // Status 0 means no HTTP answer came, so silence is named instead of "HTTP 0".
        case UploadOutcome::refused: return status == 0 ? "媒体服务器无应答" : "HTTP " + std::to_string(status);
    }
    return {};
}

std::string refresh_end_title(const RefreshCounts& counts) {
    std::string title = "共刷新了" + std::to_string(counts.found) + "部影片弹幕";
    if (counts.failed > 0) title += "，失败" + std::to_string(counts.failed) + "部";
    return title;
}

std::string upload_end_title(const UploadCounts& counts) {
    if (!counts.list_read) {
        std::string title = "上传头像失败，无法读取emby人物列表";
        title += ": " + server_problem_text(counts.list_problem);
        return title;
    }
    // Example: 10 uploaded, 2 missing and 1 refused give 成功：10 and 失败：3.
    return "上传头像完成，成功：" + std::to_string(counts.uploaded) + "      失败：" +
           std::to_string(counts.missing + counts.refused);
}

}  // namespace velmora
