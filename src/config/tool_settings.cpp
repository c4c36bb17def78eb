/*
 * Returns the ffmpeg path from the 工具 section, or the one given when the key is absent.
 */
#include "config/tool_settings.h"

namespace velmora {

std::string read_tool_settings(const IniFile& file, std::string ffmpeg) {
    if (const auto value = file.value(kToolSection, kFfmpegKey)) return *value;
    return ffmpeg;
}

}  // namespace velmora
