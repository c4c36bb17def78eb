#include "pipeline/tool_paths.h"

#include <mutex>

namespace velmora {
namespace {

std::mutex& paths_mutex() {
    static std::mutex mutex;
    return mutex;
}

ToolPaths& paths_storage() {
    static ToolPaths paths;
    return paths;
}

}  // namespace

ToolPaths tool_paths() {
    std::lock_guard lock(paths_mutex());
    return paths_storage();
}

void set_tool_paths(const ToolPaths& paths) {
    std::lock_guard lock(paths_mutex());
    paths_storage() = paths;
}

std::string ffmpeg_program() {
    std::string ffmpeg = tool_paths().ffmpeg;
    return ffmpeg.empty() ? std::string("ffmpeg") : ffmpeg;
}

}  // namespace velmora
