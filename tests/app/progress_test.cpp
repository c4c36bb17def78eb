// How a transfer's reports show in its task and row: states, colours and figures, the merge of a pair.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "window_road_fixture.h"
#include "support/refused_port.h"
#include "pipeline/test_media.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class Progress : public WindowRoadTest {
  protected:
    // The state word and colour of row 0 at every state change, as the list showed them at that moment.
    struct Shown {
        std::string word;
        Argb colour;
        int running;
    };
    std::vector<Shown> watch_row_0() {
        std::vector<Shown> shown;
        std::mutex mutex;
        const int observer = core_.session.observe([&](SessionEvent event, const DownloadTask& task) {
            if (event != SessionEvent::StateChanged || task.id != core_.list_presenter.task_at(0)) return;
            std::lock_guard lock(mutex);
            // The presenter observes first, so the row already shows this change.
            shown.push_back({state(0), state_colour(0), 0});
        });
        run_queued_tasks();
        core_.session.unobserve(observer);
        return shown;
    }
};

// The one-file stream of a one-part video answered in different ways: the states the row goes through.
TEST_F(Progress, StatesAndColoursOfATransfer) {
    struct Case {
        const char* name;
        FakeService::Answer answer;
        std::vector<std::pair<std::string, Argb>> states;  // after the worker's own (empty word) change
        std::string size_cell;
    };
    const std::string& single = demo_media().single;
    const std::string total = megabytes_text(static_cast<std::int64_t>(single.size()));
    const std::vector<Case> cases{
        {"whole", {.body = single}, {{"开始下载", kScheme}, {"完成", kColourDone}}, total},
        // Cut every time: tried five times, each try shown, then failed.
        {"cut off",
         {.body = single, .cut_after = 100},
         {{"开始下载", kScheme},
          {"重试 2/5", kScheme},
          {"重试 3/5", kScheme},
          {"重试 4/5", kScheme},
          {"重试 5/5", kScheme},
          {"下载失败: 连接中断", kColourFailed}},
         total},
        // Without Content-Length the end can never be told complete: failed at once, never written.
        {"no length", {.body = single, .framing = FakeService::Framing::chunked}, {{"下载失败: 服务器未给出长度", kColourFailed}}, "0.00MB"},
        {"not found", {.status = 404, .body = "not found"}, {{"下载失败: HTTP 404", kColourFailed}}, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve_video({.parts = {"上"}});
        service_.answer("GET", "/streams/5001-single.mp4", c.answer);
        change_settings([&](Settings& s) { s.download_folder = home_.path() + "/case" + std::to_string(n); });
        fs::create_directories(home_.path() + "/case" + std::to_string(n++));
        ASSERT_TRUE(core_.session.clear());
        ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
        const std::vector<Shown> shown = watch_row_0();
        ASSERT_GE(shown.size(), 1u);
        EXPECT_EQ(shown[0].word, "");  // laid out, record written
        std::vector<std::pair<std::string, Argb>> words;
        for (std::size_t i = 1; i < shown.size(); ++i) {
            if (shown[i].word == "正在下载") continue;  // as often as the transfer takes
            words.emplace_back(shown[i].word, shown[i].colour);
        }
        EXPECT_EQ(words, c.states);
        EXPECT_EQ(cell(0, kSizeColumn), c.size_cell);
        EXPECT_EQ(core_.form.cell_colour(download_list, 0, kSizeColumn), kScheme);
        EXPECT_EQ(core_.session.counts().running, 0);
        // The tip over the state: why it failed, or where the finished file came from.
        const DownloadTask task = task_in_row(0);
        const std::string tip = core_.form.cell_tip(download_list, 0, kStateColumn);
        EXPECT_EQ(tip.substr(0, task_reason(task).size()), task_reason(task));
        EXPECT_EQ(task_reason(task).empty(), is_complete(task.state)) << tip;
        EXPECT_EQ(tip.find("下载自 " + task.host) != std::string::npos, is_complete(task.state)) << tip;
    }
}

TEST_F(Progress, FiguresOfARunningTransfer) {
    serve_video({.parts = {"上"}});
    const std::string& single = demo_media().single;
    service_.answer("GET", "/streams/5001-single.mp4",
                    {.body = single, .chunk_size = single.size() / 8 + 1, .pause = std::chrono::milliseconds(150)});
    ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
    std::vector<DownloadTask> running;
    std::vector<std::string> done_cells;
    std::vector<std::optional<double>> bars;
    const int observer = core_.session.observe([&](SessionEvent, const DownloadTask& task) {
        if (task.state != TaskState::Running) return;
        running.push_back(task);
        done_cells.push_back(cell(0, kDoneColumn));
        bars.push_back(core_.form.row(download_list, 0).progress);
    });
    run_queued_tasks();
    core_.session.unobserve(observer);
    ASSERT_FALSE(running.empty());
    for (std::size_t i = 0; i < running.size(); ++i) {
        EXPECT_EQ(running[i].total, static_cast<std::int64_t>(single.size()));
        EXPECT_EQ(done_cells[i], megabytes_text(running[i].done));
        // The bar is told the share done as a number.
        ASSERT_TRUE(bars[i]);
        EXPECT_DOUBLE_EQ(*bars[i], static_cast<double>(running[i].done) / static_cast<double>(running[i].total));
    }
    const DownloadTask done = task_in_row(0);
    EXPECT_EQ(done.done, done.total);
    EXPECT_EQ(cell(0, kSizeColumn), megabytes_text(done.total));
    EXPECT_EQ(cell(0, kDoneColumn), megabytes_text(done.total));
    EXPECT_EQ(cell(0, kTimeColumn), seconds_text(done.elapsed_ms));
    EXPECT_EQ(cell(0, kSpeedColumn), speed_text(done.speed));
    EXPECT_FALSE(core_.form.row(download_list, 0).progress);  // a finished transfer has no bar
}

// A stream nobody answers: no transfer starts, the row says so and keeps its figures, no count changes.
TEST_F(Progress, TransferThatCouldNotStartSaysDownloadFailed) {
    const RefusedPort refused;
    serve_video({.parts = {"上"}});
    serve_single_stream_at(refused.base_url() + "/b.mp4");
    ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
    run_queued_tasks();
    EXPECT_EQ(state(0), "下载失败: 无法连接");
    EXPECT_EQ(state_colour(0), kColourFailed);
    EXPECT_EQ(cell(0, kSizeColumn), "");
    EXPECT_EQ(task_in_row(0).state, TaskState::StartFailed);
    EXPECT_EQ(core_.session.counts().running, 0);
}

TEST_F(Progress, PairWithAFailedPartnerNeverMerges) {
    serve_video({.parts = {"上"}});
    service_.answer("GET", "/streams/5001-30280.m4s", {.body = demo_media().sound, .cut_after = 10});
    ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", true, 80));
    run_queued_tasks();
    EXPECT_EQ(state(0), "完成");
    EXPECT_EQ(state(1), "下载失败: 连接中断");
    EXPECT_EQ(state_colour(1), kColourFailed);
    EXPECT_TRUE(fs::exists(video_folder() + "/上S1E1.mp4.视频"));
    EXPECT_FALSE(fs::exists(video_folder() + "/上S1E1.mp4"));
}

TEST_F(Progress, FailedMergeSaysSoAndKeepsBothParts) {
    struct Case {
        std::string name;
        std::string ffmpeg;
        bool break_sound;
    };
    const Case cases[] = {{"missing", home_.path() + "/no/ffmpeg", false}, {"broken", "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = home_.path() + "/" + c.name;
        fs::create_directories(folder);
        change_settings([&](Settings& s) {
            s.ffmpeg = c.ffmpeg;
            s.download_folder = folder;
        });
        serve_video({.parts = {"上"}});
        if (c.break_sound) service_.answer("GET", "/streams/5001-30280.m4s", {.body = "not a media file"});
        ASSERT_TRUE(core_.session.clear());
        ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", true, 80));
        run_queued_tasks();
        for (int row : {0, 1}) {
            EXPECT_EQ(state(row).substr(0, std::string("合并失败: ").size()), "合并失败: ");
            EXPECT_GT(state(row).size(), std::string("合并失败: ").size());
            EXPECT_EQ(state_colour(row), kColourFailed);
            EXPECT_EQ(task_in_row(row).state, TaskState::MergeFailed);
        }
        const std::string stem = folder + "/知识/教程 二/上S1E1.mp4";
        EXPECT_TRUE(fs::exists(stem + ".视频"));
        EXPECT_TRUE(fs::exists(stem + ".音频"));
        EXPECT_FALSE(fs::exists(stem));
    }
}

// Names that mean something to a shell are passed to ffmpeg as they are.
TEST_F(Progress, NamesThatMeanSomethingToAShellMergeAsTheyAre) {
    const std::string trap = home_.path() + "/touched";
    const std::string root = home_.path() + "/it's \"q\" $(touch " + trap + ") `touch " + trap + "`; -y concat:a|b";
    fs::create_directories(root + "/知识/教程 二");
    change_settings([&](Settings& s) { s.download_folder = root; });
    queue_demo({.parts = {"上"}});
    run_queued_tasks();
    EXPECT_EQ(state(1), "合并完成");
    EXPECT_EQ(stream_types(root + "/知识/教程 二/上S1E1.mp4"), (std::vector<std::string>{"video", "audio"}));
    EXPECT_FALSE(fs::exists(trap));
}

}  // namespace
}  // namespace velmora
