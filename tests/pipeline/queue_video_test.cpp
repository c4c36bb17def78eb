#include "pipeline/queue_video.h"

#include <gtest/gtest.h>

#include <thread>

#include "foundation/json.h"
#include "foundation/window_state.h"
#include "net/service_hosts.h"
#include "pipeline/task_queue.h"
#include "support/fake_desktop.h"
#include "support/fake_service.h"
#include "support/temp_home.h"
#include "support/video_fixture.h"

namespace velmora {
namespace {

constexpr const char* kList = "超级列表框_下载列表";
constexpr const char* kBvid = "BV1Ab411c7Xy";

class QueueVideo : public ::testing::Test {
  protected:
    void SetUp() override {
        install_desktop(&desktop_);
        set_service_hosts(video_.hosts());
        form().delete_all_rows(kList);
        while (task_queue().pop()) {
        }
        form().set_checked("选择框_默认下载最高画质", false);
        form().set_text("编辑框_cookies", "");
        scheme_text_colour() = 0xFFFFFFFFu;
    }
    void TearDown() override {
        install_desktop(nullptr);
        set_service_hosts(ServiceHosts{});
        form().delete_all_rows(kList);
        while (task_queue().pop()) {
        }
        scheme_text_colour() = 0;
    }

    std::vector<Json> drain() {
        std::vector<Json> tasks;
        while (auto text = task_queue().pop()) {
            Json task;
            EXPECT_TRUE(task.parse(*text)) << *text;
            tasks.push_back(task);
        }
        return tasks;
    }

    TempHome home_;
    FakeDesktop desktop_;
    FakeService service_;
    VideoFixture video_{service_};
};

TEST_F(QueueVideo, SplitGivesPictureThenSoundRowsPerPart) {
    video_.serve_video("view_three_parts.json");
    EXPECT_FALSE(queue_video(kBvid, true, true));

    ASSERT_EQ(form().row_count(kList), 6);
    const std::vector<Json> tasks = drain();
    ASSERT_EQ(tasks.size(), 6u);
    const char* parts[] = {"第一集", "第二集", "第三集"};
    const char* cids[] = {"1001", "1002", "1003"};
    for (int row = 0; row < 6; ++row) {
        const bool picture = row % 2 == 0;
        const int part = row / 2;
        const Json& task = tasks[static_cast<std::size_t>(row)];
        EXPECT_EQ(task.get_text("任务id"), std::to_string(row));
        EXPECT_EQ(task.get_text("分集序号"), std::to_string(part + 1));
        EXPECT_EQ(task.get_text("音视状态"), picture ? "视频" : "音频");
        EXPECT_EQ(task.get_text("音视分离"), "真");
        EXPECT_EQ(task.get_text("自定义源"), "自定义源");
        EXPECT_EQ(task.get_text("cid序号"), cids[part]);
        EXPECT_EQ(task.get_text("视频part"), parts[part]);
        EXPECT_EQ(task.get_text("data.bvid"), kBvid);  // the whole video document travels with the task
        EXPECT_EQ(task.count("data.pages"), 3u);
        EXPECT_EQ(task.serialize_at("视频路径"), "");  // the worker adds it

        EXPECT_EQ(form().cell(kList, row, 0), "");
        EXPECT_EQ(form().cell(kList, row, 1), std::to_string(row));
        EXPECT_EQ(form().cell(kList, row, 2), std::string(picture ? "视频:" : "音频:") + "测试标题 二零二零");
        EXPECT_EQ(form().cell(kList, row, 3), parts[part]);
        EXPECT_EQ(form().cell(kList, row, 4), "1080");
        EXPECT_EQ(form().cell(kList, row, 9), "");
        EXPECT_EQ(form().row(kList, row).colour, 0xFFFFFFFFu);
    }
    EXPECT_EQ(form().visible_row(kList), 5);
    EXPECT_EQ(service_.request_count(), 1u);  // the page alone
}

TEST_F(QueueVideo, WithoutSplitOneRowPerPart) {
    video_.serve_video("view_three_parts.json");
    EXPECT_FALSE(queue_video(kBvid));

    ASSERT_EQ(form().row_count(kList), 3);
    const std::vector<Json> tasks = drain();
    ASSERT_EQ(tasks.size(), 3u);
    for (int row = 0; row < 3; ++row) {
        const Json& task = tasks[static_cast<std::size_t>(row)];
        EXPECT_EQ(task.get_text("任务id"), std::to_string(row));
        EXPECT_EQ(task.get_text("分集序号"), std::to_string(row + 1));
        EXPECT_EQ(task.get_text("音视分离"), "假");
        EXPECT_EQ(task.get_text("音视状态"), "视频");
        EXPECT_EQ(task.serialize_at("自定义源"), "");
        EXPECT_EQ(form().cell(kList, row, 2), "测试标题 二零二零");
    }
}

// Without split given, the settings decide: the highest quality is asked for and a session exists.
TEST_F(QueueVideo, SplitFollowsTheSettingsWhenNotGiven) {
    video_.serve_video("view_one_part.json");
    struct Case {
        bool highest;
        const char* cookies;
        std::optional<bool> split;
        int rows;
    };
    const Case cases[] = {
        {true, "SESSDATA=x", std::nullopt, 2},
        {true, "", std::nullopt, 1},
        {false, "SESSDATA=x", std::nullopt, 1},
        {true, "SESSDATA=x", false, 2},  // false counts as not given
        {false, "", true, 2},
    };
    for (const Case& c : cases) {
        form().delete_all_rows(kList);
        form().set_checked("选择框_默认下载最高画质", c.highest);
        form().set_text("编辑框_cookies", c.cookies);
        EXPECT_FALSE(queue_video("BV1Cd411e7Fg", c.split));
        EXPECT_EQ(form().row_count(kList), c.rows) << c.highest << " " << c.cookies;
        EXPECT_EQ(drain().size(), static_cast<std::size_t>(c.rows));
    }
}

TEST_F(QueueVideo, PageOfAnotherVideoFallsBackToTheDetailsAnswer) {
    const std::string details = video_.file("view_three_parts.json");
    video_.serve_page(kBvid, details, {.state_lines = 1, .state_bvid = "BV1Cd411e7Fg"});
    video_.serve_details(kBvid, details);
    EXPECT_FALSE(queue_video(kBvid, true));
    EXPECT_EQ(form().row_count(kList), 6);
    const std::vector<Json> tasks = drain();
    ASSERT_EQ(tasks.size(), 6u);
    EXPECT_EQ(tasks[0].get_text("data.bvid"), kBvid);
    EXPECT_EQ(tasks[0].serialize_at("code"), "0");  // the details answer is the base document
}

TEST_F(QueueVideo, UnreadableVideoGivesOneFailedRow) {
    video_.serve_details(kBvid, video_.file("view_blocked.json"));
    form().add_row(kList);  // rows already in the list keep their place
    EXPECT_TRUE(queue_video(kBvid, true, true));
    ASSERT_EQ(form().row_count(kList), 2);
    EXPECT_EQ(form().cell(kList, 1, 1), "1");
    EXPECT_EQ(form().cell(kList, 1, 2), kBvid);
    EXPECT_EQ(form().cell(kList, 1, 9), "解析失败");
    EXPECT_EQ(task_queue().count(), 0u);
}

TEST_F(QueueVideo, DownloadButtonQueuesTheShownVideo) {
    video_.serve_video("view_one_part.json");
    form().set_text("编辑框_解析链接", "https://www.bilibili.com/video/bv1Cd411e7Fg?p=1");
    on_download_clicked();  // the fake knows no video by the lower-case identifier: unreadable
    ASSERT_EQ(form().row_count(kList), 1);
    EXPECT_EQ(form().cell(kList, 0, 2), "bv1Cd411e7Fg");
    EXPECT_EQ(form().cell(kList, 0, 9), "解析失败");
    EXPECT_EQ(task_queue().count(), 0u);
    ASSERT_EQ(desktop_.notices().size(), 1u);
    EXPECT_EQ(desktop_.notices()[0].text, "添加下载:bv1Cd411e7Fg");  // told all the same

    form().delete_all_rows(kList);
    form().set_text("编辑框_解析链接", "https://www.bilibili.com/video/BV1Cd411e7Fg?p=1");
    on_download_clicked();
    ASSERT_EQ(form().row_count(kList), 2);  // picture and sound apart, with the chosen stream
    const std::vector<Json> tasks = drain();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[1].get_text("音视状态"), "音频");
    EXPECT_EQ(tasks[1].get_text("自定义源"), "自定义源");
    const auto notices = desktop_.notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].text, "添加下载:BV1Cd411e7Fg");
    EXPECT_EQ(notices[1].kind, "完成");

    form().set_text("编辑框_解析链接", "no identifier here");
    on_download_clicked();
    EXPECT_EQ(desktop_.notices().size(), 2u);
    EXPECT_EQ(form().row_count(kList), 2);
}

// Two producers at once: every task's 任务id still names its own row.
TEST_F(QueueVideo, ConcurrentQueueingKeepsRowsAndTasksTogether) {
    video_.serve_video("view_three_parts.json");
    video_.serve_video("view_one_part.json");
    std::thread first([] { queue_video(kBvid, true); });
    std::thread second([] { queue_video("BV1Cd411e7Fg", true); });
    first.join();
    second.join();

    ASSERT_EQ(form().row_count(kList), 8);
    const std::vector<Json> tasks = drain();
    ASSERT_EQ(tasks.size(), 8u);
    std::vector<bool> seen(8, false);
    for (const Json& task : tasks) {
        const int row = std::stoi(task.get_text("任务id"));
        ASSERT_GE(row, 0);
        ASSERT_LT(row, 8);
        EXPECT_FALSE(seen[static_cast<std::size_t>(row)]);
        seen[static_cast<std::size_t>(row)] = true;
        EXPECT_EQ(form().cell(kList, row, 3), task.get_text("视频part"));
        const std::string prefix = task.get_text("音视状态") == "视频" ? "视频:" : "音频:";
        EXPECT_EQ(form().cell(kList, row, 2).rfind(prefix, 0), 0u) << form().cell(kList, row, 2);
        // A sound row directly follows its picture row.
        if (prefix == "音频:") {
            EXPECT_EQ(form().cell(kList, row - 1, 3), task.get_text("视频part"));
        }
    }
}

}  // namespace
}  // namespace velmora
