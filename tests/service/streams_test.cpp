/*
 * Tests how stream list answers become labelled sources and chosen addresses. list_stream_sources
 * asks the plain list endpoint in the original form or a signed one in the current form, passing
 * the cookie text as given, and turns each video entry into a label of quality name plus coding
 * and a data number that decode_stream_data splits back into quality and coding. quality_label and
 * answer_quality_label name quality codes, best_picture_addresses and best_sound_addresses pick
 * streams from a parsed answer, and stream_addresses with is_peer_cdn_address orders each stream's
 * addresses.
 */
#include "service/streams.h"

#include <gtest/gtest.h>

#include "support/fake_service.h"
#include "support/refused_port.h"
#include "support/video_fixture.h"
#include "support/wbi_fixture.h"

namespace velmora {
namespace {

// Only the exact decimal text of a known code is named: a leading zero, a leading space,
// surrounding quotes or an empty string all give the unrecognised label, and in the original form
// 127 is unrecognised too.
TEST(QualityLabel, ExactCodesOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"6", "清晰 240P"},    {"16", "清晰 360P"},  {"32", "清晰 480P"},    {"64", "高清 720P"},
        {"74", "高清 720P60"}, {"80", "高清 1080P"}, {"112", "高清 1080P+"}, {"116", "高清 1080P60"},
        {"120", "超清 4K"},    {"125", "超清 HDR"},  {"127", "无法识别"},    {"080", "无法识别"},
        {" 80", "无法识别"},   {"", "无法识别"},     {"\"80\"", "无法识别"},
    };
    for (const auto& [code, label] : cases) EXPECT_EQ(quality_label(code, ApiForm::Original), label) << code;
}

// The list helper fills in the fixture's hosts and gate, and stream_requests keeps only requests
// to the list path so other traffic during a lookup is not counted.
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

// An empty cookie string is still sent, as a Cookie header that is present but empty, and the list
// comes back whole.
TEST_F(StreamSources, EmptyCookieTextIsStillSent) {
    video_.serve_stream_lists();
    EXPECT_EQ(list("1001", "BV1Ab411c7Xy", "170001", "").size(), 4u);
    const auto requests = stream_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].has_header("Cookie"));
    EXPECT_EQ(requests[0].header("Cookie"), "");
}

// Each case installs its answer before listing. Entries with missing or odd fields still become
// sources: an entry without id counts as quality 0, one without codecs is labelled H.265 (125
// gives 1125), and an id given as the string "120" counts as 0, so it is unrecognised with data
// 1000.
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

// With nothing listening on the port the request cannot be made, and the result is simply an empty
// list.
TEST_F(StreamSources, AnUnreachableServiceGivesNoStreams) {
    const RefusedPort nowhere;
    const ServiceHosts hosts{.api = nowhere.base_url(), .form = ApiForm::Original};
    EXPECT_TRUE(list_stream_sources(hosts, "1001", "BV1Ab411c7Xy", "170001", "", gate_).empty());
}

// The current form names 126 and 127, which the original form leaves unrecognised, and 128 is
// still unknown here.
TEST(QualityLabel, TheCurrentFormKnowsTodaysHigherQualities) {
    const std::pair<const char*, const char*> cases[] = {
        {"74", "高清 720P60"}, {"112", "高清 1080P+"},   {"116", "高清 1080P60"}, {"120", "超清 4K"},
        {"125", "超清 HDR"},   {"126", "超清 杜比视界"}, {"127", "超清 8K"},      {"128", "无法识别"},
    };
    for (const auto& [code, label] : cases) EXPECT_EQ(quality_label(code, ApiForm::Current), label) << code;
    EXPECT_EQ(quality_label("126", ApiForm::Original), "无法识别");
}

// In the current form the request goes to the signed path with fnval 4048, and sources come
// highest quality first, then H.264, H.265 and AV1 within one quality, AV1 adding 2000 as 2080
// shows. The Cookie header starts with the given cookies followed by a buvid cookie, which the
// first 19 characters check.
TEST_F(StreamSources, TodaysSignedListOffers4KAndAv1) {
    WbiFixture wbi(service_);
    wbi.serve_signed("/x/player/wbi/playurl", video_.current_stream_list());
    ServiceHosts hosts = video_.hosts();
    hosts.form = ApiForm::Current;
    const auto sources = list_stream_sources(hosts, "1001", "BV1Ab411c7Xy", "170001", "SESSDATA=abc", gate_);

    const std::vector<std::pair<std::string, std::int64_t>> expected = {{"超清 4K H.265", 1120},
                                                                        {"高清 1080P H.264", 80},
                                                                        {"高清 1080P H.265", 1080},
                                                                        {"高清 1080P AV1", 2080},
                                                                        {"高清 720P H.264", 64}};
    ASSERT_EQ(sources.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sources[i].label, expected[i].first);
        EXPECT_EQ(sources[i].data, expected[i].second);
    }
    const RecordedRequest request = service_.last_request();
    EXPECT_EQ(request.path(), "/x/player/wbi/playurl");
    EXPECT_TRUE(wbi.signed_now(request.target));
    EXPECT_EQ(query_value(request.target, "fnval"), "4048");
    EXPECT_EQ(query_value(request.target, "fourk"), "1");
    EXPECT_EQ(request.header("Cookie").substr(0, 19), "SESSDATA=abc; buvid");
}

// Decoding reverses the data number: the thousands give the coding and the rest the quality, so
// 1120 is 120 in H.265 and 0 is quality 0 in H.264.
TEST(StreamChoice, DataStandsForQualityAndCoding) {
    const std::pair<std::int64_t, StreamChoice> cases[] = {{80, {80, Coding::Avc}},
                                                           {1120, {120, Coding::Hevc}},
                                                           {2080, {80, Coding::Av1}},
                                                           {0, {0, Coding::Avc}}};
    for (const auto& [data, choice] : cases) {
        EXPECT_EQ(decode_stream_data(data).quality, choice.quality) << data;
        EXPECT_EQ(decode_stream_data(data).coding, choice.coding) << data;
    }
}

TEST(StreamChoice, BestStreamsOfTodaysAnswer) {
    Json answer;
    // Addresses come back exactly as the data file holds them, the {{base}} and {{cid}}
    // placeholders included.
    ASSERT_TRUE(answer.parse(service_data_file("playurl_current.json")));
    struct Case {
        StreamChoice choice;
        const char* picture;
    };
    const Case cases[] = {
        {{0, Coding::Hevc},
         "{{base}}/streams/{{cid}}-120-hev.m4s"},  // the codec setting alone: highest quality
        {{0, Coding::Av1}, "{{base}}/streams/{{cid}}-80-av1.m4s"},
        {{0, Coding::Avc}, "{{base}}/streams/{{cid}}-80-avc.m4s"},
        {{64, Coding::Avc}, "{{base}}/streams/{{cid}}-64-avc.m4s"},  // a source picked on the details page
        {{80, Coding::Hevc}, "{{base}}/streams/{{cid}}-80-hev.m4s"},
        {{120, Coding::Av1}, "{{base}}/streams/{{cid}}-80-av1.m4s"},  // no 4K in AV1: the best AV1 there is
    };
    for (const Case& c : cases) {
        EXPECT_EQ(best_picture_addresses(answer, c.choice), std::vector<std::string>{c.picture});
    }

    // Dolby sound before the plain ones; without it the highest plain code; Hi-Res before both.
    using Addresses = std::vector<std::string>;
    EXPECT_EQ(best_sound_addresses(answer), Addresses{"{{base}}/streams/{{cid}}-30250.m4s"});
    const std::string text = service_data_file("playurl_current.json");
    const std::string dolby =
        R"({"type":1,"audio":[{"id":30250,"baseUrl":"{{base}}/streams/{{cid}}-30250.m4s","codecs":"ec-3"}]})";
    const std::size_t at = text.find(dolby);
    ASSERT_NE(at, std::string::npos);
    Json plain;
    // The edit is made on a fresh copy so that text keeps its original offsets for the next edit;
    // here the block with id 30250 becomes null, leaving 30280 as the highest plain code.
    ASSERT_TRUE(plain.parse(std::string(text).replace(at, dolby.size(), "null")));
    EXPECT_EQ(best_sound_addresses(plain), Addresses{"{{base}}/streams/{{cid}}-30280.m4s"});
    Json hires;
    // Swapping the 11-character "flac":null for an object adds a stream with id 30251, which wins
    // over the 30250 block still present in this copy.
    ASSERT_TRUE(hires.parse(std::string(text).replace(
        text.find(R"("flac":null)"), 11, R"("flac":{"audio":{"id":30251,"baseUrl":"hires.m4s"}})")));
    EXPECT_EQ(best_sound_addresses(hires), Addresses{"hires.m4s"});
}

// The addresses of a stream as the documented answers give them: the first often on a peer CDN host with a
// port, the backups on the service's own CDN. The peers' come last, whatever place the answer gave them.
TEST(StreamAddresses, OwnCdnFirstThenPeerHosts) {
    const std::string peer = "https://xy1x2x3x4xy.mcdn.bilivideo.cn:4483/upgcxcode/v.m4s?deadline=1";
    const std::string cos = "https://upos-sz-mirrorcos.bilivideo.com/upgcxcode/v.m4s?deadline=1";
    const std::string szbdyd = "https://cn-hk-eq-01-11.szbdyd.com/upgcxcode/v.m4s?deadline=1";
    const std::string hw = "https://upos-sz-mirrorhw.bilivideo.com/upgcxcode/v.m4s?deadline=1";
    const std::string backups = "[\"" + cos + "\",\"" + szbdyd + "\",\"" + hw + "\"]";
    Json answer;
    ASSERT_TRUE(answer.parse(R"({"data":{"dash":{"video":[{"id":80,"baseUrl":")" + peer + R"(","base_url":")" +
                             peer + R"(","backupUrl":)" + backups + R"(,"backup_url":)" + backups +
                             R"(}]},"durl":[{"url":")" + szbdyd + R"(","backup_url":[")" + hw + R"("]}]}})"));
    using Addresses = std::vector<std::string>;
    // Each address appears once though the answer repeats it under camel-case and snake-case keys:
    // the non-peer backups keep their answer order (cos before hw) and the peer hosts follow, the
    // base address before the peer backup.
    EXPECT_EQ(stream_addresses(answer, "data.dash.video[0]"), (Addresses{cos, hw, peer, szbdyd}));
    // In the durl entry the url is on a peer host and its backup is not, so the backup comes
    // first.
    EXPECT_EQ(stream_addresses(answer, "data.durl[0]"), (Addresses{hw, szbdyd}));
    EXPECT_TRUE(stream_addresses(answer, "data.dash.video[1]").empty());

    const std::pair<const char*, bool> hosts[] = {
        {"https://upos-sz-mirrorcos.bilivideo.com/v", false}, {"https://a.mcdn.bilivideo.cn/v", true},
        {"https://mcdn.bilivideo.cn.example.com/v", false},    {"http://x.szbdyd.com/v", true},
        {"https://cn-gd-fx-01-01.bilivideo.com:8082/v", true},
    };
    // A host under the peer domain counts as peer while one that only begins with that domain's
    // name does not; the last row's host, with an explicit port, counts as a peer too.
    for (const auto& [url, is_peer] : hosts) EXPECT_EQ(is_peer_cdn_address(url), is_peer) << url;
}

// Qualities newer than the program are named as the answer names them.
TEST(QualityLabel, UnknownCodesTakeTheAnswersOwnName) {
    Json answer;
    ASSERT_TRUE(answer.parse(R"({"data":{"accept_quality":[131,129,100,80],)"
                             R"("accept_description":["超清 未来画质","HDR Vivid","智能修复","高清 1080P"]}})"));
    const std::pair<const char*, const char*> cases[] = {
        {"131", "超清 未来画质"}, {"129", "超清 HDR Vivid"}, {"100", "高清 智能修复"},
        {"80", "高清 1080P"},     {"132", "无法识别"},
    };
    // Codes pair by index with accept_description, so 129 takes the second entry; a description
    // without a tier gets one put in front, as 129 and 100 show, and a code the answer does not
    // list, like 132, stays unrecognised.
    for (const auto& [code, label] : cases) EXPECT_EQ(answer_quality_label(answer, code, ApiForm::Current), label);
}

}  // namespace
}  // namespace velmora
