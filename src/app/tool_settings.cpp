/*
 * Reads which ffmpeg to run from the settings file, and adds the key empty when it is missing.
 */
#include "app/tool_settings.h"

#include "app/ini_file.h"

namespace velmora {

std::string load_tool_settings(const std::string& settings_file, std::string ffmpeg) {
    IniFile file;
    if (!file.load(settings_file)) return ffmpeg;
    // A key that is present wins even when it is empty, which leaves the ffmpeg on PATH.
    if (const auto value = file.value(kToolSection, kFfmpegKey)) {
        ffmpeg = *value;
    } else if (file.set_value(kToolSection, kFfmpegKey, "")) {
        file.save(settings_file);
    }
    return ffmpeg;
}

}  // namespace velmora
