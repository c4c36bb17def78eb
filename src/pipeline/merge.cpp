#include "pipeline/merge.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <vector>

#include "foundation/json.h"
#include "foundation/text.h"
#include "library/chapters.h"
#include "pipeline/command.h"

namespace velmora {

// ffmpeg reads "proto:..." as a protocol and "-..." as an option; an absolute path behind "file:" is neither.
std::string ffmpeg_file_argument(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return "file:" + (error ? path : absolute.string());
}

namespace {

// The ffprobe that belongs to the ffmpeg in use: beside it when ffmpeg is given as a path, else on PATH.
std::string probe_program(const std::string& ffmpeg) {
    const std::size_t slash = ffmpeg.rfind('/');
    if (slash == std::string::npos) return "ffprobe";
    const std::string sibling = ffmpeg.substr(0, slash + 1) + "ffprobe";
    return file_exists(sibling) ? sibling : "ffprobe";
}

struct Probe {
    bool readable = false;
    int video = 0;
    int audio = 0;
    int other = 0;
    double seconds = -1;  // -1: not stated
};

// Reads the file's header only, which is fast whatever the file's size; a file without its index (a merge cut
// short) does not read at all.
Probe probe(const std::string& program, const std::string& file) {
    const CommandResult result =
        run_command({program, "-v", "error", "-show_entries", "stream=codec_type:format=duration", "-of", "json",
                     ffmpeg_file_argument(file)});
    Probe found;
    Json answer;
    if (!result.started || result.exit_code != 0 || !answer.parse(result.output)) return found;
    found.readable = true;
    const std::size_t streams = answer.count("streams");
    for (std::size_t i = 0; i < streams; ++i) {
        const std::string type = answer.get_text("streams[" + std::to_string(i) + "].codec_type");
        if (type == "video") {
            ++found.video;
        } else if (type == "audio") {
            ++found.audio;
        } else {
            ++found.other;
        }
    }
    const std::string duration = answer.get_text("format.duration");
    double seconds = 0;
    const auto [end, error] = std::from_chars(duration.data(), duration.data() + duration.size(), seconds);
    if (error == std::errc() && end == duration.data() + duration.size() && seconds >= 0) found.seconds = seconds;
    return found;
}

// Why the written file cannot stand for picture and sound joined; empty when it can.
// expected: the inputs' length in seconds, negative when they do not tell it.
std::string check_result(const std::string& program, const std::string& written, double expected,
                         bool with_chapters) {
    const Probe out = probe(program, written);
    if (!out.readable) return "合并结果无法读取";
    // Chapters of an MP4 file come as a text track of their own beside the picture and sound.
    if (out.video != 1 || out.audio != 1 || out.other > (with_chapters ? 1 : 0)) return "合并结果的画面或声音不全";
    if (expected < 0) return {};  // nothing to hold it against; the streams are there
    // Stream copy keeps every packet; the container may round the end by a frame or so.
    const double tolerance = std::max(0.5, expected * 0.02);
    if (out.seconds < 0 || out.seconds < expected - tolerance || out.seconds > expected + tolerance) {
        return "合并结果的时长不对";
    }
    return {};
}

std::string first_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// Why ffmpeg's run gave no file; none when it ended well.
std::optional<TaskProblem> run_merge(const std::vector<std::string>& arguments, const std::string& ffmpeg) {
    const CommandResult result = run_command(arguments);
    if (!result.started) return TaskProblem{.kind = ProblemKind::FfmpegMissing, .detail = ffmpeg};
    if (result.exit_code != 0) {
        return TaskProblem{.kind = ProblemKind::MergeFailed,
                           .detail = ffmpeg + " 退出码 " + std::to_string(result.exit_code) +
                                     (result.output.empty() ? "" : ": " + first_line(result.output))};
    }
    // At this log level anything printed is an error: a full disk is reported and still ends with 0.
    if (result.output.empty()) return std::nullopt;
    return TaskProblem{.kind = ProblemKind::MergeFailed, .detail = first_line(result.output)};
}

}  // namespace

std::string merge_temporary_of(const std::string& merged) { return merged + ".合并.part"; }

double media_seconds(const std::string& ffmpeg, const std::string& file) {
    return probe(probe_program(ffmpeg), file).seconds;
}

bool write_own_file(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (::close(fd) != 0 || !written) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

std::optional<TaskProblem> merge_files(const std::string& picture, const std::string& sound, const std::string& merged,
                                       const std::string& ffmpeg, const std::vector<Chapter>& chapters) {
    std::optional<TaskProblem> problem;
    const std::string temporary = merge_temporary_of(merged);
    // As long as the merge's own temporary name, so it fits wherever that does.
    const std::string chapter_file = merged + ".章节.part";
    std::error_code error;
    std::filesystem::remove(temporary, error);
    std::filesystem::remove(chapter_file, error);
    // Made here as a file of our own, so that ffmpeg's -y empties it rather than follow a link left under the
    // name; and the result never replaces a link under the final name.
    if (!write_own_file(temporary, "")) {
        problem = TaskProblem{.kind = ProblemKind::WriteError, .code = errno, .detail = temporary};
    } else if (is_symlink(merged)) {
        problem = TaskProblem{.kind = ProblemKind::Symlink, .detail = merged};
    }
    // The container is named because the temporary name says nothing; picture from the first input and sound
    // from the second, whatever else either holds. Hi-Res sound is FLAC, which ffmpeg 5 puts into MP4 only
    // when told to accept its experimental mapping.
    std::vector<std::string> arguments = {
        ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", ffmpeg_file_argument(picture),
        "-i", ffmpeg_file_argument(sound)};
    const std::string program = probe_program(ffmpeg);
    const double expected = std::max(probe(program, picture).seconds, probe(program, sound).seconds);
    // A chapter would make the file last as long as it does: marks past the end are cut there.
    std::vector<Chapter> within;
    for (Chapter chapter : chapters) {
        const auto end_ms = static_cast<std::int64_t>(expected * 1000);
        if (expected >= 0) chapter.end_ms = std::min(chapter.end_ms, end_ms);
        if (chapter.end_ms > chapter.start_ms) within.push_back(std::move(chapter));
    }
    // The chapters come from a third input, ffmpeg's metadata text; the inputs' own chapters are not kept.
    const bool with_chapters = !within.empty();
    if (!problem && with_chapters && !write_own_file(chapter_file, ffmetadata_text(within))) {
        problem = TaskProblem{.kind = ProblemKind::WriteError, .code = errno, .detail = chapter_file};
    }
    if (with_chapters) {
        arguments.insert(arguments.end(),
                         {"-f", "ffmetadata", "-i", ffmpeg_file_argument(chapter_file), "-map_chapters", "2"});
    }
    arguments.insert(arguments.end(), {"-map", "0:v:0", "-map", "1:a:0", "-c", "copy", "-strict", "-2", "-f", "mp4",
                                       ffmpeg_file_argument(temporary)});
    if (!problem) problem = run_merge(arguments, ffmpeg);
    std::filesystem::remove(chapter_file, error);
    if (!problem) {
        if (std::string why = check_result(program, temporary, expected, with_chapters); !why.empty()) {
            problem = TaskProblem{.kind = ProblemKind::MergeFailed, .detail = std::move(why)};
        }
    }
    if (!problem) {
        std::filesystem::rename(temporary, merged, error);
        if (!error) return std::nullopt;
        problem = TaskProblem{.kind = ProblemKind::WriteError, .code = error.value(), .detail = merged};
    }
    std::filesystem::remove(temporary, error);
    return problem;
}

}  // namespace velmora
