// The whole road of one download: queued as 视频下载 does, started by the scheduler, fetched, merged by
// ffmpeg and filed with its side files.
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/json.h"
#include "foundation/run_detached.h"
#include "foundation/window_state.h"
#include "pipeline/download_list.h"
#include "pipeline/progress.h"
#include "road_fixture.h"
#include "test_media.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class DownloadRoad : public RoadTest {};

TEST_F(DownloadRoad, TwoPartVideoEndsMergedAndFiledWithItsSideFiles) {
    queue_demo();  // "教程 2" in "知识", parts "上" and "下", picture and sound apart
    ASSERT_EQ(form().row_count(kDownloadList), 4);

    const bool merged = tick_until([] {
        for (int row = 0; row < 4; ++row) {
            if (state(row) != "合并完成") return false;
        }
        return true;
    });
    ASSERT_TRUE(merged) << state(0) << " " << state(1) << " " << state(2) << " " << state(3);
    ASSERT_TRUE(wait_until_idle(std::chrono::seconds(60)));
    EXPECT_EQ(running_transfers().load(), 0);

    // The names of the library layout's worked example.
    const std::string folder = home_.path() + "/下载/知识/教程 二";
    const std::vector<std::string> both{"video", "audio"};
    for (const std::string stem : {"上S1E1", "下S1E2"}) {
        SCOPED_TRACE(stem);
        EXPECT_EQ(stream_types(folder + "/" + stem + ".mp4"), both);
        EXPECT_FALSE(fs::exists(folder + "/" + stem + ".mp4.视频"));
        EXPECT_FALSE(fs::exists(folder + "/" + stem + ".mp4.音频"));
        EXPECT_NE(read_bytes(folder + "/" + stem + ".ass").find("第一条弹幕"), std::string::npos);
    }
    EXPECT_EQ(read_bytes(folder + "/上S1E1.xml"), demo_comment_document(5001));
    EXPECT_EQ(read_bytes(folder + "/下S1E2.xml"), demo_comment_document(5002));
    EXPECT_EQ(read_bytes(folder + "/fanart.jpg"), fixture_.cover_bytes());
    const std::string nfo = read_bytes(folder + "/tvshow.nfo");
    EXPECT_NE(nfo.find("<title>教程 2</title>"), std::string::npos) << nfo;
    EXPECT_NE(nfo.find("BV1De411m7Ab"), std::string::npos);

    // Each row's record names the part file its transfer wrote.
    const std::vector<std::string> written{folder + "/上S1E1.mp4.视频", folder + "/上S1E1.mp4.音频",
                                           folder + "/下S1E2.mp4.视频", folder + "/下S1E2.mp4.音频"};
    for (int row = 0; row < 4; ++row) {
        Json task;
        ASSERT_TRUE(task.parse(record(row)));
        EXPECT_EQ(task.get_text("视频路径"), written[static_cast<std::size_t>(row)]);
        EXPECT_EQ(form().cell_colour(kDownloadList, row, kStateColumn), kColourMerged);
    }

    // The stream lists were asked with the session cookies; the streams with the worker's header lines.
    bool stream_list_seen = false;
    bool picture_seen = false;
    for (const RecordedRequest& request : service_.requests()) {
        if (request.path() == "/x/player/playurl") {
            stream_list_seen = true;
            EXPECT_EQ(request.header("Cookie"), "SESSDATA=road-test");
            EXPECT_EQ(query_value(request.target, "fnval"), "16");
        }
        if (request.method == "GET" && request.path() == "/streams/5001-80-avc.m4s") {
            picture_seen = true;
            EXPECT_EQ(request.header("User-Agent"),
                      "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:46.0) Gecko/20100101 Firefox/46.0");
            EXPECT_EQ(request.header("referer"), service_.base_url() + "/");
            EXPECT_FALSE(request.has_header("Cookie"));
        }
    }
    EXPECT_TRUE(stream_list_seen);
    EXPECT_TRUE(picture_seen);
}

}  // namespace
}  // namespace velmora
