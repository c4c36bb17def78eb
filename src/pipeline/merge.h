#pragma once
// Joins the picture and sound files of a part fetched apart into its MP4 file with ffmpeg.
#include <string>

namespace velmora {

// Joins picture and sound by stream copy into merged (replaced when it exists). True when ffmpeg ended well and
// the merged file exists and is not empty; a failed attempt leaves no merged file behind.
bool merge_files(const std::string& picture, const std::string& sound, const std::string& merged);

// For the row whose transfer completed a pair: merges the part, deletes the two part files when the merge
// succeeded, and marks this row and its partner "合并完成", or "合并失败" with both part files kept.
void merge_streams(int row);

}  // namespace velmora
