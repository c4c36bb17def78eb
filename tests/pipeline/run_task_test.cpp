// The task worker: which request and stream it takes, the side files it writes, and the states it leaves.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/json.h"
#include "foundation/run_detached.h"
#include "road_fixture.h"
#include "test_media.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class Worker : public RoadTest {
  protected:
    // GET requests for paths that start with the prefix, in order.
    std::vector<std::string> gets(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const RecordedRequest& request : service_.requests()) {
            if (request.method == "GET" && request.path().rfind(prefix, 0) == 0)
                found.push_back(request.path());
        }
        return found;
    }
    std::size_t count_of(const std::string& method, const std::string& path) const {
        std::size_t n = 0;
        for (const RecordedRequest& request : service_.requests()) {
            if (request.method == method && request.path() == path) ++n;
        }
        return n;
    }
};

TEST_F(Worker, ChoosesTheStreamsByCodingSettingOrByTheChosenSource) {
    struct Case {
        bool chosen_source;
        int coding;           // the codec setting: 0 H.264, 1 H.265
        std::int64_t source;  // the chosen stream
        std::string picture;  // the picture stream fetched
        std::string sound;
    };
    const std::vector<Case> cases{
        {false, 0, 0, "/streams/5001-80-avc.m4s", "/streams/5001-30280.m4s"},
        {false, 1, 0, "/streams/5001-80-hev.m4s", "/streams/5001-30216.m4s"},
        {true, 1, 80, "/streams/5001-80-avc.m4s", "/streams/5001-30280.m4s"},
        {true, 0, 1080, "/streams/5001-80-hev.m4s", "/streams/5001-30280.m4s"},
        {true, 0, 64, "/streams/5001-64-avc.m4s", "/streams/5001-30280.m4s"},
        {true, 0, 1064, "/streams/5001-80-avc.m4s",
         "/streams/5001-30280.m4s"},                                           // no hev 64: the first streams
        {true, 0, 32, "/streams/5001-80-avc.m4s", "/streams/5001-30280.m4s"},  // 32 is av01, not avc
    };
    serve_video({.parts = {"上"}});
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << n);
        const std::string root = home_.path() + "/case" + std::to_string(n++);
        fs::create_directories(root);
        change_settings([&](Settings& s) {
            s.download_folder = root;
            s.codec = c.coding;
        });
        ASSERT_TRUE(core_.session.clear());
        service_.clear_requests();

        ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", true,
                                              c.chosen_source ? std::optional<std::int64_t>(c.source) : std::nullopt));
        run_queued_tasks();
        // The two transfers run side by side, so their requests may arrive in either order.
        std::vector<std::string> fetched = gets("/streams/");
        std::sort(fetched.begin(), fetched.end());
        std::vector<std::string> wanted{c.picture, c.sound};
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(fetched, wanted);
        EXPECT_EQ(state(0), "合并完成");
    }
}

// A finished part under its final name is the user's, whatever its size: a queueing (a batch's too) never
// replaces it. Only 重新下载 on its row does, and only with a file that came complete.
TEST_F(Worker, FinishedFileIsReplacedOnlyOnTheUsersWord) {
    serve_video({.parts = {"上", "下", "中"}});
    ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));  // one file per part, as batches fetch
    const std::string folder = video_folder();
    // A better file (smaller than the stream), a larger one, one of the stream's own size.
    const std::string files[] = {folder + "/上S1E1.mp4", folder + "/下S1E2.mp4", folder + "/中S1E3.mp4"};
    const std::string kept[] = {"AV1 Dolby", std::string(demo_media().single.size() * 2, 'x'),
                                std::string(demo_media().single.size(), 'y')};
    for (int i = 0; i < 3; ++i) write_bytes(files[i], kept[i]);
    run_queued_tasks();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(state(i), "已存在") << i;
        EXPECT_EQ(task_in_row(i).state, TaskState::Exists) << i;  // nothing went wrong
        EXPECT_EQ(read_bytes(files[i]), kept[i]) << i;
    }
    EXPECT_TRUE(gets("/streams/").empty());

    // 重新下载 of the first row replaces its file; that of the second, whose stream breaks off every time,
    // leaves the old file as it was.
    FakeService::Answer cut{.body = demo_media().single, .content_type = "video/mp4",
                            .cut_after = demo_media().single.size() / 2};
    service_.answer("GET", "/streams/5002-single.mp4", cut);
    ASSERT_TRUE(core_.session.requeue(task_in_row(0).id));
    ASSERT_TRUE(core_.session.requeue(task_in_row(1).id));
    run_queued_tasks();
    EXPECT_EQ(state(0), "完成");
    EXPECT_EQ(read_bytes(files[0]), demo_media().single);
    EXPECT_NE(state(1), "完成");
    EXPECT_EQ(read_bytes(files[1]), kept[1]);
    EXPECT_EQ(state(2), "已存在");
    EXPECT_EQ(read_bytes(files[2]), kept[2]);
}

// Without session cookies a pair queued apart is fetched as one file: the picture row fetches it, the sound
// row starts no second transfer into the same file, and nothing waits for a merge.
TEST_F(Worker, PairWithoutCookiesFetchesOneFileOnce) {
    change_settings([](Settings& s) { s.cookies = ""; });
    queue_demo();
    ASSERT_EQ(rows(), 4);
    ASSERT_TRUE(tick_until([this] {
        return state(0) == "完成" && state(2) == "完成" && state(1) == "无需下载" &&
               state(3) == "无需下载";
    })) << state(0)
        << " " << state(1) << " " << state(2) << " " << state(3);
    ASSERT_TRUE(wait_idle());

    const std::string folder = video_folder();
    for (const auto& [cid, stem] : {std::pair{"5001", "上S1E1"}, std::pair{"5002", "下S1E2"}}) {
        SCOPED_TRACE(stem);
        EXPECT_EQ(count_of("GET", std::string("/streams/") + cid + "-single.mp4"), 1u);
        EXPECT_EQ(stream_types(folder + "/" + stem + ".mp4"), (std::vector<std::string>{"video", "audio"}));
        EXPECT_FALSE(fs::exists(folder + "/" + stem + ".mp4.视频"));
        EXPECT_FALSE(fs::exists(folder + "/" + stem + ".mp4.音频"));
    }
    EXPECT_TRUE(gets("/streams/5001-80").empty());
    for (const RecordedRequest& request : service_.requests()) {
        if (request.path() == "/x/player/playurl") {
            EXPECT_EQ(query_value(request.target, "platform"), "html5");
        }
    }
    // Both rows of a pair name the one file, so 播放视频 on either opens it.
    Json picture, sound;
    ASSERT_TRUE(picture.parse(record(0)));
    ASSERT_TRUE(sound.parse(record(1)));
    EXPECT_EQ(picture.get_text("视频路径"), folder + "/上S1E1.mp4");
    EXPECT_EQ(sound.get_text("视频路径"), folder + "/上S1E1.mp4");
    EXPECT_EQ(state(1), "无需下载");  // still, after everything has ended
    EXPECT_EQ(state(0), "完成");
}

TEST_F(Worker, RefusedOneFileRequestShowsTheServiceMessageAndMakesNothing) {
    serve_video({.parts = {"上"}});
    service_.answer(
        "GET", "/x/player/playurl",
        {.body = R"({"code":-404,"message":"啥都木有","ttl":1})", .content_type = "application/json"});
    ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
    const std::string queued = task_record(core_.session.tasks().at(0));
    run_queued_tasks();

    EXPECT_EQ(state(0), "下载:啥都木有");
    EXPECT_EQ(record(0), queued);  // as queued, without a path
    EXPECT_EQ(task_in_row(0).state, TaskState::ServiceRefused);
    EXPECT_EQ(task_in_row(0).problem,
              (TaskProblem{.kind = ProblemKind::ServiceRefused, .code = -404, .detail = "啥都木有"}));
    EXPECT_FALSE(fs::exists(home_.path() + "/下载/知识"));
    EXPECT_TRUE(gets("/streams/").empty());
}

TEST_F(Worker, RefusedStreamListOfAPairFailsTheDownloadAfterTheSideFiles) {
    queue_demo({.parts = {"上"}});
    service_.answer(
        "GET", "/x/player/playurl",
        {.body = R"({"code":-404,"message":"啥都木有","ttl":1})", .content_type = "application/json"});
    run_queued_tasks();

    EXPECT_EQ(state(0), "下载失败: 服务答复 -404 啥都木有");
    EXPECT_EQ(state(1), "下载失败: 服务答复 -404 啥都木有");
    EXPECT_EQ(task_in_row(0).state, TaskState::StartFailed);
    EXPECT_TRUE(fs::exists(video_folder() + "/tvshow.nfo"));
    EXPECT_TRUE(fs::exists(video_folder() + "/fanart.jpg"));
}

TEST_F(Worker, ExistingSideFilesAreNeverWrittenAgain) {
    serve_video({.parts = {"上"}});
    const std::string folder = video_folder();
    write_bytes(folder + "/tvshow.nfo", "old nfo");
    write_bytes(folder + "/fanart.jpg", "");  // even an empty cover stays
    write_bytes(folder + "/上S1E1.ass", "old subtitle");
    ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
    run_queued_tasks();

    EXPECT_EQ(state(0), "完成");
    EXPECT_EQ(read_bytes(folder + "/tvshow.nfo"), "old nfo");
    EXPECT_EQ(read_bytes(folder + "/fanart.jpg"), "");
    EXPECT_EQ(read_bytes(folder + "/上S1E1.ass"), "old subtitle");
    EXPECT_FALSE(fs::exists(folder + "/上S1E1.xml"));
    EXPECT_EQ(count_of("GET", "/pictures/cover.jpg"), 0u);
    EXPECT_EQ(count_of("GET", "/5001.xml"), 0u);
}

TEST_F(Worker, CoverWhoseSizeNeverMatchesIsFetchedThreeTimes) {
    serve_video({.parts = {"上"}});
    std::atomic<int> fetches{0};
    service_.handle("GET", "/pictures/cover.jpg", [&fetches](const RecordedRequest&) {
        return FakeService::Answer{.body = "cover fetch " + std::to_string(++fetches),
                                   .content_type = "image/jpeg"};
    });
    service_.answer("HEAD", "/pictures/cover.jpg",
                    {.body = "a different size", .content_type = "image/jpeg"});
    ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
    run_queued_tasks();

    EXPECT_EQ(fetches.load(), 3);
    EXPECT_EQ(count_of("HEAD", "/pictures/cover.jpg"), 2u);
    EXPECT_EQ(read_bytes(video_folder() + "/fanart.jpg"), "cover fetch 3");
}

// A side file whose fetch brought nothing is not written, so the next task of the video tries again instead
// of keeping an empty cover or subtitle for good.
TEST_F(Worker, FailedSideFileFetchesWriteNothing) {
    serve_video({.parts = {"上"}});
    service_.answer("GET", "/pictures/cover.jpg", {.status = 404});
    service_.answer("GET", "/5001.xml", {.status = 404});
    service_.answer("GET", "/x/v2/dm/web/seg.so", {.status = 404});
    ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
    run_queued_tasks();

    const std::string folder = video_folder();
    EXPECT_EQ(state(0), "完成");
    EXPECT_TRUE(fs::exists(folder + "/tvshow.nfo"));
    EXPECT_FALSE(fs::exists(folder + "/fanart.jpg"));
    EXPECT_FALSE(fs::exists(folder + "/上S1E1.ass"));
    EXPECT_FALSE(fs::exists(folder + "/上S1E1.xml"));
}

// A worker that has taken its task writes into it later, so the list is not cleared under it.
TEST_F(Worker, ListIsNotClearedWhileAWorkerPrepares) {
    serve_video({.parts = {"上"}});
    ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
    service_.answer("GET", "/x/player/playurl",
                    {.body = R"({"code":-404,"message":"慢","ttl":1})",
                     .content_type = "application/json",
                     .pause = std::chrono::milliseconds(1500)});
    run_detached([this] { core_.session.run_worker(); });
    ASSERT_TRUE(wait_for([this] { return core_.session.counts().preparing == 1; }));
    EXPECT_EQ(core_.session.counts().waiting, 0);
    ASSERT_EQ(core_.session.counts().running, 0);

    EXPECT_FALSE(core_.session.clear());
    EXPECT_EQ(rows(), 1);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(state(0), "下载:慢");
    EXPECT_TRUE(core_.session.clear());
    EXPECT_EQ(rows(), 0);
}

// A slow size probe must not hold the session: the window's queueing and row actions take the same lock.
TEST_F(Worker, SizeProbeRunsWithoutTheListLock) {
    serve_video({.parts = {"上"}});
    std::mutex mutex;
    std::condition_variable changed;
    bool probing = false;
    bool release = false;
    service_.handle("HEAD", "/streams/5001-single.mp4", [&](const RecordedRequest&) {
        std::unique_lock lock(mutex);
        probing = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
        return FakeService::Answer{.body = demo_media().single, .content_type = "video/mp4"};
    });
    ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
    run_detached([this] { core_.session.run_worker(); });
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return probing; });
    }
    // Asked on a thread of its own, so a held lock shows as an answer that does not come, not as a hang.
    auto asked = std::async(std::launch::async, [this] { return core_.session.counts().preparing; });
    const bool list_free = asked.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(wait_idle());
    EXPECT_TRUE(probing);
    EXPECT_TRUE(list_free);
    EXPECT_EQ(state(0), "完成");
}

TEST_F(Worker, EmptyQueueEndsAtOnce) {
    core_.session.run_worker();
    EXPECT_EQ(service_.request_count(), 0u);
    EXPECT_EQ(core_.session.counts().preparing, 0);
    EXPECT_TRUE(core_.session.idle());
}

}  // namespace
}  // namespace velmora
