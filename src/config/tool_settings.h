#pragma once
// The section 工具 of the settings file: where the external programs are, when not on PATH.
#include <string>

#include "config/ini_file.h"

namespace velmora {

inline constexpr const char* kToolSection = "工具";
inline constexpr const char* kFfmpegKey = "ffmpeg";

// The ffmpeg named in the section, else the one given (empty: ffmpeg on PATH).
std::string read_tool_settings(const IniFile& file, std::string ffmpeg = {});

}  // namespace velmora
