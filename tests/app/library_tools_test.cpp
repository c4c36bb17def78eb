// The settings page's library tools as the window drives them: 刷新弹幕 over a chosen folder, 上传头像 to a
// fake media server, 访问emby; each reports through the window title and refuses a second click while it
// runs.
#include "app/library_tools_presenter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "app/controls.h"
#include "app/core.h"
#include "app/window_handlers.h"
#include "foundation/run_detached.h"
#include "service/portraits.h"
#include "support/ass_text.h"
#include "support/fake_desktop.h"
#include "support/demo_catalogue.h"
#include "support/fake_service.h"
#include "support/video_fixture.h"
#include "support/media_server_fixture.h"
#include "support/read_bytes.h"
#include "support/temp_home.h"
#include "support/zlib_deflate.h"

namespace velmora {
namespace {

// Wraps one comment text in a small XML comment document with a single d element, so the same
// shape serves as the old subtitle content and as the fake server's fresh answer, and the checks
// can tell the two apart by the text alone.
std::string comments(const std::string& text) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i><chatid>1</chatid><d "
           "p=\"1.5,1,25,16777215,1600000000,0,a1,1,10\">" +
           text + "</d></i>";
}

// Members are built in declaration order: home_ comes first so library() has a home before
// anything touches it, emby_ needs service_ already built, and form binds to core.form only after
// core exists.
class LibraryTools : public ::testing::Test {
  protected:
    void SetUp() override {
        core.desktop.install(&desk_);
        load_control_defaults(form);
        core.settings_presenter.start();
        install_window_handlers(core);
        // Every host setting points at the one fake service, so the answers each test registers
        // are the only ones the tools get.
        core.settings.update([this](Settings& s) {
            s.hosts.comment = service_.base_url();
            s.hosts.main_site = service_.base_url();
            s.hosts.api = service_.base_url();
            s.hosts.requests_per_second = 0;
        });
    }
    // Waits for the work that clicks start in the background, so none of it is still running when
    // the members it uses are destroyed.
    void TearDown() override { ASSERT_TRUE(wait_until_idle()); }

    // The wait after the click lets every check that follows see the tool's finished result; a
    // fatal failure inside this helper ends only the helper, not the calling test.
    void click(const char* button) {
        ASSERT_TRUE(core.actions.click(button));
        ASSERT_TRUE(wait_until_idle());
    }
    std::string title() const { return form.text(window_frame); }
    // The trailing slash lets callers append a relative path directly, as in library() +
    // "甲/片S1E1.ass".
    std::string library() const { return home_.path() + "/下载/"; }

    TempHome home_;
    FakeDesktop desk_;
    FakeService service_;
    // The fixture is keyed with key-9; the upload test enters that key to be let in, and "wrong"
    // to get HTTP 401.
    MediaServerFixture emby_{service_, "key-9"};
    Core core;
    Form& form = core.form;
};

TEST_F(LibraryTools, RefreshRewritesWithTheChangedFontSizeAndCountsEveryFile) {
    // Taken before the size box changes, so the old files carry the earlier font size and the
    // rewrite shows up as 33.
    const DanmakuSettings before = core.settings.get().danmaku();
    write_bytes(library() + "甲/片S1E1.ass", ass_text(comments("旧的字幕"), "11", "BV1a", before));
    write_bytes(library() + "乙/片S1E1.ass", ass_text(comments("旧的字幕"), "12", "BV1b", before));
    // A file with only a header still counts towards the three refreshed films.
    write_bytes(library() + "丙/片S1E1.ass", "[Script Info]\r\n");
    // The body is raw deflate, so the refresh has to inflate it before it can use the comments.
    service_.answer("GET", "/11.xml", {.body = zlib_raw_deflate(comments("新的字幕"), Z_BEST_COMPRESSION)});
    // 12 never arrives: its subtitle stays, and the title says so.

    form.set_text("编辑框_滚动弹幕大小", "33");
    form.set_text("编辑框_下载路径", library());
    // The chooser hands back the library root, and the refresh walks into its subfolders to find
    // each .ass file.
    desk_.answer_folders({library()});
    click("按钮_刷新弹幕");

    EXPECT_EQ(desk_.folder_titles(), std::vector<std::string>{"将所选择文件夹内的ass弹幕文件进行更新"});
    EXPECT_EQ(desk_.folder_starts(), std::vector<std::string>{library()});
    // Three files counted, and one of them failed: 乙, whose /12.xml was never answered.
    EXPECT_EQ(title(), "Velmora - 共刷新了3部影片弹幕，失败1部");
    const std::string renewed = read_bytes(library() + "甲/片S1E1.ass");
    EXPECT_NE(renewed.find("Style: R2L,黑体,33,"), std::string::npos);
    EXPECT_NE(renewed.find("新的字幕"), std::string::npos) << renewed;
    // The file that failed stays byte for byte as it was.
    EXPECT_EQ(read_bytes(library() + "乙/片S1E1.ass"),
              ass_text(comments("旧的字幕"), "12", "BV1b", before));
    // The busy flag is free again once the refresh ends, so a later click is not refused.
    EXPECT_EQ(core.busy[kBusyRefresh], 0);
}

// The button beside 刷新弹幕 brings an old folder up: each part gets its description, the show's file is
// written anew in today's form with the old one kept beside it.
TEST_F(LibraryTools, RefreshWithNfoWritesTheShowFileAnewAndKeepsTheOldOne) {
    // The fixture serves the demo video's details and page, which give the show file its category
    // and tags.
    VideoFixture fixture(service_);
    const DemoVideo video{.parts = {"开场"}};
    const std::string details = demo_details_answer(video, service_.base_url());
    fixture.serve_details(video.bvid, details);
    fixture.serve_page(video.bvid, details);
    service_.answer("GET", "/5001.xml", {.body = zlib_raw_deflate(comments("新的字幕"), Z_BEST_COMPRESSION)});
    const std::string folder = library() + "知识/教程 二/";
    const std::string old_show = "<movie>\r\n  <id>BV1De411m7Ab</id>\r\n</movie>";
    write_bytes(folder + "tvshow.nfo", old_show);
    write_bytes(folder + "开场S1E1.ass", ass_text(comments("旧的字幕"), "5001", "BV1De411m7Ab", core.settings.get().danmaku()));
    form.set_selected("下拉框_NFO分类", 1);  // 仅分区与视频标签

    // The root is two folder levels above the show, so the NFO refresh has to search down to 知识/教程
    // 二/.
    desk_.answer_folders({library()});
    click("按钮_刷新NFO");

    // The previous show file is kept unchanged under the .bak name, and the new one takes its
    // place.
    EXPECT_EQ(read_bytes(folder + "tvshow.nfo.bak"), old_show);
    const std::string show = read_bytes(folder + "tvshow.nfo");
    EXPECT_NE(show.find("<tvshow>\r\n"), std::string::npos);
    // The clean form: the category is the one genre, the page's own tags the tags.
    EXPECT_NE(show.find("  <genre>知识</genre>\r\n  <tag>动画</tag>\r\n  <tag>测试</tag>\r\n  <actor>"),
              std::string::npos)
        << show;
    EXPECT_NE(read_bytes(folder + "开场S1E1.nfo").find("<episodedetails>"), std::string::npos);
    EXPECT_EQ(title(), "Velmora - 共刷新了1部影片弹幕, 补充了2个NFO和图片文件");
    EXPECT_TRUE(desk_.notices().empty());
}

TEST_F(LibraryTools, RefreshCancelledOrAlreadyRunning) {
    click("按钮_刷新弹幕");  // the chooser answers nothing: cancelled
    // A cancelled choice leaves the title bare and the busy flag free.
    EXPECT_EQ(title(), "Velmora");
    EXPECT_EQ(core.busy[kBusyRefresh], 0);

    // Holding the refresh flag makes the next click meet a refresh that is already running.
    ASSERT_TRUE(core.busy.claim(kBusyRefresh));
    click("按钮_刷新弹幕");
    // Released before the checks, so a failing ASSERT cannot leave the flag held.
    core.busy.release(kBusyRefresh);
    ASSERT_EQ(desk_.notices().size(), 1u);
    EXPECT_EQ(desk_.notices()[0].text, "有刷新任务在进行中...");
    EXPECT_EQ(desk_.notices()[0].kind, "失败");
    // Only the first, cancelled click opened the chooser; the refused click never reached it.
    EXPECT_EQ(desk_.folder_titles().size(), 1u);
}

TEST_F(LibraryTools, UploadReportsItsCountsInTheTitle) {
    // Only 演示者 has a portrait file, so the other two persons fail for lack of one.
    write_bytes(portrait_file("演示者"), "jpeg");
    emby_.serve_persons({{"演示者", "101"}, {"路人甲", "102"}, {"路人乙", "103"}});
    // Only person 101's image is accepted, so at most one upload can succeed.
    emby_.accept_images({"101"});
    form.set_text("编辑框_emby_url", service_.base_url());
    form.set_text("编辑框_emby_api", "key-9");
    click("按钮_上传头像");
    EXPECT_EQ(title(), "Velmora - 上传头像完成，成功：1      失败：2");
    EXPECT_EQ(emby_.uploads().size(), 1u);
    // Each person not uploaded is named with the reason.
    ASSERT_FALSE(desk_.notices().empty());
    EXPECT_EQ(desk_.notices().back().text, "未上传: 路人甲(没有头像文件), 路人乙(没有头像文件)");
    EXPECT_EQ(desk_.notices().back().kind, "失败");

    // A refused upload is a failure too.
    emby_.accept_images({"101"}, 403);
    click("按钮_上传头像");
    EXPECT_EQ(title(), "Velmora - 上传头像完成，成功：0      失败：3");
    EXPECT_EQ(desk_.notices().back().text, "未上传: 演示者(HTTP 403), 路人甲(没有头像文件), 路人乙(没有头像文件)");

    // A wrong key fails at the person list, so the title names that step and its HTTP status
    // instead of counts.
    form.set_text("编辑框_emby_api", "wrong");
    click("按钮_上传头像");
    EXPECT_EQ(title(), "Velmora - 上传头像失败，无法读取emby人物列表: HTTP 401");
    EXPECT_EQ(core.busy[kBusyUpload], 0);
}

TEST_F(LibraryTools, UploadAlreadyRunningAndVisit) {
    // With the upload flag held, the click is refused before any request reaches the service.
    ASSERT_TRUE(core.busy.claim(kBusyUpload));
    click("按钮_上传头像");
    core.busy.release(kBusyUpload);
    ASSERT_EQ(desk_.notices().size(), 1u);
    EXPECT_EQ(desk_.notices()[0].text, "正在上传中...");
    EXPECT_EQ(service_.request_count(), 0u);

    // The visit button opens the address box's text as it stands, trailing slash included.
    form.set_text("编辑框_emby_url", "http://emby.local:8096/");
    click("按钮_访问emby");
    EXPECT_EQ(desk_.opened(), std::vector<std::string>{"http://emby.local:8096/"});
}

}  // namespace
}  // namespace velmora
