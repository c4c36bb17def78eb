// Many pairs that end together: their merges take turns, at most one ffmpeg per processor, and every one of them
// still ends merged.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/text.h"
#include "road_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The folder's ffmpeg: the system's, run by a script that writes down how many of its kind run beside it.
// ffprobe beside it is the system's, since the merge takes the ffprobe found beside its ffmpeg.
std::string counting_ffmpeg(const std::string& folder) {
    fs::create_directories(folder + "/running");
    const std::string ffmpeg = folder + "/ffmpeg";
    write_bytes(ffmpeg,
                "#!/bin/sh\n"
                "here=$(dirname \"$0\")\n"
                "touch \"$here/running/$$\"\n"
                "ls \"$here/running\" | wc -l >> \"$here/counts\"\n"
                "sleep 0.3\n"
                "ffmpeg \"$@\"\n"
                "status=$?\n"
                "rm -f \"$here/running/$$\"\n"
                "exit $status\n");
    fs::permissions(ffmpeg, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    for (const auto& dir : split_text(path ? path : "", ":")) {
        if (!dir.empty() && fs::exists(dir + "/ffprobe")) {
            fs::create_symlink(dir + "/ffprobe", folder + "/ffprobe");
            break;
        }
    }
    return ffmpeg;
}

class MergeSlots : public RoadTest {};

TEST_F(MergeSlots, PairsThatEndTogetherMergeInTurnsAndAllEndMerged) {
    const std::string tools = home_.path() + "/tools";
    const std::string ffmpeg = counting_ffmpeg(tools);
    ASSERT_TRUE(fs::exists(tools + "/ffprobe"));
    const int parts = 6;
    change_settings([&](Settings& s) {
        s.ffmpeg = ffmpeg;
        s.max_threads = 2 * parts;  // every transfer at once, so the pairs end together
    });
    queue_demo({.parts = {"一", "二", "三", "四", "五", "六"}});
    ASSERT_EQ(rows(), 2 * parts);
    run_queued_tasks();

    for (int row = 0; row < 2 * parts; ++row) EXPECT_EQ(state(row), "合并完成") << row;
    const std::vector<std::string> counts = split_text(read_bytes(tools + "/counts"), "\n");
    int most = 0;
    int runs = 0;
    for (const std::string& count : counts) {
        if (count.empty()) continue;
        ++runs;
        most = std::max(most, std::stoi(count));
    }
    // Each part's merge, and the picture taken from it (the details list no first frames), in the same slots.
    EXPECT_EQ(runs, 2 * parts);
    EXPECT_GE(most, 1);
    EXPECT_LE(most, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

}  // namespace
}  // namespace velmora
