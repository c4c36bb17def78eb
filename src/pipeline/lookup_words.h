#pragma once
// How a request to the service that failed reads to a person, the same in the window and on velmora-cli's
// terminal: what the transport ran into, and why a video could not be read.
#include <string>

#include "net/http_client.h"

namespace velmora {

// What a request that got no answer ran into: "无法连接", "连接超时", "连接中断", "证书无效"...
std::string http_error_text(HttpError error);

// Why a video could not be read, from the identifier found and how the details endpoint answered (its
// transport error, HTTP status and text): "链接中没有BV号", "连接超时", "HTTP 412", "服务无应答",
// "服务答复 -404 啥都木有" ...
std::string lookup_failure_reason(const std::string& bvid, const std::string& answer_text, HttpError error,
                                  long status);

}  // namespace velmora
