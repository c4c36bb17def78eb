#include "service/streams.h"

#include <gtest/gtest.h>

#include "foundation/window_state.h"
#include "net/service_hosts.h"
#include "service/video_details.h"
#include "support/fake_desktop.h"
#include "support/fake_service.h"
#include "support/temp_home.h"
#include "support/video_fixture.h"

namespace velmora {
namespace {

TEST(QualityLabel, ExactCodesOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"6", "清晰 240P"},    {"16", "清晰 360P"},  {"32", "清晰 480P"},    {"64", "高清 720P"},
        {"74", "高清 720P60"}, {"80", "高清 1080P"}, {"112", "高清 1080P+"}, {"116", "高清 1080P60"},
        {"120", "超清 4K"},    {"125", "超清 HDR"},  {"127", "无法识别"},    {"080", "无法识别"},
        {" 80", "无法识别"},   {"", "无法识别"},     {"\"80\"", "无法识别"},
    };
    for (const auto& [code, label] : cases) EXPECT_EQ(quality_label(code), label) << code;
}

class StreamSources : public ::testing::Test {
  protected:
    void SetUp() override {
        install_desktop(&desktop_);
        set_service_hosts(video_.hosts());
        form().clear_combo_items("下拉框_默认下载源");
        form().clear_combo_items("下拉框_视频part");
        form().set_text("编辑框_cookies", "");
    }
    void TearDown() override {
        install_desktop(nullptr);
        set_service_hosts(ServiceHosts{});
    }
    std::vector<RecordedRequest> stream_requests() const {
        std::vector<RecordedRequest> out;
        for (const auto& request : service_.requests()) {
            if (request.path() == "/x/player/playurl") out.push_back(request);
        }
        return out;
    }

    TempHome home_;
    FakeDesktop desktop_;
    FakeService service_;
    VideoFixture video_{service_};
};

TEST_F(StreamSources, ListsEveryVideoStreamWithItsCoding) {
    video_.serve_stream_lists();
    form().set_text("编辑框_cookies", "SESSDATA=abc; bili_jct=def");
    fill_stream_sources("1001", "BV1Ab411c7Xy", "170001", 0xFF123456u);

    const std::vector<std::pair<std::string, std::int64_t>> expected = {{"高清 1080P H.264", 80},
                                                                        {"高清 1080P H.265", 1080},
                                                                        {"高清 720P H.264", 64},
                                                                        {"清晰 480P H.265", 1032}};
    ASSERT_EQ(form().combo_count("下拉框_默认下载源"), 4);
    for (int i = 0; i < 4; ++i) {
        const ComboItem item = form().combo_item("下拉框_默认下载源", i);
        EXPECT_EQ(item.title, expected[i].first);
        EXPECT_EQ(item.data, expected[i].second);
        EXPECT_EQ(item.colour, 0xFF123456u);
    }
    EXPECT_EQ(form().selected("下拉框_默认下载源"), 0);

    const auto requests = stream_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(
        requests[0].target,
        "/x/player/playurl?cid=1001&qn=80&otype=json&fourk=1&fnver=0&fnval=16&bvid=BV1Ab411c7Xy&avid=170001");
    EXPECT_EQ(requests[0].header("Cookie"), "SESSDATA=abc; bili_jct=def");
}

TEST_F(StreamSources, EmptyCookieTextIsStillSent) {
    video_.serve_stream_lists();
    fill_stream_sources("1001", "BV1Ab411c7Xy", "170001", 0);
    const auto requests = stream_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].has_header("Cookie"));
    EXPECT_EQ(requests[0].header("Cookie"), "");
}

TEST_F(StreamSources, RefusedOrOddAnswers) {
    struct Case {
        const char* name;
        std::string answer;
        std::vector<std::pair<std::string, std::int64_t>> items;
    };
    const Case cases[] = {
        {"refused", R"({"code":-412,"message":"请求被拦截"})", {}},
        {"no answer at all", "", {}},
        {"entries without id or codecs",
         R"({"code":0,"data":{"dash":{"video":[{"codecs":"avc1.64"},{"id":125},{"id":"120","codecs":"hev1"}]}}})",
         {{"无法识别 H.264", 0}, {"超清 HDR H.265", 1125}, {"无法识别 H.265", 1000}}},
    };
    for (const Case& c : cases) {
        service_.answer("GET", "/x/player/playurl", {.body = c.answer, .content_type = "application/json"});
        form().add_combo_item("下拉框_默认下载源", {"old", 1, 0});
        fill_stream_sources("1", "BV1Ab411c7Xy", "2", 0);
        ASSERT_EQ(form().combo_count("下拉框_默认下载源"), static_cast<int>(c.items.size())) << c.name;
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            const ComboItem item = form().combo_item("下拉框_默认下载源", static_cast<int>(i));
            EXPECT_EQ(item.title, c.items[i].first) << c.name;
            EXPECT_EQ(item.data, c.items[i].second) << c.name;
        }
    }
}

TEST_F(StreamSources, PartSwitchAsksForTheChosenPart) {
    video_.serve_video("view_three_parts.json");
    form().set_text("编辑框_解析链接", "BV1Ab411c7Xy");
    show_video_details();
    ASSERT_EQ(form().combo_count("下拉框_视频part"), 3);

    form().set_selected("下拉框_视频part", 2);
    on_part_selected();
    EXPECT_EQ(video_.asked_stream_cids(), (std::vector<std::string>{"1001", "1003"}));
    const auto requests = stream_requests();
    EXPECT_NE(requests.back().target.find("&bvid=BV1Ab411c7Xy&avid=170001"), std::string::npos);
    ASSERT_EQ(form().combo_count("下拉框_默认下载源"), 4);
    EXPECT_EQ(form().combo_item("下拉框_默认下载源", 0).colour, 0xFFFFFFFFu);
    EXPECT_EQ(form().selected("下拉框_默认下载源"), 0);
}

}  // namespace
}  // namespace velmora
