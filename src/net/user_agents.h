#pragma once
// The one browser name every request of the program goes out with, unless the settings name another.
#include <string>
#include <string_view>

namespace velmora {

// A current desktop browser's, as the service's web pages see their visitors.
inline constexpr std::string_view kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 "
    "Safari/537.36";

// The configured agent, or the browser's when none is configured.
inline std::string browser_agent(std::string_view configured) {
    return std::string(configured.empty() ? kBrowserUserAgent : configured);
}

}  // namespace velmora
