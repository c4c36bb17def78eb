#pragma once
// The agent texts with which each HTTP client identifies itself.
#include <string_view>

namespace velmora {

// http_fetch (a header line) and http_proxy_request (the client's own agent), unless the extra headers carry one.
inline constexpr std::string_view kFetchUserAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
// http_session_request, as a header line unless the extra headers carry one.
inline constexpr std::string_view kSessionUserAgent =
    "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";
// remote_size.
inline constexpr std::string_view kProbeUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)";
// http_read.
inline constexpr std::string_view kReadUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

}  // namespace velmora
