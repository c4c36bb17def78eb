#pragma once
// Files of the library read and written whole: a reader never sees half a file under its final name.
#include <functional>
#include <string>
#include <string_view>

namespace velmora {

// Takes the next piece of a file being written; false when it could not be written.
using PieceWriter = std::function<bool(std::string_view)>;

// Writes the bytes under a temporary name and renames it into place, so that a second worker of the same
// video, or a reader, never sees a half-written file.
// replace false: an existing file stays, and false is returned when there is one.
bool write_whole_file(const std::string& path, std::string_view bytes, bool replace = true);

// The same for content made piece by piece, so that it never has to be held whole: fill gets the writer of the
// temporary file and answers whether it wrote everything; a false answer or a failed write leaves path as it was.
bool write_file_in_pieces(const std::string& path, const std::function<bool(const PieceWriter&)>& fill,
                          bool replace = true);

// The file's bytes; false when it cannot be opened or read to its end.
bool read_whole_file(const std::string& path, std::string& bytes);

}  // namespace velmora
