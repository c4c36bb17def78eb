#pragma once
// Joins the picture and sound files of a part fetched apart into its MP4 file with ffmpeg.
#include <optional>
#include <string>
#include <vector>

#include "library/video.h"
#include "pipeline/task_problem.h"

namespace velmora {

// The name ffmpeg writes to before the result is proven whole; never the final name, and no longer than the
// longest part-file name beside it.
std::string merge_temporary_of(const std::string& merged);

// Joins picture and sound by stream copy into merged, running the ffmpeg program given (a path, or a name found
// on PATH); ffprobe beside it (or on PATH) checks the result. True only when ffmpeg ended with 0 and printed no
// error, and the written file holds one video and one audio stream lasting as long as the inputs; only then does
// it replace merged, and none is returned. A failed attempt leaves merged as it was (an older merge stays) and no
// temporary file, and returns what went wrong. chapters (made whole by chapter_list) go into the file as its
// chapters; none: the file has none.
std::optional<TaskProblem> merge_files(const std::string& picture, const std::string& sound, const std::string& merged,
                                       const std::string& ffmpeg, const std::vector<Chapter>& chapters = {});

// ffmpeg's name for a file: "file:" and its absolute path, which ffmpeg takes neither for a protocol nor an option.
std::string ffmpeg_file_argument(const std::string& path);
// A new file of our own under the name (never a link left there), holding text, for ffmpeg to read or to
// overwrite with -y; false (and no file) when it cannot be made.
bool write_own_file(const std::string& path, const std::string& text);

// The file's length in seconds as the ffprobe belonging to ffmpeg reads it from its header; negative when
// it cannot tell.
double media_seconds(const std::string& ffmpeg, const std::string& file);

}  // namespace velmora
