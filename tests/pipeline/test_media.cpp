/*
 * Makes tiny media files with ffmpeg, once per test program, in a temporary folder of its own that
 * is removed at exit. test_media makes the picture-only and sound-only files. todays_media adds
 * four more codings to that same folder, and demo_media joins the two parts into single.mp4 and
 * reads all three as bytes. Each result is a function-local static built by a lambda on first
 * call, so later calls reuse it. Any failed ffmpeg run gives an empty struct instead. stream_types
 * and stream_codecs ask ffprobe about a file's streams.
 */
#include "test_media.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "pipeline/command.h"
#include "pipeline/merge.h"
#include "support/read_bytes.h"

namespace velmora {
namespace {

// Leaked on purpose: the folder is removed at exit, after every static has gone.
const std::string* media_folder = nullptr;

// The error_code overload keeps a failed removal from throwing while the program exits.
void remove_media_folder() {
    std::error_code error;
    if (media_folder) std::filesystem::remove_all(*media_folder, error);
}

// mkdtemp rewrites the XXXXXX in the pattern's own buffer, so the pattern must be a writable
// string; a null result gives an empty folder name. This runs only from test_media's one-time
// initialiser, so the exit handler is registered once.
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
        // Either failed run leaves both paths empty, which callers check before using the files.
        if (picture.exit_code != 0 || sound.exit_code != 0) return TestMedia{};
        return m;
    }();
    return media;
}

const TodaysMedia& todays_media() {
    static const TodaysMedia media = [] {
        // Reuses test_media's folder, which also makes test_media run first; an empty picture path
        // gives an empty parent, so nothing is made.
        const std::string folder = std::filesystem::path(test_media().picture).parent_path().string();
        if (folder.empty()) return TodaysMedia{};
        TodaysMedia m{folder + "/hevc.mp4", folder + "/av1.mp4", folder + "/dolby.mp4", folder + "/hires.mp4"};
        const std::vector<std::vector<std::string>> codings = {
            {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "libx265", "-preset",
             "ultrafast", "-tag:v", "hvc1", "-an", m.hevc},
            {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "libaom-av1", "-usage",
             "realtime", "-cpu-used", "8", "-an", m.av1},
            {"-f", "lavfi", "-i", "sine=frequency=660:duration=1", "-c:a", "eac3", "-vn", m.dolby},
            // The service sends Hi-Res sound as FLAC in an MP4 container, as ffmpeg makes it only when told.
            {"-f", "lavfi", "-i", "sine=frequency=550:duration=1", "-c:a", "flac", "-strict", "-2", "-vn", m.flac},
        };
        // Each argument list is copied so the ffmpeg prefix can be put in front without changing
        // the table.
        for (std::vector<std::string> arguments : codings) {
            arguments.insert(arguments.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
            // The first coding that fails returns the empty struct, and the codings after it are
            // not made.
            if (run_command(arguments).exit_code != 0) return TodaysMedia{};
        }
        return m;
    }();
    return media;
}

namespace {

// csv=p=0 prints one stream's value per line without the section name; the "file:" prefix makes
// ffprobe read the path as a plain file. A failed probe gives an empty list.
std::vector<std::string> probe_streams(const std::string& file, const std::string& entry) {
    const CommandResult probe = run_command(
        {"ffprobe", "-v", "error", "-show_entries", "stream=" + entry, "-of", "csv=p=0", "file:" + file});
    std::vector<std::string> types;
    if (probe.exit_code != 0) return types;
    std::istringstream lines(probe.output);
    for (std::string line; std::getline(lines, line);) {
        // Some streams add an empty field of side data after the entry.
        while (line.ends_with(',')) line.pop_back();
        if (!line.empty()) types.push_back(line);
    }
    return types;
}

}  // namespace

std::vector<std::string> stream_types(const std::string& file) {
    return probe_streams(file, "codec_type");
}

std::vector<std::string> stream_codecs(const std::string& file) {
    return probe_streams(file, "codec_name");
}

const DemoMedia& demo_media() {
    static const DemoMedia media = [] {
        const TestMedia& parts = test_media();
        if (parts.picture.empty()) return DemoMedia{};
        // single.mp4 goes beside the two parts, in the folder removed at exit.
        const std::string single = std::filesystem::path(parts.picture).parent_path().string() + "/single.mp4";
        // A true or nonzero result from merge_files is taken as failure and gives empty demo
        // media.
        if (merge_files(parts.picture, parts.sound, single, "ffmpeg")) return DemoMedia{};
        return DemoMedia{read_bytes(parts.picture), read_bytes(parts.sound), read_bytes(single)};
    }();
    return media;
}

}  // namespace velmora
