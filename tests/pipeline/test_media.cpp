#include "test_media.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "pipeline/command.h"

namespace velmora {
namespace {

// Leaked on purpose: the folder is removed at exit, after every static has gone.
const std::string* media_folder = nullptr;

void remove_media_folder() {
    std::error_code error;
    if (media_folder) std::filesystem::remove_all(*media_folder, error);
}

std::string make_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-media-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    if (!made) return {};
    media_folder = new std::string(made);
    std::atexit(remove_media_folder);
    return *media_folder;
}

}  // namespace

const TestMedia& test_media() {
    static const TestMedia media = [] {
        const std::string folder = make_folder();
        TestMedia m{folder + "/picture.mp4", folder + "/sound.m4a"};
        const CommandResult picture =
            run_command({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                         "testsrc=size=64x48:rate=10:duration=1", "-c:v", "mpeg4", "-an", m.picture});
        const CommandResult sound =
            run_command({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                         "sine=frequency=440:duration=1", "-c:a", "aac", "-vn", m.sound});
        if (picture.exit_code != 0 || sound.exit_code != 0) return TestMedia{};
        return m;
    }();
    return media;
}

std::vector<std::string> stream_types(const std::string& file) {
    const CommandResult probe = run_command(
        {"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", "file:" + file});
    std::vector<std::string> types;
    if (probe.exit_code != 0) return types;
    std::istringstream lines(probe.output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) types.push_back(line);
    }
    return types;
}

}  // namespace velmora
