#pragma once
// The details page: looking up the video named in 编辑框_解析链接 and showing its fields, parts, streams,
// cover and uploader portrait.
#include <cstdint>
#include <string>

namespace velmora {

// The details document (JSON text) of the video last looked up; empty until the first lookup.
std::string current_video_text();

// The lookup itself, on the calling thread; clears the parse flag (busy_flags()[2]) as its last step.
// A link without an identifier, or a video that cannot be read, gives the notice "解析失败" and changes
// nothing.
void show_video_details();

// The click of 按钮_解析链接 and the clipboard watch: when no lookup runs, sets the parse flag and starts one
// on a thread of its own; true when it started one.
bool start_video_details();

// The texts the page shows for a publication time (Unix seconds, shown in UTC+8) and a duration in seconds.
std::string publication_time_text(std::int64_t unix_seconds);
std::string duration_text(std::int64_t seconds);

}  // namespace velmora
