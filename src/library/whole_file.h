#pragma once
// Files of the library read and written whole: a reader never sees half a file under its final name.
#include <string>
#include <string_view>

namespace velmora {

// Writes the bytes under a temporary name and renames it into place, so that a second worker of the same
// video, or a reader, never sees a half-written file.
// replace false: an existing file stays, and false is returned when there is one.
bool write_whole_file(const std::string& path, std::string_view bytes, bool replace = true);

// The file's bytes; false when it cannot be opened or read to its end.
bool read_whole_file(const std::string& path, std::string& bytes);

}  // namespace velmora
