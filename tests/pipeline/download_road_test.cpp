// The whole road of one download: queued as 视频下载 does, started by the scheduler, fetched, merged by
// ffmpeg and filed with its side files.
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/json.h"
#include "net/user_agents.h"
#include "road_fixture.h"
#include "test_media.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class DownloadRoad : public RoadTest {};

TEST_F(DownloadRoad, TwoPartVideoEndsMergedAndFiledWithItsSideFiles) {
    queue_demo();  // "教程 2" in "知识", parts "上" and "下", picture and sound apart
    ASSERT_EQ(rows(), 4);

    const bool merged = tick_until([this] {
        for (int row = 0; row < 4; ++row) {
            if (state(row) != "合并完成") return false;
        }
        return true;
    });
    ASSERT_TRUE(merged) << state(0) << " " << state(1) << " " << state(2) << " " << state(3);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(core_.session.counts().running, 0);
    EXPECT_EQ(core_.session.counts().transfers, 0);

    // The names of the library layout's worked example.
    const std::string folder = home_.path() + "/下载/知识/教程 二";
    const std::vector<std::string> both{"video", "audio"};
    for (const std::string stem : {"上S1E1", "下S1E2"}) {
        SCOPED_TRACE(stem);
        EXPECT_EQ(stream_types(folder + "/" + stem + ".mp4"), both);
        EXPECT_FALSE(fs::exists(folder + "/" + stem + ".mp4.视频"));
        EXPECT_FALSE(fs::exists(folder + "/" + stem + ".mp4.音频"));
        // Every comment of the segments, the one the capped XML lacks too.
        const std::string ass = read_bytes(folder + "/" + stem + ".ass");
        EXPECT_NE(ass.find("第一条弹幕"), std::string::npos);
        EXPECT_NE(ass.find("完整弹幕"), std::string::npos);
    }
    EXPECT_EQ(read_bytes(folder + "/上S1E1.xml"), demo_segment_document(5001));
    EXPECT_EQ(read_bytes(folder + "/下S1E2.xml"), demo_segment_document(5002));
    EXPECT_EQ(read_bytes(folder + "/fanart.jpg"), fixture_.cover_bytes());
    const std::string nfo = read_bytes(folder + "/tvshow.nfo");
    EXPECT_NE(nfo.find("<title>教程 2</title>"), std::string::npos) << nfo;
    EXPECT_NE(nfo.find("BV1De411m7Ab"), std::string::npos);

    // Each task names the part file its transfer wrote, and so does its record; the halves of a part name each
    // other.
    const std::vector<std::string> written{folder + "/上S1E1.mp4.视频", folder + "/上S1E1.mp4.音频",
                                           folder + "/下S1E2.mp4.视频", folder + "/下S1E2.mp4.音频"};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const DownloadTask task = task_in_row(row);
        EXPECT_EQ(task.id, row + 1);
        EXPECT_EQ(task.partner, row % 2 == 0 ? task.id + 1 : task.id - 1);
        EXPECT_EQ(task.kind, row % 2 == 0 ? TaskKind::Picture : TaskKind::Sound);
        EXPECT_EQ(task.state, TaskState::Merged);
        EXPECT_EQ(task.media_path, written[static_cast<std::size_t>(row)]);
        Json shown;
        ASSERT_TRUE(shown.parse(record(row)));
        EXPECT_EQ(shown.get_text("视频路径"), written[static_cast<std::size_t>(row)]);
    }

    // The stream lists were asked with the session cookies, once per part for both its halves; the streams
    // with the worker's header lines.
    int stream_lists = 0;
    bool picture_seen = false;
    for (const RecordedRequest& request : service_.requests()) {
        if (request.path() == "/x/player/playurl") {
            ++stream_lists;
            EXPECT_EQ(request.header("Cookie"), "SESSDATA=road-test");
            EXPECT_EQ(query_value(request.target, "fnval"), "16");
        }
        if (request.method == "GET" && request.path() == "/streams/5001-80-avc.m4s") {
            picture_seen = true;
            // As the main site's player asks: the one browser name, the site as Referer and Origin.
            EXPECT_EQ(request.header("User-Agent"), kBrowserUserAgent);
            EXPECT_EQ(request.header("Referer"), service_.base_url() + "/");
            EXPECT_EQ(request.header("Origin"), service_.base_url());
            EXPECT_FALSE(request.has_header("Cookie"));
        }
    }
    EXPECT_EQ(stream_lists, 2);
    EXPECT_TRUE(picture_seen);
}

// The session's own clock runs a queued video to its end; nobody ticks by hand.
TEST_F(DownloadRoad, SchedulerThreadRunsAQueuedVideoToTheEnd) {
    queue_demo({.parts = {"上"}});
    core_.session.start_scheduler(std::chrono::milliseconds(20));
    ASSERT_TRUE(wait_for([this] {
        const auto tasks = core_.session.tasks();
        return tasks.size() == 2 && tasks[0].state == TaskState::Merged && tasks[1].state == TaskState::Merged;
    })) << state(0) << " " << state(1);
    core_.session.stop_scheduler();
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(stream_types(video_folder() + "/上S1E1.mp4"), (std::vector<std::string>{"video", "audio"}));
    EXPECT_EQ(state(0), "合并完成");
    EXPECT_EQ(state(1), "合并完成");
}

}  // namespace
}  // namespace velmora
