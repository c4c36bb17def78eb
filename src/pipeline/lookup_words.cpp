/*
 * Turns a failed request into words for a person: http_error_text names each transport error, and
 * lookup_failure_reason checks the causes in order, from a missing BV id through the transport,
 * the HTTP status and the answer's text, to the service's own code.
 */
#include "pipeline/lookup_words.h"

#include "foundation/json.h"

namespace velmora {

std::string http_error_text(HttpError error) {
    switch (error) {
        case HttpError::none: return {};
        case HttpError::no_client: return "无法发出请求";
        case HttpError::no_connection: return "无法连接";
        case HttpError::timed_out: return "连接超时";
        case HttpError::cut_off: return "连接中断";
        case HttpError::certificate: return "证书无效";
        case HttpError::too_large: return "答复过大";
        case HttpError::other: return "网络错误";
    }
    return {};
}

std::string lookup_failure_reason(const std::string& bvid, const std::string& answer_text, HttpError error,
                                  long status) {
    if (bvid.empty()) return "链接中没有BV号";
    if (error != HttpError::none) return http_error_text(error);
    Json document;
    // An empty answer is not parsed and so counts as not JSON.
    const bool json = !answer_text.empty() && document.parse(answer_text);
    // An error page of a proxy or a gateway says less than its status.
    if (!json && status >= 400) return "HTTP " + std::to_string(status);
    if (answer_text.empty()) return "服务无应答";
    if (!json) return "服务的答复无法识别";
    const std::string code = document.serialize_at("code");
    const std::string message = document.get_text("message");
    // Example: code -404 with a message gives "服务答复 -404" followed by the message; code 0 or none
    // falls through to the last line.
    if (!code.empty() && code != "0") return "服务答复 " + code + (message.empty() ? "" : " " + message);
    return "视频信息无法识别";
}

}  // namespace velmora
