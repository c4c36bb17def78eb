#pragma once
// External programs the pipeline runs. A setting (section 工具 of the settings file) may name them; an empty
// value means the program's plain name, found on PATH.
#include <string>

namespace velmora {

struct ToolPaths {
    std::string ffmpeg;  // empty: "ffmpeg" on PATH
};

// The paths in use, process-wide; a copy, safe from any thread.
ToolPaths tool_paths();
void set_tool_paths(const ToolPaths& paths);

// What to start for ffmpeg: the setting, else "ffmpeg".
std::string ffmpeg_program();

}  // namespace velmora
