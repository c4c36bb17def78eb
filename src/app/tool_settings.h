#pragma once
// The section 工具 of the settings file: where the external programs are, when not on PATH.
#include <string>

namespace velmora {

inline constexpr const char* kToolSection = "工具";
inline constexpr const char* kFfmpegKey = "ffmpeg";

// The ffmpeg named in the section, else the one given (empty: ffmpeg on PATH). The key is written empty when
// missing, so the user finds where to name another ffmpeg.
std::string load_tool_settings(const std::string& settings_file, std::string ffmpeg = {});

}  // namespace velmora
