// Queueing a video: one task per part, or a picture and a sound task per part, with their records.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "foundation/json.h"
#include "foundation/run_detached.h"
#include "pipeline/headless_core.h"
#include "words/task_words.h"
#include "support/fake_service.h"
#include "support/temp_home.h"
#include "support/video_fixture.h"

namespace velmora {
namespace {

constexpr const char* kBvid = "BV1Ab411c7Xy";

// Each test gets its own temp home, fake service, video fixture and core. Members are built in the
// order they are declared, so `video_` is built after the `service_` it is given and destroyed
// before it, and `core_` is destroyed first.
class QueueVideo : public ::testing::Test {
  protected:
    void SetUp() override {
        // Settings are loaded before being changed. The update then points every host at the fake
        // service, turns splitting off and clears the cookies, so a test gets whole-video tasks
        // unless it asks otherwise.
        core_.load_settings();
        core_.settings.update([this](Settings& s) {
            s.hosts = video_.hosts();
            s.split_streams = false;
            s.cookies = "";
        });
    }
    // Fails the test if the session is still busy after 60 seconds, so work left running does not
    // pass unnoticed.
    void TearDown() override { EXPECT_TRUE(wait_until_idle(std::chrono::seconds(60))); }

    // Cast to `int` so a difference such as `tasks() - tasks_before` compares with `Case::tasks`
    // without unsigned wrap-around.
    int tasks() const { return static_cast<int>(core_.session.tasks().size()); }
    // The tasks' records, in the order of their ids.
    std::vector<Json> records() {
        std::vector<Json> out;
        for (const DownloadTask& task : core_.session.tasks()) {
            Json record;
            // A record that fails to parse is reported but still pushed, so index i of the result
            // still matches task i.
            EXPECT_TRUE(record.parse(task_record(task)));
            out.push_back(record);
        }
        return out;
    }

    TempHome home_;
    FakeService service_;
    VideoFixture video_{service_};
    HeadlessCore core_;
};

// With three parts split, row r belongs to part r/2 and is the picture task when r is even. For
// example, row 3 is part 1 ("第二集"), a sound task with id 4 and partner 3.
TEST_F(QueueVideo, SplitGivesPictureThenSoundTasksPerPart) {
    video_.serve_video("view_three_parts.json");
    // Split is asked for explicitly, and stream 80 is the choice every task must carry.
    EXPECT_TRUE(core_.session.queue_video(kBvid, true, 80));

    const std::vector<DownloadTask> tasks = core_.session.tasks();
    const std::vector<Json> queued = records();
    ASSERT_EQ(tasks.size(), 6u);
    EXPECT_EQ(core_.session.counts().waiting, 6);
    const char* parts[] = {"第一集", "第二集", "第三集"};
    const char* cids[] = {"1001", "1002", "1003"};
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        const bool picture = row % 2 == 0;
        const int part = row / 2;
        const DownloadTask& task = tasks[static_cast<std::size_t>(row)];
        EXPECT_EQ(task.id, row + 1);
        // A picture task with id n pairs with id n+1, and the sound task points back to n.
        EXPECT_EQ(task.partner, picture ? task.id + 1 : task.id - 1);
        EXPECT_EQ(task.kind, picture ? TaskKind::Picture : TaskKind::Sound);
        EXPECT_EQ(task.state, TaskState::Waiting);
        EXPECT_EQ(task.chosen_stream, std::optional<std::int64_t>(80));
        EXPECT_EQ(task.part, parts[part]);
        EXPECT_EQ(task.title, "测试标题 二零二零");

        const Json& record = queued[static_cast<std::size_t>(row)];
        EXPECT_EQ(record.get_text("任务id"), std::to_string(task.id));
        // The part number in the record counts from 1, so part index 0 is "1".
        EXPECT_EQ(record.get_text("分集序号"), std::to_string(part + 1));
        EXPECT_EQ(record.get_text("音视状态"), picture ? "视频" : "音频");
        EXPECT_EQ(record.get_text("音视分离"), "真");
        EXPECT_EQ(record.get_text("自定义源"), "自定义源");
        EXPECT_EQ(record.get_text("cid序号"), cids[part]);
        EXPECT_EQ(record.get_text("视频part"), parts[part]);
        EXPECT_EQ(record.get_text("data.bvid"), kBvid);  // the whole video document travels with the task
        EXPECT_EQ(record.count("data.pages"), 3u);
        EXPECT_EQ(record.serialize_at("视频路径"), "");  // the worker adds it
    }
    // Only one request reaches the service while queueing, so neither the details answer nor any
    // stream is fetched here.
    EXPECT_EQ(service_.request_count(), 1u);  // the page alone
}

// No split argument is given and `SetUp` left splitting off, so each part yields one `Whole` task
// with partner 0.
TEST_F(QueueVideo, WithoutSplitOneTaskPerPart) {
    video_.serve_video("view_three_parts.json");
    EXPECT_TRUE(core_.session.queue_video(kBvid));

    const std::vector<DownloadTask> tasks = core_.session.tasks();
    const std::vector<Json> queued = records();
    ASSERT_EQ(tasks.size(), 3u);
    for (int row = 0; row < 3; ++row) {
        const Json& record = queued[static_cast<std::size_t>(row)];
        EXPECT_EQ(tasks[static_cast<std::size_t>(row)].kind, TaskKind::Whole);
        EXPECT_EQ(tasks[static_cast<std::size_t>(row)].partner, 0);
        EXPECT_EQ(record.get_text("任务id"), std::to_string(row + 1));
        EXPECT_EQ(record.get_text("分集序号"), std::to_string(row + 1));
        EXPECT_EQ(record.get_text("音视分离"), "假");
        EXPECT_EQ(record.get_text("音视状态"), "视频");
        // An unsplit task carries no custom-source value at all.
        EXPECT_EQ(record.serialize_at("自定义源"), "");
    }
}

// Without split given, the settings decide: picture and sound apart is chosen and a session exists.
TEST_F(QueueVideo, SplitFollowsTheSettingsWhenNotGiven) {
    video_.serve_video("view_one_part.json");
    // `apart` and `cookies` go into the settings, `split` is the argument to `queue_video`, and
    // `tasks` is how many tasks the one-part video should add.
    struct Case {
        bool apart;
        const char* cookies;
        std::optional<bool> split;
        int tasks;
    };
    // Reading the rows: splitting in the settings with no cookies adds 1 task. An explicit `true`
    // adds 2 even with splitting off and no cookies, and an explicit `false` still lets the
    // settings decide.
    const Case cases[] = {
        {true, "SESSDATA=x", std::nullopt, 2},
        {true, "", std::nullopt, 1},
        {false, "SESSDATA=x", std::nullopt, 1},
        {true, "SESSDATA=x", false, 2},  // false counts as not given
        {false, "", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.apart << " " << c.cookies);
        // Tasks pile up across cases in one session, so only the change per case is compared.
        const int tasks_before = tasks();
        const int waiting_before = core_.session.counts().waiting;
        core_.settings.update([&c](Settings& s) {
            s.split_streams = c.apart;
            s.cookies = c.cookies;
        });
        EXPECT_TRUE(core_.session.queue_video("BV1Cd411e7Fg", c.split));
        EXPECT_EQ(tasks() - tasks_before, c.tasks);
        EXPECT_EQ(core_.session.counts().waiting - waiting_before, c.tasks);
    }
}

TEST_F(QueueVideo, PageOfAnotherVideoFallsBackToTheDetailsAnswer) {
    const std::string details = video_.file("view_three_parts.json");
    // The page is served with a state that names BV1Cd411e7Fg instead of `kBvid`, so the queued
    // document has to come from the details answer served next.
    video_.serve_page(kBvid, details, {.state_lines = 1, .state_bvid = "BV1Cd411e7Fg"});
    video_.serve_details(kBvid, details);
    EXPECT_TRUE(core_.session.queue_video(kBvid, true));
    const std::vector<Json> queued = records();
    ASSERT_EQ(queued.size(), 6u);
    EXPECT_EQ(queued[0].get_text("data.bvid"), kBvid);
    EXPECT_EQ(queued[0].serialize_at("code"), "0");  // the details answer is the base document
}

// A failed lookup makes `queue_video` return false and still appends one task in `LookupFailed`,
// which is not counted as waiting.
TEST_F(QueueVideo, UnreadableVideoGivesOneFailedTask) {
    video_.serve_video("view_one_part.json");
    video_.serve_details(kBvid, video_.file("view_blocked.json"));
    // BV1Cd411e7Fg is a one-part video queued without split, so it takes row 0 and the failed task
    // lands in row 1.
    EXPECT_TRUE(core_.session.queue_video("BV1Cd411e7Fg"));  // tasks already in the list keep their place
    EXPECT_FALSE(core_.session.queue_video(kBvid, true, 80));
    const std::vector<DownloadTask> queued = core_.session.tasks();
    ASSERT_EQ(queued.size(), 2u);
    const DownloadTask& failed = queued[1];
    EXPECT_EQ(failed.state, TaskState::LookupFailed);
    EXPECT_EQ(failed.bvid, kBvid);
    EXPECT_TRUE(state_word(failed).starts_with("解析失败: ")) << state_word(failed);
    EXPECT_EQ(core_.session.counts().waiting, 1);  // the readable one's
}

// Two producers at once: every task is its own, and a sound task directly follows its picture task.
TEST_F(QueueVideo, ConcurrentQueueingKeepsPairsTogether) {
    video_.serve_video("view_three_parts.json");
    video_.serve_video("view_one_part.json");
    // The two threads race into the same session, and together the two videos make 6 + 2 = 8 split
    // tasks.
    std::thread first([this] { core_.session.queue_video(kBvid, true); });
    std::thread second([this] { core_.session.queue_video("BV1Cd411e7Fg", true); });
    first.join();
    second.join();

    const std::vector<DownloadTask> queued = core_.session.tasks();
    ASSERT_EQ(queued.size(), 8u);
    std::set<TaskId> seen;
    for (std::size_t row = 0; row < queued.size(); ++row) {
        SCOPED_TRACE(row);
        const DownloadTask& task = queued[row];
        // `insert` reports false for an id already seen, so a duplicate id stops the test.
        ASSERT_TRUE(seen.insert(task.id).second);
        if (task.kind == TaskKind::Sound) {
            ASSERT_GT(row, 0u);
            // Other tasks may come between pairs but never inside one: each sound task's picture
            // partner sits in the row right above it.
            EXPECT_EQ(queued[row - 1].id, task.partner);
            EXPECT_EQ(queued[row - 1].part, task.part);
            EXPECT_EQ(queued[row - 1].kind, TaskKind::Picture);
        }
    }
}

}  // namespace
}  // namespace velmora
