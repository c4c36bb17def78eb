#include "app/tool_settings.h"

#include "app/ini_file.h"

namespace velmora {

ToolPaths load_tool_settings(const std::string& settings_file) {
    IniFile file;
    ToolPaths paths = tool_paths();
    if (!file.load(settings_file)) return paths;
    if (const auto ffmpeg = file.value(kToolSection, kFfmpegKey)) {
        paths.ffmpeg = *ffmpeg;
    } else if (file.set_value(kToolSection, kFfmpegKey, "")) {
        file.save(settings_file);
    }
    set_tool_paths(paths);
    return paths;
}

}  // namespace velmora
