// The details page as the window drives it: a lookup of the link box fills it, a part choice lists that part's
// streams, 视频下载 queues the video. Lookups run against the fake service over loopback.
#include "app/details_presenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/controls.h"
#include "app/core.h"
#include "app/window_handlers.h"
#include "foundation/json.h"
#include "foundation/run_detached.h"
#include "support/fake_desktop.h"
#include "support/fake_service.h"
#include "support/refused_port.h"
#include "support/temp_home.h"
#include "support/video_fixture.h"

namespace velmora {
namespace {

constexpr const char* kBvid = "BV1Ab411c7Xy";
constexpr const char* kParts = "下拉框_视频part";
constexpr const char* kSources = "下拉框_默认下载源";

// Wires a Core to a recording desktop and to the fake service. Defaults are loaded, the text
// colour is fixed so item colours can be compared, the settings hosts point at the fixture, and
// the window handlers are installed so clicks and events reach the presenters.
class DetailsPage : public ::testing::Test {
  protected:
    void SetUp() override {
        core.desktop.install(&desktop_);
        load_control_defaults(form);
        // A known colour lets tests check that combo items are painted with the scheme's text
        // colour.
        core.scheme_text_colour = 0xFE000000u;
        core.settings_presenter.start();
        // With the hosts pointed at the fixture, every request goes to the fake service over
        // loopback.
        core.settings.update([this](Settings& s) { s.hosts = video_.hosts(); });
        install_window_handlers(core);
    }
    // Clicks and events run their work detached; waiting here keeps it from still running while
    // the members are destroyed.
    void TearDown() override { ASSERT_TRUE(wait_until_idle()); }

    // The lookup as the button starts it, on this thread.
    void look_up(const std::string& link) {
        form.set_text("编辑框_解析链接", link);
        // The busy slot is claimed as the click would claim it; look_up releases it when done,
        // which the next check confirms.
        ASSERT_TRUE(core.busy.claim(kBusyLookup));
        core.details_presenter.look_up();
        EXPECT_EQ(core.busy[kBusyLookup], 0);
    }
    // Compares path() rather than target, so the query string is ignored; each matching recorded
    // request adds 1 through the bool.
    std::size_t requests_to(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& request : service_.requests()) n += request.path() == path;
        return n;
    }

    // Members are destroyed in reverse order, so the service goes before the core and the
    // temporary home goes last.
    TempHome home_;
    FakeDesktop desktop_;
    Core core;  // before the service: a transfer still running ends when the service goes
    Form& form = core.form;
    FakeService service_;
    VideoFixture video_{service_};
};

// A lookup fills the page, the details, the first part's streams and both pictures. No notice
// appears and the window is not shown because auto pop-up is off.
TEST_F(DetailsPage, ALookupFillsTheWholePage) {
    video_.serve_video("view_three_parts.json");
    look_up("https://www.bilibili.com/video/BV1Ab411c7Xy/?spm_id_from=333.1007&vd_source=x");

    EXPECT_EQ(form.text("编辑框_视频标题"), "测试\\\"标题\\\" 2020");  // the escaped quote shows as \"
    const std::pair<const char*, const char*> texts[] = {
        {"编辑框_视频分区", "动画"},
        {"编辑框_视频数", "3"},
        {"编辑框_AID", "170001"},
        {"编辑框_CID", "1001"},
        {"编辑框_UP名", "上传者/合作者甲/合作者乙"},
        {"编辑框_UPID", "123/456/789"},
        {"编辑框_发布时间", "2020-09-13 20:26:40"},
        {"编辑框_视频时长", "1小时2分5秒"},
        {"编辑框_视频描述", "第一行\r\n第二行"},
        {"标签_点赞数", "11"},
        {"标签_投币数", "22"},
        {"标签_收藏数", "33"},
        {"标签_分享数", "44"},
        {"标签_评论数", "55"},
        {"标签_弹幕数", "66"},
    };
    for (const auto& [control, value] : texts) EXPECT_EQ(form.text(control), value) << control;

    ASSERT_EQ(form.combo_count(kParts), 3);
    EXPECT_EQ(form.combo_item(kParts, 0).title, "第一集");
    EXPECT_EQ(form.combo_item(kParts, 2).title, "第三集");
    EXPECT_EQ(form.combo_item(kParts, 1).colour, 0xFE000000u);
    EXPECT_EQ(form.selected(kParts), 0);
    ASSERT_EQ(form.combo_count(kSources), 4);  // the first part's streams
    EXPECT_EQ(form.combo_item(kSources, 1).title, "高清 1080P H.265");
    EXPECT_EQ(form.combo_item(kSources, 1).data, 1080);
    EXPECT_EQ(form.combo_item(kSources, 0).colour, 0xFE000000u);
    EXPECT_EQ(form.selected(kSources), 0);
    // Only the first part's streams are asked for; the other parts wait for a part choice.
    EXPECT_EQ(video_.asked_stream_cids(), std::vector<std::string>{"1001"});

    EXPECT_EQ(form.picture("图片框_视频封面"), video_.cover_bytes());
    EXPECT_EQ(form.picture("图片框_up头像"), video_.portrait_bytes());

    // The presenter keeps the raw answer as text, so the video a later download uses is the one
    // the page shows.
    Json kept;
    ASSERT_TRUE(kept.parse(core.details_presenter.current_video_text()));
    EXPECT_EQ(kept.get_text("data.bvid"), kBvid);
    EXPECT_TRUE(desktop_.notices().empty());
    EXPECT_EQ(desktop_.shows(), 0);
    // Without auto pop-up, main_tabs stays on page 0.
    EXPECT_EQ(form.tab_page(main_tabs), 0);
}

// The page then shows no video (a download would not get the one before) and the notice says why.
TEST_F(DetailsPage, RefusedOrFailedLookupClearsThePageAndSaysWhy) {
    struct Case {
        const char* name;
        std::string link;
        std::string answer;
        std::string notice;
    };
    // Cases: a refusal code, a code 0 answer whose data the page cannot read, another non-zero
    // code, a body that is not JSON, and a link without a full identifier, which stops before any
    // request. Each case maps to the notice it should raise.
    const Case cases[] = {
        {"refused", kBvid, R"({"code":-412,"message":"请求被拦截","ttl":1,"data":null})",
         "解析失败: 服务答复 -412 请求被拦截"},
        {"refused with code 0", kBvid, R"({"code":0,"message":"请求被拦截","data":{"title":"x"}})",
         "解析失败: 视频信息无法识别"},
        {"code other than 0", kBvid, R"({"code":-404,"message":"啥都木有","ttl":1})", "解析失败: 服务答复 -404 啥都木有"},
        {"not an answer", kBvid, "<html>502</html>", "解析失败: 服务的答复无法识别"},
        {"no identifier", "https://www.bilibili.com/video/BV1short", "", "解析失败: 链接中没有BV号"},
    };
    for (const Case& c : cases) {
        // Each case starts with cleared requests and with stale title, part and like count, so the
        // checks show that the failed lookup cleared them.
        service_.clear_requests();
        video_.serve_details(kBvid, c.answer);
        form.set_text("编辑框_视频标题", "旧标题");
        form.add_combo_item(kParts, {"旧", 0, 0});
        form.set_text("标签_点赞数", "12");
        const std::size_t notices = desktop_.notices().size();

        look_up(c.link);
        ASSERT_EQ(desktop_.notices().size(), notices + 1) << c.name;
        EXPECT_EQ(desktop_.notices().back().text, c.notice);
        EXPECT_EQ(desktop_.notices().back().kind, "失败");
        EXPECT_EQ(form.text("编辑框_视频标题"), "") << c.name;
        EXPECT_EQ(form.text("标签_点赞数"), "") << c.name;
        EXPECT_EQ(form.combo_count(kParts), 0) << c.name;
        // A failed lookup never goes on to ask for a stream list.
        EXPECT_EQ(requests_to("/x/player/playurl"), 0u) << c.name;
    }
    EXPECT_EQ(service_.request_count(), 0u);  // the link without an identifier asked nothing
}

// A lookup that got no answer, or a gateway's page instead of one, says what the request ran into.
TEST_F(DetailsPage, ALookupWithoutAnAnswerSaysWhatTheRequestRanInto) {
    // RefusedPort gives a base URL with nothing listening, so the API request fails to connect.
    const RefusedPort refused;
    struct Case {
        const char* name;
        FakeService::Answer answer;
        bool api_refused;
        std::string notice;
    };
    const Case cases[] = {
        {"connection closed mid-answer", {.body = video_.file("view_three_parts.json"), .cut_after = 20}, false,
         "解析失败: 连接中断"},
        {"gateway page", {.status = 412, .body = "<html>blocked</html>", .content_type = "text/html"}, false,
         "解析失败: HTTP 412"},
        {"connection refused", {}, true, "解析失败: 无法连接"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_.answer("GET", "/x/web-interface/view", c.answer);
        // The hosts are reset in every case, so only the refused case points the API host at the
        // closed port.
        core.settings.update([&](Settings& s) {
            s.hosts = video_.hosts();
            if (c.api_refused) s.hosts.api = refused.base_url();
        });
        const std::size_t notices = desktop_.notices().size();
        look_up(kBvid);
        ASSERT_EQ(desktop_.notices().size(), notices + 1);
        EXPECT_EQ(desktop_.notices().back().text, c.notice);
        EXPECT_EQ(desktop_.notices().back().kind, "失败");
        EXPECT_EQ(form.text("编辑框_视频标题"), "");
    }
}

// The first identifier in the text is taken with its letter case as written, and the second is
// never requested. The view answer is still used for the page.
TEST_F(DetailsPage, TheFirstIdentifierOfTheLinkIsUsedAsWritten) {
    const std::string details = video_.file("view_three_parts.json");
    video_.serve_page("bv1ab411c7xy", details);  // the state names BV1Ab411c7Xy: not this identifier
    video_.serve_details("bv1ab411c7xy", details);
    video_.serve_stream_lists();

    look_up("看这个 bv1ab411c7xy 和 BV1Cd411e7Fg");
    EXPECT_EQ(requests_to("/video/bv1ab411c7xy"), 1u);
    EXPECT_EQ(requests_to("/video/BV1Cd411e7Fg"), 0u);
    EXPECT_EQ(requests_to("/x/web-interface/view"), 1u);
    EXPECT_EQ(form.text("编辑框_视频分区"), "动画");
    EXPECT_TRUE(desktop_.notices().empty());
}

// The page and the streams are served but no pictures, so boxes holding "old" are cleared rather
// than kept, while the other fields still fill.
TEST_F(DetailsPage, MissingPicturesClearThePictureBoxes) {
    const std::string details = video_.file("view_three_parts.json");
    video_.serve_page(kBvid, details);
    video_.serve_stream_lists();
    form.set_picture("图片框_视频封面", "old");
    form.set_picture("图片框_up头像", "old");
    look_up(kBvid);
    EXPECT_EQ(form.picture("图片框_视频封面"), "");
    EXPECT_EQ(form.picture("图片框_up头像"), "");
    EXPECT_EQ(form.text("编辑框_视频数"), "3");
}

// With 选择框_自动弹出窗 checked, a successful lookup switches main_tabs to page 1 and asks the desktop to
// show the window once.
TEST_F(DetailsPage, AutoPopUpShowsTheDetailsPageAndTheWindow) {
    video_.serve_video("view_three_parts.json");
    form.set_checked("选择框_自动弹出窗", true);
    look_up(kBvid);
    EXPECT_EQ(form.tab_page(main_tabs), 1);
    EXPECT_EQ(desktop_.shows(), 1);
}

// The busy slot makes lookups exclusive. While it is held, start_lookup returns false and a click
// starts no request; once it is released, the same click runs a lookup that frees the slot again.
TEST_F(DetailsPage, OneLookupAtATime) {
    video_.serve_video("view_three_parts.json");
    form.set_text("编辑框_解析链接", kBvid);
    ASSERT_TRUE(core.busy.claim(kBusyLookup));  // a lookup is running: the click is ignored
    EXPECT_FALSE(core.details_presenter.start_lookup());
    // click still returns true here even though the lookup is refused.
    ASSERT_TRUE(core.actions.click("按钮_解析链接"));
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(service_.request_count(), 0u);
    core.busy.release(kBusyLookup);

    ASSERT_TRUE(core.actions.click("按钮_解析链接"));
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(core.busy[kBusyLookup], 0);
    EXPECT_EQ(form.text("编辑框_视频数"), "3");
    EXPECT_EQ(requests_to("/video/BV1Ab411c7Xy"), 1u);
}

// Choosing part index 2 asks for that part's streams with the video's bvid and avid and the
// cookies box as the Cookie header. It then refills the stream combo and shows that part's CID.
TEST_F(DetailsPage, PartChoiceListsThatPartsStreams) {
    video_.serve_video("view_three_parts.json");
    form.set_text("编辑框_cookies", "SESSDATA=abc");
    look_up(kBvid);
    ASSERT_EQ(form.combo_count(kParts), 3);
    // The stream combo is emptied first so that its four items must come from the part choice.
    form.clear_combo_items(kSources);

    form.set_selected(kParts, 2);
    ASSERT_TRUE(core.actions.ui_event(kParts, UiEvent::Selected, 2));
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(video_.asked_stream_cids(), (std::vector<std::string>{"1001", "1003"}));
    const RecordedRequest last = service_.last_request();
    EXPECT_EQ(last.path(), "/x/player/playurl");
    EXPECT_NE(last.target.find("&bvid=BV1Ab411c7Xy&avid=170001"), std::string::npos);
    EXPECT_EQ(last.header("Cookie"), "SESSDATA=abc");
    ASSERT_EQ(form.combo_count(kSources), 4);
    EXPECT_EQ(form.combo_item(kSources, 0).colour, core.scheme_text_colour.load());  // readable in either scheme
    EXPECT_EQ(form.selected(kSources), 0);
    EXPECT_EQ(form.text("编辑框_CID"), "1003");  // the CID of the part chosen
}

// The stream chosen at first is the best one in the coding of the setting, not simply the first listed.
TEST_F(DetailsPage, TheFirstStreamOfTheChosenCodingIsPreselected) {
    video_.serve_video("view_three_parts.json");
    form.set_text("编辑框_cookies", "SESSDATA=abc");
    core.settings.update([](Settings& s) { s.codec = 1; });  // H.265
    look_up(kBvid);
    ASSERT_EQ(form.combo_count(kSources), 4);
    // The preselected index is read back rather than taken as 0, since the best H.265 stream need
    // not come first.
    EXPECT_EQ(form.combo_item(kSources, form.selected(kSources)).title, "高清 1080P H.265");
}

// A download of a three-part video queues two tasks per part, picture then sound. The two tasks of
// a part name each other as partner, and every task carries the data of the stream chosen in the
// combo.
TEST_F(DetailsPage, DownloadQueuesPictureAndSoundOfEveryPartWithTheChosenStream) {
    video_.serve_video("view_three_parts.json");
    form.set_text("编辑框_解析链接", "https://www.bilibili.com/video/BV1Ab411c7Xy");
    ASSERT_TRUE(core.actions.click("按钮_解析链接"));
    ASSERT_TRUE(wait_until_idle());
    ASSERT_EQ(form.combo_count(kSources), 4);
    form.set_selected(kSources, 1);  // 高清 1080P H.265

    ASSERT_TRUE(core.actions.click("按钮_下载4K"));
    ASSERT_TRUE(wait_until_idle());
    const std::vector<DownloadTask> tasks = core.session.tasks();
    // 3 parts × 2 tasks = 6 tasks, all waiting.
    ASSERT_EQ(tasks.size(), 6u);
    EXPECT_EQ(core.session.counts().waiting, 6);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        EXPECT_EQ(tasks[i].bvid, kBvid);
        EXPECT_TRUE(tasks[i].split);
        // Even indices are pictures and odd ones are sound; i / 2 + 1 gives episodes 1, 1, 2, 2,
        // 3, 3.
        EXPECT_EQ(tasks[i].kind, i % 2 == 0 ? TaskKind::Picture : TaskKind::Sound) << i;
        EXPECT_EQ(tasks[i].episode, static_cast<int>(i / 2 + 1)) << i;
        // 1080 is the data of stream item 1, chosen above.
        EXPECT_EQ(tasks[i].chosen_stream, std::optional<std::int64_t>(1080)) << i;
    }
    EXPECT_EQ(tasks[0].partner, tasks[1].id);
    EXPECT_EQ(tasks[1].partner, tasks[0].id);

    // Each task gets a row in the download list; the title column starts with a video or an audio
    // prefix by kind, and column 1 of row 5 reads 5.
    ASSERT_EQ(form.row_count(download_list), 6);
    EXPECT_TRUE(form.cell(download_list, 0, 2).starts_with("视频:")) << form.cell(download_list, 0, 2);
    EXPECT_TRUE(form.cell(download_list, 1, 2).starts_with("音频:")) << form.cell(download_list, 1, 2);
    EXPECT_EQ(form.cell(download_list, 5, 1), "5");
    ASSERT_FALSE(desktop_.notices().empty());
    EXPECT_EQ(desktop_.notices().back().text, "添加下载:BV1Ab411c7Xy");
    EXPECT_EQ(desktop_.notices().back().kind, "完成");
}

}  // namespace
}  // namespace velmora
