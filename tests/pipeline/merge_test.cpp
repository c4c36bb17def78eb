// The merge of a part's picture and sound: a result counts only when it is proven whole, and nothing finished is
// lost when it is not.
#include "pipeline/merge.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pipeline/command.h"
#include "support/read_bytes.h"
#include "support/temp_home.h"
#include "test_media.h"
#include "words/problem_words.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

void write_file(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A stand-in for ffmpeg: a shell script that runs the real one and then spoils its work in the way given, while
// still ending with 0 and printing nothing, as a program that lies would.
std::string lying_ffmpeg(const std::string& folder, const std::string& name, const std::string& spoil) {
    const std::string path = folder + "/" + name;
    write_file(path, "#!/bin/sh\n" + spoil + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

class Merge : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(test_media().picture.empty()) << "ffmpeg could not make the test media";
        folder_ = home_.path() + "/v";
        fs::create_directories(folder_);
        picture_ = folder_ + "/上S1E1.mp4.视频";
        sound_ = folder_ + "/上S1E1.mp4.音频";
        merged_ = folder_ + "/上S1E1.mp4";
        fs::copy_file(test_media().picture, picture_);
        fs::copy_file(test_media().sound, sound_);
    }

    // The inputs as they were, and no temporary file left behind.
    void expect_inputs_kept_and_no_leftover() {
        EXPECT_EQ(read_bytes(picture_), read_bytes(test_media().picture));
        EXPECT_EQ(read_bytes(sound_), read_bytes(test_media().sound));
        EXPECT_FALSE(fs::exists(merge_temporary_of(merged_)));
    }

    TempHome home_;
    std::string folder_, picture_, sound_, merged_;
};

TEST_F(Merge, GoodInputsReplaceAnOlderMergeWithAProvenOne) {
    write_file(merged_, "an older merge");
    ASSERT_EQ(merge_files(picture_, sound_, merged_, "ffmpeg"), std::nullopt);
    EXPECT_EQ(stream_types(merged_), (std::vector<std::string>{"video", "audio"}));
    EXPECT_FALSE(fs::exists(merge_temporary_of(merged_)));
}

// Dolby (E-AC-3) and Hi-Res (FLAC) sound join the picture as they are, and the result passes the same check.
TEST_F(Merge, EverySoundKindJoinsThePicture) {
    const TodaysMedia& today = todays_media();
    ASSERT_FALSE(today.flac.empty()) << "ffmpeg could not make E-AC-3 and FLAC media";
    for (const auto& [file, codec] : {std::pair{today.dolby, "eac3"}, std::pair{today.flac, "flac"}}) {
        SCOPED_TRACE(codec);
        fs::copy_file(file, sound_, fs::copy_options::overwrite_existing);
        const std::optional<TaskProblem> problem = merge_files(picture_, sound_, merged_, "ffmpeg");
        ASSERT_FALSE(problem) << problem_words(problem.value_or(TaskProblem{}));
        EXPECT_EQ(stream_codecs(merged_), (std::vector<std::string>{"mpeg4", codec}));
    }
}

// Every way a merge can fail or lie: the finished MP4 from before stays exactly as it was, the inputs stay,
// nothing is left under the temporary name, and a reason is given.
TEST_F(Merge, FailedOrLyingMergeKeepsTheOldFileAndTheInputs) {
    const std::string real = "ffmpeg \"$@\" || exit $?\nfor a; do out=$a; done\nout=${out#file:}\n";
    // Leaves the output argument in out and every other argument in "$@", so options can go before it.
    const std::string but_last =
        "n=$#; i=0\nfor a; do i=$((i+1)); if [ $i -lt $n ]; then set -- \"$@\" \"$a\"; else out=$a; fi; done\n"
        "shift $n\n";
    struct Case {
        std::string name;
        std::string ffmpeg;  // empty: the real one
        std::string sound;   // empty: the good sound file
    };
    const std::vector<Case> cases{
        {"ffmpeg missing", home_.path() + "/no/ffmpeg", ""},
        {"sound is no media", "", "not a media file"},
        {"output cut short, exit 0", lying_ffmpeg(home_.path(), "cut", real + "truncate -s 3000 \"$out\""), ""},
        {"output emptied, exit 0", lying_ffmpeg(home_.path(), "empty", real + ": > \"$out\""), ""},
        {"error printed, exit 0", lying_ffmpeg(home_.path(), "noisy", real + "echo 'No space left on device' >&2"), ""},
        // A readable file with both streams that lasts a fraction of the inputs.
        {"output too short, exit 0", lying_ffmpeg(home_.path(), "short", but_last + "ffmpeg \"$@\" -t 0.2 \"$out\""),
         ""},
        // A readable file without the sound.
        {"sound left out, exit 0",
         lying_ffmpeg(home_.path(), "mute", but_last + "ffmpeg \"$@\" -an \"$out\" 2>/dev/null"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(sound_, c.sound.empty() ? read_bytes(test_media().sound) : c.sound);
        write_file(merged_, "the finished MP4 from before");
        const std::optional<TaskProblem> problem =
            merge_files(picture_, sound_, merged_, c.ffmpeg.empty() ? "ffmpeg" : c.ffmpeg);
        ASSERT_TRUE(problem);
        EXPECT_FALSE(problem_words(*problem).empty());
        // A program that is not there is told as such, not as a merge that went wrong.
        EXPECT_EQ(problem->kind == ProblemKind::FfmpegMissing, c.name == "ffmpeg missing");
        EXPECT_EQ(read_bytes(merged_), "the finished MP4 from before");
        EXPECT_EQ(read_bytes(picture_), read_bytes(test_media().picture));
        EXPECT_EQ(read_bytes(sound_), c.sound.empty() ? read_bytes(test_media().sound) : c.sound);
        EXPECT_FALSE(fs::exists(merge_temporary_of(merged_)));
    }
}

// A small tmpfs holds the inputs but not the output: ffmpeg runs out of space in the middle of writing.
TEST_F(Merge, DiskFullDuringTheMergeFailsAndKeepsTheInputs) {
    const std::string disk = home_.path() + "/small";
    fs::create_directories(disk);
    // Longer media than the shared test media, so the output is many pages and the disk fills part way.
    const std::string made = home_.path() + "/made";
    fs::create_directories(made);
    const CommandResult picture =
        run_command({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                     "testsrc=size=320x240:rate=25:duration=4", "-c:v", "mpeg4", "-q:v", "2", "-an", made + "/p.mp4"});
    const CommandResult sound = run_command({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                             "sine=frequency=440:duration=4", "-c:a", "aac", "-vn", made + "/s.m4a"});
    ASSERT_EQ(picture.exit_code, 0) << picture.output;
    ASSERT_EQ(sound.exit_code, 0) << sound.output;
    const auto pages = [](std::uintmax_t bytes) { return (bytes + 4095) / 4096; };
    const std::uintmax_t input_pages = pages(fs::file_size(made + "/p.mp4")) + pages(fs::file_size(made + "/s.m4a"));
    // Room for the inputs and about half of the output, which is as large as both together.
    const std::string size = std::to_string((input_pages + input_pages / 2) * 4) + "k";
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
        GTEST_SKIP() << "no tmpfs could be mounted (" << std::strerror(errno)
                     << "); the lying-ffmpeg cases cover a cut-off output";
    }
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};

    const std::string p = disk + "/上S1E1.mp4.视频";
    const std::string s = disk + "/上S1E1.mp4.音频";
    const std::string merged = disk + "/上S1E1.mp4";
    fs::copy_file(made + "/p.mp4", p);
    fs::copy_file(made + "/s.m4a", s);
    const std::optional<TaskProblem> problem = merge_files(p, s, merged, "ffmpeg");
    ASSERT_TRUE(problem);
    EXPECT_FALSE(problem_words(*problem).empty());
    EXPECT_FALSE(fs::exists(merged));
    EXPECT_FALSE(fs::exists(merge_temporary_of(merged)));
    EXPECT_EQ(read_bytes(p), read_bytes(made + "/p.mp4"));
    EXPECT_EQ(read_bytes(s), read_bytes(made + "/s.m4a"));
}

// A link under the temporary name is not followed (the merge writes a file of its own there); a link under the
// final name is left to the user and the merge says why. Either way the file it points to is untouched.
TEST_F(Merge, LinksUnderTheTemporaryOrTheFinalNameAreNeverWrittenThrough) {
    const std::string outside = home_.path() + "/outside.mp4";
    write_file(outside, "the user's own");

    fs::create_symlink(outside, merge_temporary_of(merged_));
    EXPECT_EQ(merge_files(picture_, sound_, merged_, "ffmpeg"), std::nullopt);
    EXPECT_FALSE(fs::is_symlink(merged_));
    EXPECT_EQ(read_bytes(outside), "the user's own");

    fs::remove(merged_);
    fs::create_symlink(outside, merged_);
    const std::optional<TaskProblem> problem = merge_files(picture_, sound_, merged_, "ffmpeg");
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem_words(*problem), merged_ + ": 是符号链接,不会写入");
    EXPECT_TRUE(fs::is_symlink(merged_));
    EXPECT_EQ(read_bytes(outside), "the user's own");
    expect_inputs_kept_and_no_leftover();
}

}  // namespace
}  // namespace velmora
