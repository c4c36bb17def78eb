#pragma once
// Host, port and path of an address, as http_proxy_request connects and asks.
#include <string>
#include <string_view>

namespace velmora {

// Lower case; "http://" is assumed when the address names no scheme; the port is cut off unless kept.
std::string url_host(std::string_view url, bool keep_port = false);
// The port the address names, else 443 for https and 80 otherwise.
int url_port(std::string_view url);
// From the first "/" after the host to the end, query included, in the address's own case; "/" when none.
std::string url_path(std::string_view url);

// Every byte but the unreserved characters (letters, digits, "-", "_", ".", "~") as "%XX": a text from outside
// made safe as one path segment or query value.
std::string percent_encoded(std::string_view text);

}  // namespace velmora
