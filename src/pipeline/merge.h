#pragma once
// Joins the picture and sound files of a part fetched apart into its MP4 file with ffmpeg.
#include <optional>
#include <string>

#include "pipeline/task_problem.h"

namespace velmora {

// The name ffmpeg writes to before the result is proven whole; never the final name, and no longer than the
// longest part-file name beside it.
std::string merge_temporary_of(const std::string& merged);

// Joins picture and sound by stream copy into merged, running the ffmpeg program given (a path, or a name found
// on PATH); ffprobe beside it (or on PATH) checks the result. True only when ffmpeg ended with 0 and printed no
// error, and the written file holds one video and one audio stream lasting as long as the inputs; only then does
// it replace merged, and none is returned. A failed attempt leaves merged as it was (an older merge stays) and no
// temporary file, and returns what went wrong.
std::optional<TaskProblem> merge_files(const std::string& picture, const std::string& sound, const std::string& merged,
                                       const std::string& ffmpeg);

}  // namespace velmora
