#pragma once
// Whether a file on disk already holds what an address serves, judged by sizes.
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// The Content-Length of a HEAD answer 200 (0 when it has none); -1 for any other status or when no answer
// came; -2 when no request could be made.
std::int64_t remote_size(std::string_view url);
// The file's size in bytes as decimal text; "0" when it is missing or not a regular file.
std::string local_file_size(const std::string& path);
// True when the file exists, is not empty and has the size the address reports.
bool remote_size_matches(std::string_view url, const std::string& path);

}  // namespace velmora
