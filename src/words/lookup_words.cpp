/*
 * Maps each transport error of a request to a short phrase; HttpError::none gives an empty string,
 * which batch_completion_text reads as having no reason to show.
 */
#include "words/lookup_words.h"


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

}  // namespace velmora
