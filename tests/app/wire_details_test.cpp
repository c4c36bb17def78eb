/*
 * Drives the details page through the window's own event path, against a fake service serving a
 * three-part video. A lookup click fills in the part count. A second click while busy flag 2 is
 * set must send no request. Choosing a part asks for stream lists. The 4K button adds rows and
 * tasks and posts a desktop notice. The list, task queue, handlers, hosts and desktop are global,
 * so the test clears them before and after.
 */
#include "app/wire_details.h"

#include <gtest/gtest.h>

#include "app/actions.h"
#include "foundation/run_detached.h"
#include "foundation/window_state.h"
#include "net/service_hosts.h"
#include "pipeline/task_queue.h"
#include "support/fake_desktop.h"
#include "support/fake_service.h"
#include "support/temp_home.h"
#include "support/video_fixture.h"

namespace velmora {
namespace {

// The details page as the window drives it: the lookup button, the part choice and the download button.
TEST(DetailsActions, ButtonsAndPartChoiceReachTheirActions) {
    TempHome home;
    FakeDesktop desktop;
    install_desktop(&desktop);
    FakeService service;
    VideoFixture video(service);
    set_service_hosts(video.hosts());
    video.serve_video("view_three_parts.json");
    form().delete_all_rows("超级列表框_下载列表");
    // Draining the queue until pop yields nothing leaves no earlier tasks to inflate the count of
    // 6 checked after the 4K click.
    while (task_queue().pop()) {
    }
    register_details_actions();

    form().set_text("编辑框_解析链接", "https://www.bilibili.com/video/BV1Ab411c7Xy");
    ASSERT_TRUE(on_click("按钮_解析链接"));
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(form().text("编辑框_视频数"), "3");
    EXPECT_EQ(busy_flags()[2], 0);

    // Comparing the service's request count before and after shows that the click sent nothing.
    busy_flags()[2] = 1;  // a lookup still running: the click is ignored
    const std::size_t before = service.request_count();
    on_click("按钮_解析链接");
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(service.request_count(), before);
    busy_flags()[2] = 0;

    form().set_selected("下拉框_视频part", 1);
    ASSERT_TRUE(ui_event("下拉框_视频part", UiEvent::Selected, 1));
    // Picking index 1 is expected to ask for both parts' streams, cids 1001 and 1002 in that
    // order.
    EXPECT_EQ(video.asked_stream_cids(), (std::vector<std::string>{"1001", "1002"}));

    ASSERT_TRUE(on_click("按钮_下载4K"));
    EXPECT_EQ(form().row_count("超级列表框_下载列表"), 6);
    EXPECT_EQ(task_queue().count(), 6u);
    ASSERT_FALSE(desktop.notices().empty());
    EXPECT_EQ(desktop.notices().back().text, "添加下载:BV1Ab411c7Xy");

    form().delete_all_rows("超级列表框_下载列表");
    while (task_queue().pop()) {
    }
    // Empty handlers unhook what register_details_actions installed, so later tests see no details
    // wiring.
    for (const char* control : {"按钮_解析链接", "按钮_下载4K"}) set_ui_handler(control, UiEvent::Click, {});
    set_ui_handler("下拉框_视频part", UiEvent::Selected, {});
    set_service_hosts(ServiceHosts{});
    install_desktop(nullptr);
}

}  // namespace
}  // namespace velmora
