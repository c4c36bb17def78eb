// The rows of queued videos: what each row shows of its task, the window's check box and download button.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "app/controls.h"
#include "app/core.h"
#include "app/start_up.h"
#include "foundation/json.h"
#include "foundation/run_detached.h"
#include "support/fake_desktop.h"
#include "support/fake_service.h"
#include "support/temp_home.h"
#include "support/video_fixture.h"

namespace velmora {
namespace {

constexpr const char* kList = "超级列表框_下载列表";
constexpr const char* kBvid = "BV1Ab411c7Xy";

class QueuedRows : public ::testing::Test {
  protected:
    // The program state is prepared before the fake desktop is installed, and the colour is set so
    // every row can be checked for taking it.
    void SetUp() override {
        prepare_program_state(core_);
        core_.desktop.install(&desktop_);
        core_.scheme_text_colour = 0xFFFFFFFFu;
        // Requests go to the fake service, picture and sound stay together unless a test says
        // otherwise, and no cookie is sent.
        core_.settings.update([this](Settings& s) {
            s.hosts = video_.hosts();
            s.split_streams = false;
            s.cookies = "";
        });
    }
    void TearDown() override {
        // Detached work has up to 60 seconds to finish while the fake desktop is still installed;
        // the test fails if it does not.
        EXPECT_TRUE(wait_until_idle(std::chrono::seconds(60)));
        // Detaches the fake before desktop_ is destroyed. core_ is declared last, so it is
        // destroyed before the service and the desktop it uses.
        core_.desktop.install(nullptr);
    }

    Form& form() { return core_.form; }

    TempHome home_;
    FakeDesktop desktop_;
    FakeService service_;
    VideoFixture video_{service_};
    Core core_;
};

// Three parts split into picture and sound give six rows in task order: an even row is a picture,
// an odd row is sound, and the part is row/2, e.g. row 3 is the sound of 第二集.
TEST_F(QueuedRows, SplitGivesPictureThenSoundRowsPerPart) {
    video_.serve_video("view_three_parts.json");
    EXPECT_TRUE(core_.session.queue_video(kBvid, true, 80));

    ASSERT_EQ(form().row_count(kList), 6);
    const std::vector<DownloadTask> tasks = core_.session.tasks();
    ASSERT_EQ(tasks.size(), 6u);
    const char* parts[] = {"第一集", "第二集", "第三集"};
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        const bool picture = row % 2 == 0;
        const int part = row / 2;
        EXPECT_EQ(core_.list_presenter.task_at(row), tasks[static_cast<std::size_t>(row)].id);
        EXPECT_EQ(form().cell(kList, row, 0), "");  // the record shows once a worker wrote it
        // Column 1 numbers the rows from 0.
        EXPECT_EQ(form().cell(kList, row, 1), std::to_string(row));
        EXPECT_EQ(form().cell(kList, row, 2), std::string(picture ? "视频:" : "音频:") + "测试标题 二零二零");
        EXPECT_EQ(form().cell(kList, row, 3), parts[part]);
        EXPECT_EQ(form().cell(kList, row, 4), "高清 1080P H.264");  // the chosen stream
        EXPECT_EQ(form().cell(kList, row, 9), "");
        EXPECT_EQ(form().row(kList, row).colour, 0xFFFFFFFFu);
    }
    // The list is scrolled to the last of the six rows.
    EXPECT_EQ(form().visible_row(kList), 5);
}

TEST_F(QueuedRows, WithoutSplitOneRowPerPart) {
    video_.serve_video("view_three_parts.json");
    EXPECT_TRUE(core_.session.queue_video(kBvid));
    ASSERT_EQ(form().row_count(kList), 3);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(form().cell(kList, row, 2), "测试标题 二零二零");
}

// The window's check box is the setting that decides picture and sound apart.
TEST_F(QueuedRows, TheCheckBoxSplitsTheStreams) {
    // With the setting off, the first queueing gives one row. Ticking the box then makes the
    // second give a picture row and a sound row, three in all.
    video_.serve_video("view_one_part.json");
    core_.settings.update([](Settings& s) {
        s.split_streams = false;
        s.cookies = "SESSDATA=x";
    });
    EXPECT_TRUE(core_.session.queue_video("BV1Cd411e7Fg"));
    ASSERT_EQ(form().row_count(kList), 1);
    form().set_checked("选择框_默认下载最高画质", true);
    EXPECT_TRUE(core_.session.queue_video("BV1Cd411e7Fg"));
    EXPECT_EQ(form().row_count(kList), 3);
}

// The readable video is queued first, so the failed one takes row 1, with its identifier as title
// and a 解析失败 state.
TEST_F(QueuedRows, UnreadableVideoGivesOneFailedRow) {
    video_.serve_video("view_one_part.json");
    video_.serve_details(kBvid, video_.file("view_blocked.json"));
    EXPECT_TRUE(core_.session.queue_video("BV1Cd411e7Fg"));  // rows already in the list keep their place
    EXPECT_FALSE(core_.session.queue_video(kBvid, true, 80));
    ASSERT_EQ(form().row_count(kList), 2);
    EXPECT_EQ(form().cell(kList, 1, 1), "1");
    EXPECT_EQ(form().cell(kList, 1, 2), kBvid);
    EXPECT_TRUE(form().cell(kList, 1, 9).starts_with("解析失败: ")) << form().cell(kList, 1, 9);
    const DownloadTask failed = *core_.session.task(core_.list_presenter.task_at(1));
    EXPECT_EQ(failed.state, TaskState::LookupFailed);
    EXPECT_EQ(failed.bvid, kBvid);
    // The failed lookup adds no waiting task.
    EXPECT_EQ(core_.session.counts().waiting, 1);  // the readable one's
}

TEST_F(QueuedRows, DownloadButtonQueuesTheShownVideo) {
    video_.serve_video("view_one_part.json");
    // The combo is left with one 1080 entry, so the sound task's chosen stream can be checked
    // below.
    form().clear_combo_items("下拉框_默认下载源");
    form().add_combo_item("下拉框_默认下载源", {"高清 1080P H.265", 1080, 0});
    form().set_selected("下拉框_默认下载源", 0);
    // The fake knows no video by the lower-case identifier: unreadable, and the user is told all the same.
    form().set_text("编辑框_解析链接", "https://www.bilibili.com/video/bv1Cd411e7Fg?p=1");
    // A lower-case identifier is not known to the fake: one failed row, nothing waiting, and one
    // 失败 notice naming it.
    ASSERT_TRUE(core_.actions.click("按钮_下载4K"));
    ASSERT_TRUE(wait_until_idle(std::chrono::seconds(60)));
    ASSERT_EQ(form().row_count(kList), 1);
    EXPECT_EQ(form().cell(kList, 0, 2), "bv1Cd411e7Fg");
    EXPECT_TRUE(form().cell(kList, 0, 9).starts_with("解析失败: ")) << form().cell(kList, 0, 9);
    EXPECT_EQ(core_.session.counts().waiting, 0);
    ASSERT_EQ(desktop_.notices().size(), 1u);
    EXPECT_EQ(desktop_.notices()[0].text, "添加下载失败:bv1Cd411e7Fg 无法读取");
    EXPECT_EQ(desktop_.notices()[0].kind, "失败");

    // The list is cleared so the correct identifier starts again from row 0.
    ASSERT_TRUE(core_.session.clear());
    form().set_text("编辑框_解析链接", "https://www.bilibili.com/video/BV1Cd411e7Fg?p=1");
    ASSERT_TRUE(core_.actions.click("按钮_下载4K"));
    ASSERT_TRUE(wait_until_idle(std::chrono::seconds(60)));
    ASSERT_EQ(form().row_count(kList), 2);  // picture and sound apart, with the chosen stream
    const std::vector<DownloadTask> tasks = core_.session.tasks();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[1].kind, TaskKind::Sound);
    EXPECT_EQ(tasks[1].chosen_stream, std::optional<std::int64_t>(1080));
    Json sound;
    // The sound task's record is parsed as JSON to read the custom-source field.
    ASSERT_TRUE(sound.parse(task_record(tasks[1])));
    EXPECT_EQ(sound.get_text("自定义源"), "自定义源");
    auto notices = desktop_.notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].text, "添加下载:BV1Cd411e7Fg");
    EXPECT_EQ(notices[1].kind, "完成");

    // Text without an identifier adds neither a row nor a notice.
    form().set_text("编辑框_解析链接", "no identifier here");
    core_.actions.click("按钮_下载4K");
    ASSERT_TRUE(wait_until_idle(std::chrono::seconds(60)));
    EXPECT_EQ(desktop_.notices().size(), 2u);
    EXPECT_EQ(form().row_count(kList), 2);
}

// Two producers at once: every row shows its own task, and a sound row directly follows its picture row.
TEST_F(QueuedRows, ConcurrentQueueingKeepsRowsAndTasksTogether) {
    // Both videos are served before the two threads queue them at once.
    video_.serve_video("view_three_parts.json");
    video_.serve_video("view_one_part.json");
    std::thread first([this] { core_.session.queue_video(kBvid, true); });
    std::thread second([this] { core_.session.queue_video("BV1Cd411e7Fg", true); });
    first.join();
    second.join();

    // Three parts and one part, each split, give 3×2 + 1×2 = 8 rows.
    ASSERT_EQ(form().row_count(kList), 8);
    std::set<TaskId> seen;
    for (int row = 0; row < 8; ++row) {
        SCOPED_TRACE(row);
        const TaskId id = core_.list_presenter.task_at(row);
        // A repeated id would mean two rows show the same task.
        ASSERT_TRUE(seen.insert(id).second);
        const DownloadTask task = *core_.session.task(id);
        EXPECT_EQ(form().cell(kList, row, 3), task.part);
        const std::string prefix = task.kind == TaskKind::Picture ? "视频:" : "音频:";
        EXPECT_EQ(form().cell(kList, row, 2).rfind(prefix, 0), 0u) << form().cell(kList, row, 2);
        if (task.kind == TaskKind::Sound) {
            // row - 1 is valid because a sound row always follows its picture row, so it is never
            // row 0.
            EXPECT_EQ(core_.list_presenter.task_at(row - 1), task.partner);
            EXPECT_EQ(form().cell(kList, row - 1, 3), task.part);
        }
    }
    EXPECT_EQ(seen.size(), 8u);
}

}  // namespace
}  // namespace velmora
