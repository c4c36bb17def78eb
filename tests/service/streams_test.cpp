#include "service/streams.h"

#include <gtest/gtest.h>

#include "support/fake_service.h"
#include "support/refused_port.h"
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
    for (const auto& [code, label] : cases) EXPECT_EQ(quality_label(code, ApiForm::Original), label) << code;
}

class StreamSources : public ::testing::Test {
  protected:
    std::vector<StreamSource> list(const std::string& cid, const std::string& bvid, const std::string& aid,
                                   const std::string& cookies) {
        return list_stream_sources(video_.hosts(), cid, bvid, aid, cookies, gate_);
    }
    std::vector<RecordedRequest> stream_requests() const {
        std::vector<RecordedRequest> out;
        for (const auto& request : service_.requests()) {
            if (request.path() == "/x/player/playurl") out.push_back(request);
        }
        return out;
    }

    FakeService service_;
    VideoFixture video_{service_};
    ServiceGate gate_;
};

TEST_F(StreamSources, ListsEveryVideoStreamWithItsCoding) {
    video_.serve_stream_lists();
    const auto sources = list("1001", "BV1Ab411c7Xy", "170001", "SESSDATA=abc; bili_jct=def");

    const std::vector<std::pair<std::string, std::int64_t>> expected = {{"高清 1080P H.264", 80},
                                                                        {"高清 1080P H.265", 1080},
                                                                        {"高清 720P H.264", 64},
                                                                        {"清晰 480P H.265", 1032}};
    ASSERT_EQ(sources.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sources[i].label, expected[i].first);
        EXPECT_EQ(sources[i].data, expected[i].second);
    }

    const auto requests = stream_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(
        requests[0].target,
        "/x/player/playurl?cid=1001&qn=80&otype=json&fourk=1&fnver=0&fnval=16&bvid=BV1Ab411c7Xy&avid=170001");
    EXPECT_EQ(requests[0].header("Cookie"), "SESSDATA=abc; bili_jct=def");
}

TEST_F(StreamSources, EmptyCookieTextIsStillSent) {
    video_.serve_stream_lists();
    EXPECT_EQ(list("1001", "BV1Ab411c7Xy", "170001", "").size(), 4u);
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
        const auto sources = list("1", "BV1Ab411c7Xy", "2", "");
        ASSERT_EQ(sources.size(), c.items.size()) << c.name;
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(sources[i].label, c.items[i].first) << c.name;
            EXPECT_EQ(sources[i].data, c.items[i].second) << c.name;
        }
    }
}

TEST_F(StreamSources, AnUnreachableServiceGivesNoStreams) {
    const RefusedPort nowhere;
    const ServiceHosts hosts{.api = nowhere.base_url(), .form = ApiForm::Original};
    EXPECT_TRUE(list_stream_sources(hosts, "1001", "BV1Ab411c7Xy", "170001", "", gate_).empty());
}

}  // namespace
}  // namespace velmora
