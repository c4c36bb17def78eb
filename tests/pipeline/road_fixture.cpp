#include "road_fixture.h"

#include <filesystem>
#include <thread>

#include "foundation/run_detached.h"
#include "foundation/text.h"
#include "foundation/window_state.h"
#include "net/service_hosts.h"
#include "pipeline/download_list.h"
#include "pipeline/merge.h"
#include "pipeline/progress.h"
#include "pipeline/queue_video.h"
#include "pipeline/run_task.h"
#include "pipeline/scheduler.h"
#include "pipeline/task_queue.h"
#include "pipeline/tool_paths.h"
#include "test_media.h"

namespace velmora {

const DemoMedia& demo_media() {
    static const DemoMedia media = [] {
        const TestMedia& parts = test_media();
        if (parts.picture.empty()) return DemoMedia{};
        const std::string single =
            std::filesystem::path(parts.picture).parent_path().string() + "/single.mp4";
        if (!merge_files(parts.picture, parts.sound, single)) return DemoMedia{};
        return DemoMedia{read_bytes(parts.picture), read_bytes(parts.sound), read_bytes(single)};
    }();
    return media;
}

void RoadTest::SetUp() {
    ASSERT_TRUE(wait_until_idle(std::chrono::seconds(60)));
    while (task_queue().pop()) {
    }
    install_desktop(&desktop_);
    set_service_hosts(fixture_.hosts());
    set_tool_paths({});
    running_transfers() = 0;
    scheme_text_colour() = 0xFFFFFFFF;
    busy_flags()[2] = 0;

    Form& f = form();
    f.delete_all_rows(kDownloadList);
    f.set_text("编辑框_cookies", "SESSDATA=road-test");
    f.set_text("编辑框_最大线程", "2");
    f.set_text("编辑框_下载路径", "");
    f.set_checked("选择框_按类型分组", true);
    f.set_checked("选择框_按演员分组", false);
    f.set_checked("选择框_默认下载最高画质", false);
    f.set_checked("选择框_监控剪辑版", false);
    f.clear_combo_items("下拉框_默认编码");
    f.add_combo_item("下拉框_默认编码", {"H.264", 0, 0});
    f.add_combo_item("下拉框_默认编码", {"H.265", 0, 0});
    f.set_selected("下拉框_默认编码", 0);
    // As the details lookup leaves it for the demo streams: 1080P H.264 chosen.
    f.clear_combo_items("下拉框_默认下载源");
    f.add_combo_item("下拉框_默认下载源", {"高清 1080P H.264", 80, 0});
    f.add_combo_item("下拉框_默认下载源", {"高清 1080P H.265", 1080, 0});
    f.set_selected("下拉框_默认下载源", 0);
    set_window_title("");

    ASSERT_FALSE(demo_media().picture.empty()) << "ffmpeg could not make the test media";
}

void RoadTest::TearDown() {
    EXPECT_TRUE(wait_until_idle(std::chrono::seconds(60)));
    while (task_queue().pop()) {
    }
    install_desktop(nullptr);
    set_service_hosts({});
}

std::string RoadTest::serve_video(const DemoVideo& video) {
    return serve_demo_video(fixture_, service_, video, demo_media());
}

void RoadTest::queue_demo(const DemoVideo& video) {
    serve_video(video);
    ASSERT_FALSE(queue_video(video.bvid, true, true));
}

bool RoadTest::tick_until(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        on_scheduler_tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

void RoadTest::run_queued_tasks() {
    while (task_queue().count() > 0) run_task();
    ASSERT_TRUE(wait_until_idle(std::chrono::seconds(60)));
}

std::string RoadTest::state(int row) {
    return form().cell(kDownloadList, row, kStateColumn);
}
std::string RoadTest::record(int row) {
    return form().cell(kDownloadList, row, kRecordColumn);
}

std::string RoadTest::video_folder(const DemoVideo& video) const {
    return home_.path() + "/下载/" + video.category + "/" + sanitize_name(video.title, 1);
}

}  // namespace velmora
