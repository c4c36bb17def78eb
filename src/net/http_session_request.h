#pragma once
// The session client: every failing step is reported with a numbered message in the status text, and pages are
// decoded by the character set they declare.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"

namespace velmora {

struct SessionRequestOptions {
    std::optional<HttpMethod> method{};         // default GET
    std::optional<std::string> body_text{};
    std::string* cookies = nullptr;           // in and out; absent is the same as empty
    std::string* returned_cookies = nullptr;  // in and out: each new cookie is appended followed by "; "
    std::optional<std::string> extra_headers{};
    std::string* returned_headers = nullptr;  // out: status line and header lines, CR LF after each
    std::optional<bool> no_redirects{};         // default false
    std::optional<std::string> server_user{};
    std::optional<std::string> server_password{};
    std::optional<std::string> proxy{};         // "host:port" of an HTTP proxy
    std::optional<std::string> proxy_user{};
    std::optional<std::string> proxy_password{};
    std::optional<int> timeout{};               // seconds to connect and idle; absent or below 1: 30. The whole
                                              // call gets four times that, at most 2 minutes (limits_for).
    std::string* redirect_target = nullptr;   // out: the Location of the answer; kept when it has none
    std::string* status_text = nullptr;       // out: "200 OK" and the like, or a numbered message
    std::string* body_bytes = nullptr;        // out: the body as received
    std::optional<bool> merge_cookies{};        // default true
    std::optional<bool> complete_headers{};     // default true
    std::optional<std::string> upload_bytes{};  // sent instead of the body text when not empty
    std::optional<bool> normalize_names{};      // default true
    std::optional<std::size_t> max_body_bytes{};  // default kDefaultMaxBodyBytes (64 MiB)
};

// Numbered messages of the status text.
inline constexpr std::string_view kMessageBadUrl = "701 解析URL地址失败!";
inline constexpr std::string_view kMessageNoSession = "702 创建WinHttp会话失败!";
inline constexpr std::string_view kMessageSendFailed = "711 发送请求失败!";
inline constexpr std::string_view kMessageNoAnswer = "712 服务器未响应!";
inline constexpr std::string_view kMessageReadFailed = "713 读取数据失败!";

// The body as program text, decoded by the character set a <meta> tag declares; empty when a step before the
// answer failed. After a failed read the body read so far is returned and the status text keeps 713; a body over
// the cap is such a failed read, with nothing of the body kept.
std::string http_session_request(std::string_view url, const SessionRequestOptions& options = {});

}  // namespace velmora
