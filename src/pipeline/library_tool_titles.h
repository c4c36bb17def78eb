#pragma once
// The closing lines of the library tools, the same in the window's title and on velmora-cli's terminal.
#include <string>

#include "library/danmaku_refresh.h"
#include "service/media_server.h"

namespace velmora {

// What the media server's answer (or its silence) was: "HTTP 401", "人物列表无法识别",
// "媒体服务器无应答(timed out)".
std::string server_problem_text(const ServerProblem& problem);
// Why a person's portrait did not reach the server: "没有头像文件", "HTTP 500", "媒体服务器无应答".
std::string upload_failure_reason(UploadOutcome outcome, long status);

// "共刷新了" + found + "部影片弹幕", and the failures when there were.
std::string refresh_end_title(const RefreshCounts& counts);
// "上传头像完成，成功：N      失败：M", where 失败 counts the persons without a portrait file and the uploads the
// server refused; or the failure to read the person list.
std::string upload_end_title(const UploadCounts& counts);

}  // namespace velmora
