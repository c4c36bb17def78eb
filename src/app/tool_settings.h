#pragma once
// The section 工具 of the settings file: where the external programs are, when not on PATH.
#include <string>

#include "pipeline/tool_paths.h"

namespace velmora {

inline constexpr const char* kToolSection = "工具";
inline constexpr const char* kFfmpegKey = "ffmpeg";

// Reads the section into the process-wide tool paths; a missing file or key leaves ffmpeg on PATH. The key is
// written empty when missing, so the user finds where to name another ffmpeg.
ToolPaths load_tool_settings(const std::string& settings_file);

}  // namespace velmora
