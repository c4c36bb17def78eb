#include "pipeline/library_tool_titles.h"

namespace velmora {

std::string refresh_end_title(const RefreshCounts& counts) {
    std::string title = "共刷新了" + std::to_string(counts.found) + "部影片弹幕";
    if (counts.failed > 0) title += "，失败" + std::to_string(counts.failed) + "部";
    return title;
}

std::string upload_end_title(const UploadCounts& counts) {
    if (!counts.list_read) {
        std::string title = "上传头像失败，无法读取emby人物列表";
        if (!counts.list_problem.empty()) title += ": " + counts.list_problem;
        return title;
    }
    return "上传头像完成，成功：" + std::to_string(counts.uploaded) + "      失败：" +
           std::to_string(counts.missing + counts.refused);
}

}  // namespace velmora
