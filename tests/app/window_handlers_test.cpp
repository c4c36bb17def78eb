// The window's events reach the download road: the row menu and its items, the clock's tick with the title, the
// worker limit's buttons. The rows are real tasks of the session, fetched from the fake service.
#include "app/window_handlers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "app/controls.h"
#include "app/core.h"
#include "app/scheme.h"
#include "foundation/json.h"
#include "foundation/run_detached.h"
#include "support/demo_catalogue.h"
#include "support/fake_desktop.h"
#include "support/fake_service.h"
#include "support/media_server_fixture.h"
#include "support/temp_home.h"
#include "support/video_fixture.h"

namespace velmora {
namespace {

constexpr const char* kBvid = "BV1De411m7Ab";

class WindowHandlers : public ::testing::Test {
  protected:
    void SetUp() override {
        core.desktop.install(&desk_);
        load_control_defaults(form);
        core.settings_presenter.start();
        install_window_handlers(core);
        core.settings.update([this](Settings& s) { s.hosts = video_.hosts(); });
        core.session.set_retry_pause(std::chrono::milliseconds(1));  // the transfer cut short fails without waiting
        serve_demo_video(video_, *service_, DemoVideo{.bvid = kBvid},
                         {.picture = "picture", .sound = "sound", .single = "one file of the part"});
    }
    int number_of(const std::string& text) const {
        for (const auto& entry : core.menus.items()) {
            if (entry.text == text) return entry.number;
        }
        return -1;
    }
    // Waits for something the session's own threads bring about; never a fixed sleep.
    static bool eventually(const std::function<bool()>& condition) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    TempHome home_;
    FakeDesktop desk_;
    Core core;  // before the service: a transfer still running ends when the service goes
    Form& form = core.form;
    std::unique_ptr<FakeService> service_ = std::make_unique<FakeService>();
    VideoFixture video_{*service_};
};

TEST_F(WindowHandlers, RightClickOnARowOpensTheListMenuAndItsChoicesAct) {
    ASSERT_TRUE(core.session.queue_video(kBvid, false));
    core.session.run_worker();  // the first part: laid out, recorded and fetched
    ASSERT_TRUE(eventually([&] { return is_final(core.session.tasks().at(0).state); }));
    ASSERT_EQ(form.row_count(download_list), 2);
    ASSERT_EQ(form.cell(download_list, 0, kStateColumn), "完成");
    const std::string record = form.cell(download_list, 0, kRecordColumn);
    Json parsed;
    ASSERT_TRUE(parsed.parse(record));
    const std::string path = parsed.get_text("视频路径");
    ASSERT_FALSE(path.empty());

    ASSERT_TRUE(core.actions.ui_event(download_list, UiEvent::RowMenu, 0));
    ASSERT_EQ(desk_.menus().size(), 1u);
    EXPECT_EQ(desk_.menus()[0].items,
              (std::vector<std::string>{"打开路径", "重新下载", "播放视频", "清空列表", "复制bv号", "复制json",
                                        "退出程序"}));
    EXPECT_EQ(desk_.menus()[0].width, 60);
    EXPECT_EQ(core.menus.name(), "列表菜单");
    EXPECT_EQ(core.menus.target(), 0);

    core.menus.on_command(MenuEvent::ItemChosen, number_of("复制bv号"));
    EXPECT_EQ(desk_.clipboard(), kBvid);
    core.menus.on_command(MenuEvent::ItemChosen, number_of("复制json"));
    EXPECT_EQ(desk_.clipboard(), record);
    core.menus.on_command(MenuEvent::ItemChosen, number_of("打开路径"));
    core.menus.on_command(MenuEvent::ItemChosen, number_of("播放视频"));
    ASSERT_EQ(desk_.opened().size(), 2u);
    EXPECT_TRUE(std::filesystem::equivalent(desk_.opened()[0], std::filesystem::path(path).parent_path()));
    EXPECT_EQ(desk_.opened()[1], path);

    // 重新下载 queues the task of the row again.
    core.menus.on_command(MenuEvent::ItemChosen, number_of("重新下载"));
    EXPECT_EQ(core.session.counts().waiting, 2);
    EXPECT_EQ(form.cell(download_list, 0, kStateColumn), "重新下载");

    // Quitting with tasks waiting asks first; no keeps the program running.
    EXPECT_TRUE(desk_.end_codes().empty());
    desk_.answer_confirm(false);
    core.menus.on_command(MenuEvent::ItemChosen, number_of("退出程序"));
    EXPECT_TRUE(desk_.end_codes().empty());
    ASSERT_EQ(desk_.questions().size(), 1u);
    EXPECT_NE(desk_.questions()[0].find("还有2个下载任务未完成"), std::string::npos) << desk_.questions()[0];
    desk_.answer_confirm(true);
    core.menus.on_command(MenuEvent::ItemChosen, number_of("退出程序"));
    EXPECT_EQ(desk_.end_codes(), std::vector<int>{0});
}

// 打开路径, 播放视频 and 重新下载 on rows with nothing to open and a video that could not be read: each says so.
TEST_F(WindowHandlers, RowActionsSayWhatIsMissing) {
    ASSERT_FALSE(core.session.queue_video("BV1xx411c7mZ", false));  // unknown: 解析失败
    ASSERT_TRUE(core.actions.ui_event(download_list, UiEvent::RowMenu, 0));
    core.menus.on_command(MenuEvent::ItemChosen, number_of("打开路径"));
    core.menus.on_command(MenuEvent::ItemChosen, number_of("播放视频"));
    EXPECT_TRUE(desk_.opened().empty());
    std::vector<std::string> texts;
    for (const auto& notice : desk_.notices()) texts.push_back(notice.text + "/" + notice.kind);
    EXPECT_EQ(texts, (std::vector<std::string>{"还没有文件可以打开/失败", "还没有文件可以打开/失败"}));

    // 重新下载 reads the video again: still unknown, it says so; once the service knows it, it is queued.
    core.menus.on_command(MenuEvent::ItemChosen, number_of("重新下载"));
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(desk_.notices().back().text, "解析失败:BV1xx411c7mZ 仍无法读取");
    serve_demo_video(video_, *service_, DemoVideo{.bvid = "BV1xx411c7mZ"},
                     {.picture = "picture", .sound = "sound", .single = "one file"});
    core.menus.on_command(MenuEvent::ItemChosen, number_of("重新下载"));
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(desk_.notices().back().text, "重新添加下载:BV1xx411c7mZ");
    EXPECT_EQ(desk_.notices().back().kind, "完成");
    EXPECT_GT(core.session.counts().waiting, 0);

    // No opener on this desktop: the notice says what is missing.
    desk_.answer_open(false);
    form.set_text("编辑框_emby_url", "http://127.0.0.1:8096/");
    core.actions.click("按钮_访问emby");
    EXPECT_EQ(desk_.notices().back().text, "无法打开网址: 桌面没有可用的浏览器");
}

// When the queue runs dry: the desktop hears how it went, and the media server is asked to scan once.
TEST_F(WindowHandlers, TheEndOfTheQueueIsAnnouncedAndTheMediaServerScans) {
    MediaServerFixture emby(*service_, "key-5");
    emby.accept_refresh();
    form.set_text("编辑框_emby_url", service_->base_url());
    form.set_text("编辑框_emby_api", "key-5");
    auto tick = [this] { core.actions.ui_event("线程时钟", UiEvent::Tick); };
    tick();  // an idle start announces nothing
    EXPECT_TRUE(desk_.notifications().empty());

    ASSERT_TRUE(core.session.queue_video(kBvid, false));
    tick();  // busy
    core.session.run_worker();
    core.session.run_worker();
    ASSERT_TRUE(eventually([&] { return core.session.idle(); }));
    tick();
    ASSERT_EQ(desk_.notifications().size(), 1u);
    EXPECT_EQ(desk_.notifications()[0].text, "下载完成");
    EXPECT_EQ(desk_.notifications()[0].kind, "2个任务完成");
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(emby.refreshes(), 1);
    tick();  // still idle: nothing again
    EXPECT_EQ(desk_.notifications().size(), 1u);

    // Unticked, or without a key, the server is left alone. The files go first: parts found on disk are not
    // downloads to announce.
    form.set_checked("选择框_刷新媒体库", false);
    for (const DownloadTask& task : core.session.tasks()) std::filesystem::remove(task.media_path);
    ASSERT_TRUE(core.session.clear());
    ASSERT_TRUE(core.session.queue_video(kBvid, false));
    tick();
    core.session.run_worker();
    core.session.run_worker();
    ASSERT_TRUE(eventually([&] { return core.session.idle(); }));
    tick();
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(desk_.notifications().size(), 2u);
    EXPECT_EQ(emby.refreshes(), 1);
}

// Only what ended in the run is told: not a video refused while the queue stood still, and a task queued again
// counts at the end of its new run.
TEST_F(WindowHandlers, TheEndOfTheQueueCountsTheTasksOfTheRun) {
    auto tick = [this] { core.actions.ui_event("线程时钟", UiEvent::Tick); };
    auto texts = [this] {
        std::vector<std::string> all;
        for (const auto& notification : desk_.notifications()) all.push_back(notification.kind);
        return all;
    };
    tick();
    ASSERT_FALSE(core.session.queue_video("BV1xx411c7mZ", false));  // unknown: ends at once, the queue never ran
    tick();
    EXPECT_TRUE(texts().empty());

    ASSERT_TRUE(core.session.queue_video(kBvid, false));
    tick();  // busy
    core.session.run_worker();
    core.session.run_worker();
    ASSERT_TRUE(eventually([&] { return core.session.idle(); }));
    tick();
    tick();
    tick();
    EXPECT_EQ(texts(), std::vector<std::string>{"2个任务完成"});

    const std::vector<DownloadTask> tasks = core.session.tasks();
    const auto done = std::find_if(tasks.begin(), tasks.end(), [](const DownloadTask& t) { return is_complete(t.state); });
    ASSERT_NE(done, tasks.end());
    std::filesystem::remove(done->media_path);  // fetched again, not found there
    ASSERT_TRUE(core.session.requeue(done->id));
    tick();  // busy
    core.session.run_worker();
    ASSERT_TRUE(eventually([&] { return core.session.idle(); }));
    tick();
    EXPECT_EQ(texts(), (std::vector<std::string>{"2个任务完成", "1个任务完成"}));
}

TEST_F(WindowHandlers, TheClockTickShowsRunningTransfersInTheTitle) {
    // The first part's file trickles a byte at a time: it runs until the service goes away.
    service_->answer("GET", "/streams/5001-single.mp4",
                     {.body = std::string(100000, 'v'), .content_type = "video/mp4", .chunk_size = 1,
                      .pause = std::chrono::milliseconds(100)});
    ASSERT_TRUE(core.session.queue_video(kBvid, false));
    core.session.run_worker();
    ASSERT_TRUE(eventually([&] { return core.session.counts().running == 1; }));

    EXPECT_TRUE(core.actions.ui_event("线程时钟", UiEvent::Tick));
    EXPECT_EQ(form.text(window_frame), "Velmora - 正在下载:1  剩余任务:1");

    service_.reset();  // the transfer ends short
    ASSERT_TRUE(eventually([&] { return core.session.counts().running == 0; }));
    EXPECT_TRUE(form.cell(download_list, 0, kStateColumn).starts_with("下载失败: "));
    // Nothing runs, whatever the last count said and however the transfer ended.
    core.actions.ui_event("线程时钟", UiEvent::Tick);
    EXPECT_EQ(form.text(window_frame), "Velmora");
    form.set_text(window_frame, "Velmora - 正在下载:2  剩余任务:0");
    core.actions.ui_event("线程时钟", UiEvent::Tick);
    EXPECT_EQ(form.text(window_frame), "Velmora");
}

TEST_F(WindowHandlers, AColourSchemeRecoloursTheListOnlyWhileNothingWaitsOrRuns) {
    apply_scheme_colours(form, core.scheme_text_colour, 1);
    auto choose = [this](int index) {
        form.set_selected("下拉框_皮肤", index);
        core.actions.ui_event("下拉框_皮肤", UiEvent::Selected, index, 1 - index);
    };
    ASSERT_FALSE(core.session.queue_video("BV1xx411c7mZ", false));  // unknown: its row ends at once
    ASSERT_TRUE(core.session.idle());
    ASSERT_TRUE(form.cell(download_list, 0, kStateColumn).starts_with("解析失败: ")) << form.cell(download_list, 0, kStateColumn);
    choose(1);
    EXPECT_EQ(form.row(download_list, 0).colour, scheme_colour(2));
    EXPECT_EQ(form.cell_colour(download_list, 0, kStateColumn), scheme_colour(2));  // 解析失败 has no colour of its own

    ASSERT_TRUE(core.session.queue_video(kBvid, false));  // waits for a worker
    choose(0);
    EXPECT_EQ(core.scheme_text_colour.load(), scheme_colour(1));
    EXPECT_EQ(form.row(download_list, 0).colour, scheme_colour(2));
    EXPECT_EQ(form.row(download_list, 1).colour, scheme_colour(2));
}

TEST_F(WindowHandlers, StepButtonsKeepTheWorkerLimitAndTheSegmentsInBounds) {
    const struct {
        const char* start;
        const char* button;
        const char* after;
    } cases[] = {
        {"5", "按钮_最大线程数加", "6"},  {"5", "按钮_最大线程数减", "4"},  {"9", "按钮_最大线程数加", "10"},
        {"10", "按钮_最大线程数加", "10"}, {"2", "按钮_最大线程数减", "1"}, {"1", "按钮_最大线程数减", "1"},
        {"0", "按钮_最大线程数加", "1"},  {"abc", "按钮_最大线程数加", "1"},
        {"9223372036854775807", "按钮_最大线程数加", "10"},
    };
    for (const auto& c : cases) {
        form.set_text("编辑框_最大线程", c.start);
        EXPECT_TRUE(core.actions.click(c.button));
        EXPECT_EQ(form.text("编辑框_最大线程"), c.after) << c.start << " " << c.button;
        EXPECT_EQ(core.settings.get().max_threads, std::stoi(c.after)) << c.start << " " << c.button;
    }
    // 分段数 beside it steps the same way within 1 to 16.
    const struct {
        const char* start;
        const char* button;
        const char* after;
    } segments[] = {
        {"4", "按钮_分段数加", "5"}, {"15", "按钮_分段数加", "16"}, {"16", "按钮_分段数加", "16"},
        {"4", "按钮_分段数减", "3"}, {"1", "按钮_分段数减", "1"},   {"abc", "按钮_分段数加", "1"},
    };
    for (const auto& c : segments) {
        form.set_text("编辑框_分段数", c.start);
        EXPECT_TRUE(core.actions.click(c.button));
        EXPECT_EQ(form.text("编辑框_分段数"), c.after) << c.start << " " << c.button;
        EXPECT_EQ(core.settings.get().segments, std::stoi(c.after)) << c.start << " " << c.button;
    }
}

}  // namespace
}  // namespace velmora
