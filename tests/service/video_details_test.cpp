#include "service/video_details.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "foundation/json.h"
#include "foundation/run_detached.h"
#include "foundation/window_state.h"
#include "net/service_hosts.h"
#include "support/fake_desktop.h"
#include "support/fake_service.h"
#include "support/read_bytes.h"
#include "support/temp_home.h"
#include "support/video_fixture.h"

namespace velmora {
namespace {

constexpr const char* kBvid = "BV1Ab411c7Xy";

const char* const kDetailControls[] = {
    "编辑框_视频标题", "编辑框_视频分区", "编辑框_视频数",   "编辑框_AID",      "编辑框_CID",  "编辑框_UP名",
    "编辑框_UPID",     "编辑框_发布时间", "编辑框_视频时长", "编辑框_视频描述", "标签_点赞数", "标签_投币数",
    "标签_收藏数",     "标签_分享数",     "标签_评论数",     "标签_弹幕数",
};

class VideoDetails : public ::testing::Test {
  protected:
    void SetUp() override {
        install_desktop(&desktop_);
        set_service_hosts(video_.hosts());
        scheme_text_colour() = 0xFE000000u;
        Form& page = form();
        for (const char* control : kDetailControls) page.set_text(control, "");
        for (const char* combo : {"下拉框_视频part", "下拉框_默认下载源"}) page.clear_combo_items(combo);
        page.set_picture("图片框_up头像", "");
        page.set_picture("图片框_视频封面", "");
        page.set_checked("选择框_自动弹出窗", false);
        page.set_tab_page("选择夹_组件", 0);
        page.set_text("编辑框_cookies", "");
    }
    void TearDown() override {
        install_desktop(nullptr);
        set_service_hosts(ServiceHosts{});
        scheme_text_colour() = 0;
    }

    // The lookup as the button starts it, waited for.
    void look_up(const std::string& link) {
        form().set_text("编辑框_解析链接", link);
        busy_flags()[2] = 1;
        show_video_details();
        EXPECT_EQ(busy_flags()[2], 0);
    }
    std::size_t requests_to(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& request : service_.requests()) n += request.path() == path;
        return n;
    }
    std::string portrait_file(const std::string& name) const {
        return home_.path() + "/头像/" + name + ".jpg";
    }

    TempHome home_;
    FakeDesktop desktop_;
    FakeService service_;
    VideoFixture video_{service_};
};

TEST_F(VideoDetails, PageStateFillsTheWholePage) {
    video_.serve_video("view_three_parts.json");
    look_up("https://www.bilibili.com/video/BV1Ab411c7Xy/?spm_id_from=333.1007&vd_source=x");

    EXPECT_EQ(requests_to("/video/BV1Ab411c7Xy"), 1u);
    EXPECT_EQ(requests_to("/x/web-interface/view"), 0u);  // the page was enough

    const Form& page = form();
    EXPECT_EQ(page.text("编辑框_视频标题"), "测试\\\"标题\\\" 2020");  // the escaped quote shows as \"
    EXPECT_EQ(page.text("编辑框_视频分区"), "动画");
    EXPECT_EQ(page.text("编辑框_视频数"), "3");
    EXPECT_EQ(page.text("编辑框_AID"), "170001");
    EXPECT_EQ(page.text("编辑框_CID"), "1001");
    EXPECT_EQ(page.text("编辑框_UP名"), "上传者/合作者甲/合作者乙");
    EXPECT_EQ(page.text("编辑框_UPID"), "123/456/789");
    EXPECT_EQ(page.text("编辑框_发布时间"), "2020-09-13 20:26:40");
    EXPECT_EQ(page.text("编辑框_视频时长"), "1小时2分5秒");
    EXPECT_EQ(page.text("编辑框_视频描述"), "第一行\r\n第二行");
    const std::pair<const char*, const char*> stats[] = {{"标签_点赞数", "11"}, {"标签_投币数", "22"},
                                                         {"标签_收藏数", "33"}, {"标签_分享数", "44"},
                                                         {"标签_评论数", "55"}, {"标签_弹幕数", "66"}};
    for (const auto& [label, value] : stats) EXPECT_EQ(page.text(label), value) << label;

    ASSERT_EQ(page.combo_count("下拉框_视频part"), 3);
    EXPECT_EQ(page.combo_item("下拉框_视频part", 0).title, "第一集");
    EXPECT_EQ(page.combo_item("下拉框_视频part", 2).title, "第三集");
    EXPECT_EQ(page.combo_item("下拉框_视频part", 1).colour, 0xFE000000u);
    EXPECT_EQ(page.selected("下拉框_视频part"), 0);
    EXPECT_EQ(page.combo_count("下拉框_默认下载源"), 4);  // the first part's streams
    EXPECT_EQ(video_.asked_stream_cids(), std::vector<std::string>{"1001"});
    EXPECT_EQ(page.combo_item("下拉框_默认下载源", 0).colour, 0xFE000000u);

    EXPECT_EQ(page.picture("图片框_视频封面"), video_.cover_bytes());
    EXPECT_EQ(page.picture("图片框_up头像"), video_.portrait_bytes());
    for (const char* person : {"上传者", "合作者甲", "合作者乙"}) {
        EXPECT_EQ(read_bytes(portrait_file(person)), video_.portrait_bytes()) << person;
    }

    Json kept;
    ASSERT_TRUE(kept.parse(current_video_text()));
    EXPECT_EQ(kept.get_text("data.bvid"), kBvid);  // the page's videoData, read as data
    EXPECT_EQ(kept.get_text("tags"), "[object Object],[object Object]");
    EXPECT_TRUE(desktop_.notices().empty());
    EXPECT_EQ(desktop_.shows(), 0);
}

// Pages the lookup must not trust lead to the details endpoint, which fills the page as usual.
TEST_F(VideoDetails, UntrustedPagesFallBackToTheEndpoint) {
    struct Case {
        const char* name;
        int state_lines;
        std::optional<std::string> state_bvid;
        bool served;
    };
    const Case cases[] = {
        {"no state line", 0, std::nullopt, true},
        {"two state lines", 2, std::nullopt, true},
        {"another video's state", 1, "BV1Cd411e7Fg", true},
        {"no page at all", 1, std::nullopt, false},
    };
    for (const Case& c : cases) {
        FakeService service;
        VideoFixture video(service);
        set_service_hosts(video.hosts());
        const std::string details = video.file("view_three_parts.json");
        if (c.served)
            video.serve_page(kBvid, details, {.state_lines = c.state_lines, .state_bvid = c.state_bvid});
        video.serve_details(kBvid, details);
        video.serve_stream_lists();
        form().set_text("编辑框_视频标题", "");

        look_up(kBvid);
        std::size_t endpoint = 0;
        for (const auto& request : service.requests()) {
            if (request.path() == "/x/web-interface/view") {
                ++endpoint;
                EXPECT_EQ(request.target, "/x/web-interface/view?bvid=BV1Ab411c7Xy");
            }
        }
        EXPECT_EQ(endpoint, 1u) << c.name;
        EXPECT_EQ(form().text("编辑框_视频标题"), "测试\\\"标题\\\" 2020") << c.name;
        EXPECT_EQ(form().text("编辑框_UP名"), "上传者/合作者甲/合作者乙") << c.name;
        EXPECT_EQ(current_video_text(), details) << c.name;
    }
    EXPECT_TRUE(desktop_.notices().empty());
}

TEST_F(VideoDetails, RefusedOrFailedLookupChangesNothing) {
    struct Case {
        const char* name;
        std::string link;
        std::string answer;
    };
    const Case cases[] = {
        {"refused", kBvid, R"({"code":-412,"message":"请求被拦截","ttl":1,"data":null})"},
        {"refused with code 0", kBvid, R"({"code":0,"message":"请求被拦截","data":{"title":"x"}})"},
        {"code other than 0", kBvid, R"({"code":-404,"message":"啥都木有","ttl":1})"},
        {"not an answer", kBvid, "<html>502</html>"},
        {"no identifier", "https://www.bilibili.com/video/BV1short", ""},
    };
    for (const Case& c : cases) {
        service_.clear_requests();
        video_.serve_details(kBvid, c.answer);
        form().set_text("编辑框_视频标题", "旧标题");
        form().add_combo_item("下拉框_视频part", {"旧", 0, 0});
        const int parts = form().combo_count("下拉框_视频part");
        const std::size_t notices = desktop_.notices().size();

        look_up(c.link);
        ASSERT_EQ(desktop_.notices().size(), notices + 1) << c.name;
        EXPECT_EQ(desktop_.notices().back().text, "解析失败");
        EXPECT_EQ(desktop_.notices().back().kind, "失败");
        EXPECT_EQ(form().text("编辑框_视频标题"), "旧标题") << c.name;
        EXPECT_EQ(form().combo_count("下拉框_视频part"), parts) << c.name;
        EXPECT_EQ(requests_to("/x/player/playurl"), 0u) << c.name;
    }
    EXPECT_EQ(service_.request_count(), 0u);  // the link without an identifier asked nothing
}

TEST_F(VideoDetails, LowerCaseIdentifierIsUsedAsWritten) {
    const std::string details = video_.file("view_three_parts.json");
    video_.serve_page("bv1ab411c7xy", details);  // the state names BV1Ab411c7Xy: not this identifier
    video_.serve_details("bv1ab411c7xy", details);
    video_.serve_stream_lists();

    look_up("看这个 bv1ab411c7xy 和 BV1Cd411e7Fg");  // two identifiers: the first counts
    EXPECT_EQ(requests_to("/video/bv1ab411c7xy"), 1u);
    EXPECT_EQ(requests_to("/video/BV1Cd411e7Fg"), 0u);
    ASSERT_EQ(requests_to("/x/web-interface/view"), 1u);
    EXPECT_EQ(form().text("编辑框_视频分区"), "动画");
    EXPECT_TRUE(desktop_.notices().empty());
}

TEST_F(VideoDetails, SinglePartVideoWithoutStaff) {
    video_.serve_video("view_one_part.json");
    look_up("BV1Cd411e7Fg");
    EXPECT_EQ(form().combo_count("下拉框_视频part"), 1);
    EXPECT_EQ(form().text("编辑框_UP名"), "独立作者");
    EXPECT_EQ(form().text("编辑框_UPID"), "321");
    EXPECT_EQ(form().text("编辑框_视频时长"), "1小时0分0秒");
    EXPECT_EQ(form().text("编辑框_发布时间"), "1970-01-01 08:00:00");
    EXPECT_EQ(form().text("编辑框_视频描述"), "");
    EXPECT_EQ(read_bytes(portrait_file("独立作者")), video_.portrait_bytes());
}

TEST_F(VideoDetails, PortraitFilesAreWrittenOnlyWithBytes) {
    video_.serve_video("view_three_parts.json");
    FakeService::Answer missing;
    missing.status = 404;
    service_.answer("GET", "/pictures/staff2.jpg", missing);  // this portrait cannot be fetched
    missing.body = "<html><body>404 Not Found</body></html>";
    missing.content_type = "text/html";
    service_.answer("GET", "/pictures/owner.jpg", missing);  // nor this one: an error page is no picture
    std::filesystem::create_directories(home_.path() + "/头像");
    std::ofstream(portrait_file("上传者"), std::ios::binary) << "kept";
    std::ofstream(portrait_file("合作者甲"), std::ios::binary);  // empty, as a failed fetch once left it

    look_up(kBvid);
    EXPECT_EQ(read_bytes(portrait_file("上传者")), "kept");  // an existing portrait is never replaced
    EXPECT_EQ(form().picture("图片框_up头像"), "");
    EXPECT_EQ(read_bytes(portrait_file("合作者甲")), video_.portrait_bytes());
    EXPECT_FALSE(std::filesystem::exists(portrait_file("合作者乙")));
    EXPECT_EQ(form().text("编辑框_UP名"), "上传者/合作者甲/合作者乙");  // the lookup went on

    video_.serve_pictures();  // the portrait is there now: the next lookup fetches it
    look_up(kBvid);
    EXPECT_EQ(read_bytes(portrait_file("合作者乙")), video_.portrait_bytes());
    for (const auto& entry : std::filesystem::directory_iterator(home_.path() + "/头像")) {
        EXPECT_EQ(entry.path().extension(), ".jpg") << entry.path();  // no temporary file left behind
    }
}

TEST_F(VideoDetails, MissingPicturesClearThePictureBoxes) {
    const std::string details = video_.file("view_three_parts.json");
    video_.serve_page(kBvid, details);
    video_.serve_stream_lists();
    form().set_picture("图片框_视频封面", "old");
    form().set_picture("图片框_up头像", "old");
    look_up(kBvid);
    EXPECT_EQ(form().picture("图片框_视频封面"), "");
    EXPECT_EQ(form().picture("图片框_up头像"), "");
    EXPECT_EQ(form().text("编辑框_视频数"), "3");
}

TEST_F(VideoDetails, AutoPopUpShowsTheDetailsPage) {
    video_.serve_video("view_three_parts.json");
    form().set_checked("选择框_自动弹出窗", true);
    look_up(kBvid);
    EXPECT_EQ(form().tab_page("选择夹_组件"), 1);
    EXPECT_EQ(desktop_.shows(), 1);
}

TEST_F(VideoDetails, StartRunsOneLookupAtATime) {
    video_.serve_video("view_three_parts.json");
    form().set_text("编辑框_解析链接", kBvid);
    busy_flags()[2] = 1;  // a lookup is running
    EXPECT_FALSE(start_video_details());
    busy_flags()[2] = 0;
    ASSERT_TRUE(start_video_details());
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(busy_flags()[2], 0);
    EXPECT_EQ(form().text("编辑框_视频数"), "3");
    EXPECT_EQ(requests_to("/video/BV1Ab411c7Xy"), 1u);
}

TEST(DetailTexts, DurationAndPublicationTime) {
    const std::pair<std::int64_t, const char*> durations[] = {
        {0, "0秒"},
        {5, "5秒"},
        {60, "1分0秒"},
        {125, "2分5秒"},
        {3600, "1小时0分0秒"},
        {3725, "1小时2分5秒"},
        {90061, "1小时1分1秒"},  // whole days are not shown
    };
    for (const auto& [seconds, text] : durations) EXPECT_EQ(duration_text(seconds), text) << seconds;
    const std::pair<std::int64_t, const char*> times[] = {
        {0, "1970-01-01 08:00:00"}, {86400, "1970-01-02 08:00:00"}, {1600000000, "2020-09-13 20:26:40"}};
    for (const auto& [seconds, text] : times) EXPECT_EQ(publication_time_text(seconds), text) << seconds;
}

}  // namespace
}  // namespace velmora
