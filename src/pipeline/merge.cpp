#include "pipeline/merge.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "pipeline/command.h"

namespace velmora {
namespace {

// ffmpeg reads "proto:..." as a protocol and "-..." as an option; an absolute path behind "file:" is neither.
std::string ffmpeg_file_argument(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return "file:" + (error ? path : absolute.string());
}

bool non_empty_file(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) > 0 && !error;
}

}  // namespace

bool merge_files(const std::string& picture, const std::string& sound, const std::string& merged,
                 const std::string& ffmpeg) {
    std::error_code error;
    std::filesystem::remove(merged, error);
    const std::vector<std::string> arguments = {ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error",
                                                "-y", "-i", ffmpeg_file_argument(picture), "-i",
                                                ffmpeg_file_argument(sound), "-c", "copy",
                                                ffmpeg_file_argument(merged)};
    // The output only needs draining; nothing in it decides the outcome.
    const CommandResult result = run_command(arguments, [](std::string_view) { return false; });
    if (result.started && result.exit_code == 0 && non_empty_file(merged)) return true;
    std::filesystem::remove(merged, error);
    return false;
}

}  // namespace velmora
