#pragma once
// Joins the picture and sound files of a part fetched apart into its MP4 file with ffmpeg.
#include <string>

namespace velmora {

// Joins picture and sound by stream copy into merged (replaced when it exists), running the ffmpeg program
// given (a path, or a name found on PATH). True when ffmpeg ended well and the merged file exists and is not
// empty; a failed attempt leaves no merged file behind.
bool merge_files(const std::string& picture, const std::string& sound, const std::string& merged,
                 const std::string& ffmpeg);

}  // namespace velmora
