#pragma once
// Whether a file on disk already holds what an address serves, judged by sizes.
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// The Content-Length of a HEAD answer 200 (0 when it has none); where HEAD is refused, the whole length a
// one-byte range answer names ("Content-Range: bytes 0-0/N"); -1 when neither told it; -2 when no request could
// be made. header_text: the lines the GET of the address sends (CR LF separated, the first the agent, as a
// transfer takes them), so that a server checking them answers the probe as it answers the download.
std::int64_t remote_size(std::string_view url, std::string_view header_text = {});
// The file's size in bytes as decimal text; "0" when it is missing or not a regular file.
std::string local_file_size(const std::string& path);
// True when the file exists, is not empty and has the size the address reports.
bool remote_size_matches(std::string_view url, const std::string& path, std::string_view header_text = {});

}  // namespace velmora
