#pragma once
// How a request to the service that failed reads to a person, the same in the window and on velmora-cli's
// terminal: what the transport ran into.
#include <string>

#include "net/http_client.h"

namespace velmora {

// What a request that got no answer ran into: "无法连接", "连接超时", "连接中断", "证书无效"...
std::string http_error_text(HttpError error);

}  // namespace velmora
