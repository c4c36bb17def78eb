// The download road through cuts, expired addresses, full disks and restarts: retries show in the task's state,
// the store brings the list back, and no half file ever carries a final name.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/part_file.h"
#include "legacy_journal.h"
#include "pipeline/task_store.h"
#include "road_fixture.h"
#include "support/refused_port.h"
#include "support/small_disk.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class ResilientRoad : public RoadTest {
  protected:
    // Every state word of the tasks' changes, in order.
    std::vector<std::string> words_seen() {
        std::lock_guard lock(mutex_);
        return words_;
    }
    void record_words() {
        observer_ = core_.session.observe([this](SessionEvent event, const DownloadTask& task) {
            if (event != SessionEvent::StateChanged) return;
            std::lock_guard lock(mutex_);
            words_.push_back(state_word(task));
        });
    }
    void TearDown() override {
        if (observer_ != 0) core_.session.unobserve(observer_);
        RoadTest::TearDown();
    }
    std::string picture_stream() const { return "/streams/5001-80-avc.m4s"; }
    std::string picture_file() const { return video_folder() + "/上S1E1.mp4.视频"; }

    std::mutex mutex_;
    std::vector<std::string> words_;
    int observer_ = 0;
};

TEST_F(ResilientRoad, CutStreamIsTriedAgainAndTheTaskSaysSo) {
    queue_demo({.parts = {"上"}});
    const std::string body = demo_media().picture;
    // Owned by the handler: the server's threads may outlive the test's locals.
    auto calls = std::make_shared<std::atomic<int>>(0);
    service_.handle("GET", picture_stream(), [body, calls](const RecordedRequest& r) {
        FakeService::Answer a{.body = body, .content_type = "video/mp4", .headers = {{"ETag", "\"p\""}}};
        if (r.method == "GET" && (*calls)++ < 2) a.cut_after = body.size() / 3 * static_cast<std::size_t>(calls->load());
        return a;
    });
    record_words();
    run_queued_tasks();
    const std::vector<std::string> words = words_seen();
    EXPECT_NE(std::find(words.begin(), words.end(), "重试 2/5"), words.end());
    EXPECT_NE(std::find(words.begin(), words.end(), "重试 3/5"), words.end());
    EXPECT_EQ(state(0), "合并完成");
    EXPECT_EQ(state(1), "合并完成");
    EXPECT_EQ(*calls, 3);
}

TEST_F(ResilientRoad, ExpiredStreamAddressIsAskedForAgain) {
    queue_demo({.parts = {"上"}});
    const std::string body = demo_media().picture;
    auto calls = std::make_shared<std::atomic<int>>(0);
    service_.handle("GET", picture_stream(), [body, calls](const RecordedRequest& r) {
        const int call = r.method == "GET" ? (*calls)++ : 2;  // the size probe's HEAD gets the plain answer
        if (call == 1) return FakeService::Answer{.status = 403, .body = "expired"};
        FakeService::Answer a{.body = body, .content_type = "video/mp4", .headers = {{"ETag", "\"p\""}}};
        if (call == 0) a.cut_after = 1000;
        return a;
    });
    run_queued_tasks();
    EXPECT_EQ(state(0), "合并完成");
    const std::vector<std::string> cids = fixture_.asked_stream_cids();
    // Asked once for both halves at start, and once more when the picture's address was refused.
    EXPECT_EQ(std::count(cids.begin(), cids.end(), "5001"), 2);
    std::vector<std::string> ranges;
    for (const RecordedRequest& r : service_.requests()) {
        if (r.method == "GET" && r.path() == picture_stream()) ranges.push_back(r.header("Range"));
    }
    EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-", "bytes=1000-", "bytes=1000-"}));
}

// A server that stops sending mid-body: the try is cut after the stall limit (one second here, 30 by default)
// and tried again, the row saying so and its tip why; once the server sends again the task ends on its own.
TEST_F(ResilientRoad, AStalledTransferIsCutTriedAgainAndFinishesWhenTheServerSendsAgain) {
    change_settings([](Settings& s) { s.stall_seconds = 1; });
    HeldStream held(demo_media().single);
    serve_video({.parts = {"上"}});
    serve_single_stream_at(held.url());
    std::mutex mutex;
    std::condition_variable retried;
    std::string tip;
    const int observer = core_.session.observe([&](SessionEvent, const DownloadTask& task) {
        if (task.state != TaskState::Retrying) return;
        std::lock_guard lock(mutex);
        if (tip.empty()) tip = state_word(task) + " | " + task_reason(task);
        retried.notify_all();
    });
    ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
    core_.session.run_worker();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(retried.wait_for(lock, 60s, [&] { return !tip.empty(); }));
    }
    held.release();
    ASSERT_TRUE(wait_idle());
    core_.session.unobserve(observer);
    EXPECT_TRUE(tip.starts_with("重试 2/5 | 127.0.0.1:")) << tip;
    EXPECT_TRUE(tip.ends_with(": 连接超时")) << tip;
    EXPECT_EQ(state(0), "完成");
    EXPECT_EQ(read_bytes(task_in_row(0).media_path), demo_media().single);
}

// A server that never sends again: after the last try the row says one thing, why.
TEST_F(ResilientRoad, AStallThatOutlastsTheTriesFailsAsATimeOut) {
    change_settings([](Settings& s) {
        s.stall_seconds = 1;
        s.transfer_tries = 2;
    });
    HeldStream held(demo_media().single);
    serve_video({.parts = {"上"}});
    serve_single_stream_at(held.url());
    ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
    run_queued_tasks();
    EXPECT_EQ(state(0), "下载失败: 超时");
    EXPECT_EQ(task_in_row(0).problem.kind, ProblemKind::Transport);
}

// A stream server that could not be reached: the task is tried again by itself a minute later (on the clock the
// test drives), and ends with its file once the server is back, without a click.
TEST_F(ResilientRoad, ATransportFailureIsTriedAgainByItselfAfterAMinute) {
    const auto start = std::chrono::steady_clock::now();
    std::atomic<int> minutes{0};
    core_.session.set_clock([&] { return start + std::chrono::minutes(minutes.load()); });
    core_.session.retry_transport_failures();  // as the window does at its start
    {
        const RefusedPort refused;
        serve_video({.parts = {"上"}});
        serve_single_stream_at(refused.base_url() + "/b.mp4");
        ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
        run_queued_tasks();
    }
    ASSERT_EQ(state(0), "下载失败: 无法连接");
    serve_video({.parts = {"上"}});  // the stream list names the service's own stream again
    core_.session.tick();
    EXPECT_EQ(state(0), "下载失败: 无法连接");  // not before its time
    minutes = 1;
    EXPECT_TRUE(tick_until([this] { return state(0) == "完成"; })) << state(0);
    core_.session.set_clock([] { return std::chrono::steady_clock::now(); });
}

// At the next start, what failed on its way is queued again, and the server that is back serves it.
TEST_F(ResilientRoad, TheNextStartTriesATransportFailureAgain) {
    const std::string store = home_.path() + "/配置/velmora.db";
    ASSERT_EQ(core_.session.keep_store(store), "");
    {
        const RefusedPort refused;
        serve_video({.parts = {"上"}});
        serve_single_stream_at(refused.base_url() + "/b.mp4");
        ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
        run_queued_tasks();
    }
    ASSERT_EQ(state(0), "下载失败: 无法连接");
    core_.session.flush_store();
    serve_video({.parts = {"上"}});

    HeadlessCore next;
    next.settings.set(core_.settings.get());
    EXPECT_EQ(next.session.keep_store(store), "");
    next.session.retry_transport_failures();
    EXPECT_EQ(next.session.counts().waiting, 1);
    while (next.session.counts().waiting > 0) next.session.run_worker();
    ASSERT_TRUE(wait_for([&] { return next.session.idle(); }));
    EXPECT_EQ(state_word(next.session.tasks().at(0)), "完成");
}

// What the service refused is its word, not the way's: it waits for the user.
TEST_F(ResilientRoad, ARefusalIsNotTriedAgainByItself) {
    const auto start = std::chrono::steady_clock::now();
    std::atomic<int> minutes{0};
    core_.session.set_clock([&] { return start + std::chrono::minutes(minutes.load()); });
    core_.session.retry_transport_failures();
    serve_video({.parts = {"上"}});
    service_.answer("GET", "/x/player/playurl",
                    {.body = R"({"code":-404,"message":"啥都木有","ttl":1})", .content_type = "application/json"});
    ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
    run_queued_tasks();
    ASSERT_EQ(state(0), "下载:啥都木有");
    serve_video({.parts = {"上"}});
    minutes = 20;
    core_.session.tick();
    EXPECT_TRUE(wait_idle());
    EXPECT_EQ(state(0), "下载:啥都木有");
    EXPECT_EQ(core_.session.counts().waiting, 0);
    core_.session.set_clock([] { return std::chrono::steady_clock::now(); });
}

TEST_F(ResilientRoad, FullDiskStopsTheTaskAndHoldsBackNewTransfers) {
    queue_demo({.parts = {"上"}});
    fs::create_directories(video_folder());
    SmallDisk disk(video_folder(), 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.problem();
    ASSERT_TRUE(disk.fill());
    run_queued_tasks();
    EXPECT_EQ(state(0), "磁盘已满");
    EXPECT_FALSE(fs::exists(picture_file()));
    EXPECT_TRUE(core_.session.counts().disk_full);
    // Room again: the next tick finds it, transfers may start again, and the task goes on by itself.
    disk.unmount();
    core_.session.tick();
    EXPECT_FALSE(core_.session.counts().disk_full);
    EXPECT_TRUE(tick_until([this] { return state(0) == "合并完成"; })) << state(0);
}

// A disk that stays full: the window holds the waiting tasks back; velmora-cli, with nobody to make room, fails
// them so that it ends.
TEST_F(ResilientRoad, AFullDiskThatStaysFullHoldsTheRestBackOrFailsThemWithoutTheHold) {
    change_settings([](Settings& s) { s.max_threads = 1; });
    queue_demo({.parts = {"上", "下"}});
    fs::create_directories(video_folder());
    const SmallDisk disk(video_folder(), 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.problem();
    ASSERT_TRUE(disk.fill());

    ASSERT_TRUE(tick_until([this] { return state(0) == "磁盘已满"; }));
    ASSERT_TRUE(wait_idle());
    for (int tick = 0; tick < 5; ++tick) core_.session.tick();
    EXPECT_TRUE(core_.session.counts().disk_full);
    for (int row = 1; row < rows(); ++row) EXPECT_FALSE(is_final(task_in_row(row).state)) << row;

    core_.session.hold_when_full(false);
    core_.session.tick();
    ASSERT_EQ(rows(), 4);
    for (int row = 0; row < rows(); ++row) EXPECT_EQ(state(row), "磁盘已满") << row;
    EXPECT_FALSE(fs::exists(picture_file()));
}

// Parts that no task of the list writes (a list lost, or moved aside as unreadable) are named at start and
// kept; other files of the library are not parts. (A part a task owns is not named: see the test below.)
TEST_F(ResilientRoad, PartsNoTaskOwnsAreNamedAtStartAndKept) {
    const std::string folder = video_folder();
    fs::create_directories(folder);
    const std::vector<std::string> parts = {part_file_of(folder + "/上S1E1.mp4.音频"), part_file_of(folder + "/下S1E2.mp4")};
    for (const std::string& part : parts) write_bytes(part, "half a file");
    write_bytes(folder + "/notes.part.txt", "not a part");
    write_bytes(folder + "/上S1E1.mp4", "a finished file");
    const std::string notice = core_.session.keep_store(home_.path() + "/配置/velmora.db");
    EXPECT_NE(notice.find("下载文件夹中有 2 个不属于任何任务的未完成文件(已保留)"), std::string::npos) << notice;
    for (const std::string& part : parts) {
        EXPECT_NE(notice.find(part), std::string::npos) << part;
        EXPECT_EQ(read_bytes(part), "half a file");
    }
    EXPECT_EQ(notice.find("notes.part.txt"), std::string::npos);
}

TEST_F(ResilientRoad, TheListOfAnEarlierVersionComesBackAndGoesOnInTheStore) {
    const std::string journal = home_.path() + "/配置/下载任务.json";
    const std::string store = home_.path() + "/配置/velmora.db";
    // The list of a run that was killed: part 1's picture half fetched and running, its sound waiting, part
    // 2 failed.
    {
        queue_demo();
        std::vector<DownloadTask> tasks = core_.session.tasks();
        ASSERT_EQ(tasks.size(), 4u);
        const std::string folder = video_folder();
        tasks[0].state = TaskState::Running;
        tasks[0].media_path = folder + "/上S1E1.mp4.视频";
        tasks[0].recorded = true;
        tasks[2].state = TaskState::Failed;
        tasks[3].state = TaskState::Failed;
        fs::create_directories(folder);
        write_bytes(part_file_of(tasks[0].media_path), demo_media().picture.substr(0, 2000));
        ASSERT_TRUE(save_part_meta(tasks[0].media_path, {"\"5001-80-avc.m4s\"",
                                                         static_cast<std::int64_t>(demo_media().picture.size()),
                                                         {},
                                                         part_stamp(tasks[0].media_path)}));
        write_bytes(journal, legacy_journal_text(tasks));
    }
    HeadlessCore second;
    second.settings.set(core_.settings.get());
    second.session.set_retry_pause(1ms);
    service_.clear_requests();
    EXPECT_EQ(second.session.keep_store(store), "");
    std::vector<DownloadTask> restored = second.session.tasks();
    ASSERT_EQ(restored.size(), 4u);
    EXPECT_EQ(state_word(restored[2]), "下载失败: 原因未记录");  // the old list kept no reason
    // A task of the last run has no time or speed of this one to show.
    EXPECT_EQ(restored[2].elapsed_ms, 0);
    EXPECT_EQ(restored[2].speed, 0.0f);
    EXPECT_EQ(second.session.counts().waiting, 2);
    EXPECT_TRUE(second.session.has_video("BV1De411m7Ab"));

    while (second.session.counts().waiting > 0) second.session.run_worker();
    ASSERT_TRUE(wait_for([&] { return second.session.idle(); }));
    restored = second.session.tasks();
    EXPECT_EQ(state_word(restored[0]), "合并完成");
    EXPECT_EQ(state_word(restored[1]), "合并完成");
    EXPECT_EQ(state_word(restored[3]), "下载失败: 原因未记录");
    for (const RecordedRequest& r : service_.requests()) {
        if (r.path() == picture_stream() && r.method == "GET") {
            EXPECT_EQ(r.header("Range"), "bytes=2000-");
        }
    }
    // The store follows every change, and 清空列表 empties it.
    second.session.flush_store();
    const std::vector<DownloadTask> stored = TaskStore::open(store).tasks;
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[0].state, TaskState::Merged);
    EXPECT_EQ(stored[3].state, TaskState::Failed);
    ASSERT_TRUE(second.session.clear());
    EXPECT_TRUE(TaskStore::open(store).tasks.empty());
}

}  // namespace
}  // namespace velmora
