/*
 * Tests look_up_video, which reads the video's page and takes its fields from the page's state
 * line when there is exactly one and it names the requested identifier, and otherwise asks the
 * details endpoint. A readable lookup then lists the first part's streams with the caller's
 * cookies, fetches the cover and owner portrait, and saves each named person's portrait under the
 * home folder; an unreadable one asks for none of these. The portrait tests pin down how those
 * files are written, and duration_text and publication_time_text format the numeric fields.
 */
#include "service/video_details.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "foundation/json.h"
#include "net/service_hosts.h"
#include "support/fake_service.h"
#include "support/read_bytes.h"
#include "support/temp_home.h"
#include "support/video_fixture.h"

namespace velmora {
namespace {

constexpr const char* kBvid = "BV1Ab411c7Xy";

// Members are built in order, so TempHome is in place before the service and fixture; requests_to
// counts matching paths by adding each comparison's bool, and portrait_file names where a person's
// portrait is expected.
class LookUpVideo : public ::testing::Test {
  protected:
    VideoDetails look_up(const std::string& bvid, const std::string& cookies = "") {
        return look_up_video(bvid, video_.hosts(), cookies, gate_);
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
    FakeService service_;
    VideoFixture video_{service_};
    ServiceGate gate_;
};

TEST_F(LookUpVideo, PageStateGivesEveryField) {
    video_.serve_video("view_three_parts.json");
    const VideoDetails details = look_up(kBvid, "SESSDATA=abc");
    ASSERT_TRUE(details.readable);

    EXPECT_EQ(requests_to("/video/BV1Ab411c7Xy"), 1u);
    EXPECT_EQ(requests_to("/x/web-interface/view"), 0u);  // the page was enough

    EXPECT_EQ(details.bvid, kBvid);
    EXPECT_EQ(details.title, "测试\\\"标题\\\" 2020");  // the escaped quote stays as \"
    EXPECT_EQ(details.category, "动画");
    EXPECT_EQ(details.videos, "3");
    EXPECT_EQ(details.aid, "170001");
    EXPECT_EQ(details.first_cid, "1001");
    EXPECT_EQ(details.names, "上传者/合作者甲/合作者乙");
    EXPECT_EQ(details.ids, "123/456/789");
    EXPECT_EQ(details.published, "2020-09-13 20:26:40");
    EXPECT_EQ(details.duration, "1小时2分5秒");
    EXPECT_EQ(details.description, "第一行\r\n第二行");
    const std::pair<std::string, const char*> stats[] = {{details.likes, "11"},  {details.coins, "22"},
                                                         {details.favourites, "33"}, {details.shares, "44"},
                                                         {details.replies, "55"}, {details.danmaku, "66"}};
    for (const auto& [value, expected] : stats) EXPECT_EQ(value, expected);
    // Parts are the part titles in their listed order.
    EXPECT_EQ(details.parts, (std::vector<std::string>{"第一集", "第二集", "第三集"}));

    ASSERT_EQ(details.sources.size(), 4u);  // the first part's streams, asked with the cookies
    EXPECT_EQ(details.sources[1].label, "高清 1080P H.265");
    EXPECT_EQ(details.sources[1].data, 1080);
    // Only the first part's cid, 1001, is asked for streams, and only once.
    EXPECT_EQ(video_.asked_stream_cids(), std::vector<std::string>{"1001"});
    for (const auto& request : service_.requests()) {
        if (request.path() == "/x/player/playurl") {
            EXPECT_EQ(request.header("Cookie"), "SESSDATA=abc");
        }
    }

    EXPECT_EQ(details.cover, video_.cover_bytes());
    EXPECT_EQ(details.owner_portrait, video_.portrait_bytes());
    // Every person in names, owner and staff alike, gets a portrait file with the fetched bytes.
    for (const char* person : {"上传者", "合作者甲", "合作者乙"}) {
        EXPECT_EQ(read_bytes(portrait_file(person)), video_.portrait_bytes()) << person;
    }

    Json kept;
    ASSERT_TRUE(kept.parse(details.document_text));
    EXPECT_EQ(kept.get_text("data.bvid"), kBvid);  // the page's videoData, read as data
    EXPECT_EQ(kept.get_text("tags"), "[object Object],[object Object]");
}

// Pages the lookup must not trust lead to the details endpoint, which gives the fields as usual.
TEST_F(LookUpVideo, UntrustedPagesFallBackToTheEndpoint) {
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
    // Each case uses its own service so pages and answers never carry over; in every case the
    // endpoint is asked exactly once, with the identifier as its only query, and document_text is
    // the endpoint's answer unchanged.
    for (const Case& c : cases) {
        FakeService service;
        VideoFixture video(service);
        const std::string details = video.file("view_three_parts.json");
        if (c.served)
            video.serve_page(kBvid, details, {.state_lines = c.state_lines, .state_bvid = c.state_bvid});
        video.serve_details(kBvid, details);
        video.serve_stream_lists();

        ServiceGate gate;
        const VideoDetails found = look_up_video(kBvid, video.hosts(), "", gate);
        std::size_t endpoint = 0;
        for (const auto& request : service.requests()) {
            if (request.path() == "/x/web-interface/view") {
                ++endpoint;
                EXPECT_EQ(request.target, "/x/web-interface/view?bvid=BV1Ab411c7Xy");
            }
        }
        EXPECT_EQ(endpoint, 1u) << c.name;
        EXPECT_TRUE(found.readable) << c.name;
        EXPECT_EQ(found.title, "测试\\\"标题\\\" 2020") << c.name;
        EXPECT_EQ(found.names, "上传者/合作者甲/合作者乙") << c.name;
        EXPECT_EQ(found.document_text, details) << c.name;
    }
}

// A non-zero code, a code of 0 carrying the refusal message and a body that is not JSON all count
// as unreadable; requests are cleared per case so the counts below see only that lookup, and
// afterwards no portrait file exists.
TEST_F(LookUpVideo, RefusedOrFailedAnswersAreUnreadable) {
    struct Case {
        const char* name;
        std::string answer;
    };
    const Case cases[] = {
        {"refused", R"({"code":-412,"message":"请求被拦截","ttl":1,"data":null})"},
        {"refused with code 0", R"({"code":0,"message":"请求被拦截","data":{"title":"x"}})"},
        {"code other than 0", R"({"code":-404,"message":"啥都木有","ttl":1})"},
        {"not an answer", "<html>502</html>"},
    };
    for (const Case& c : cases) {
        service_.clear_requests();
        video_.serve_details(kBvid, c.answer);
        const VideoDetails found = look_up(kBvid);
        EXPECT_FALSE(found.readable) << c.name;
        EXPECT_TRUE(found.parts.empty()) << c.name;
        EXPECT_EQ(requests_to("/x/player/playurl"), 0u) << c.name;  // no streams of a video not read
        EXPECT_EQ(requests_to("/pictures/cover.jpg"), 0u) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(home_.path() + "/头像/上传者.jpg"));
}

// The page for the lower-case identifier is fetched, but its state names the mixed-case one, so it
// is not trusted and the endpoint is asked; both requests use the identifier exactly as passed.
TEST_F(LookUpVideo, LowerCaseIdentifierIsUsedAsWritten) {
    const std::string details = video_.file("view_three_parts.json");
    video_.serve_page("bv1ab411c7xy", details);  // the state names BV1Ab411c7Xy: not this identifier
    video_.serve_details("bv1ab411c7xy", details);
    video_.serve_stream_lists();

    const VideoDetails found = look_up("bv1ab411c7xy");
    EXPECT_EQ(requests_to("/video/bv1ab411c7xy"), 1u);
    ASSERT_EQ(requests_to("/x/web-interface/view"), 1u);
    EXPECT_TRUE(found.readable);
    EXPECT_EQ(found.category, "动画");
}

// With no staff the owner alone fills names and ids; the expected duration and publication texts
// are what duration_text(3600) and publication_time_text(0) give below.
TEST_F(LookUpVideo, SinglePartVideoWithoutStaff) {
    video_.serve_video("view_one_part.json");
    const VideoDetails found = look_up("BV1Cd411e7Fg");
    ASSERT_TRUE(found.readable);
    EXPECT_EQ(found.parts.size(), 1u);
    EXPECT_EQ(found.names, "独立作者");
    EXPECT_EQ(found.ids, "321");
    EXPECT_EQ(found.duration, "1小时0分0秒");
    EXPECT_EQ(found.published, "1970-01-01 08:00:00");
    EXPECT_EQ(found.description, "");
    EXPECT_EQ(read_bytes(portrait_file("独立作者")), video_.portrait_bytes());
}

// Portraits are written like the library's side files: whole under their names, never through a link under
// the old temporary name, under the name itself, or in the folder's place.
TEST_F(LookUpVideo, PortraitsAreNeverWrittenThroughALink) {
    video_.serve_video("view_three_parts.json");
    const std::string outside = home_.path() + "/outside";
    std::filesystem::create_directories(outside);
    std::ofstream(outside + "/kept.bin", std::ios::binary) << "outside bytes";
    std::ofstream(outside + "/empty.bin", std::ios::binary);
    std::filesystem::create_directories(home_.path() + "/头像");
    // The ".part" link stands where a temporary file would go and the other link takes a
    // portrait's own name; both targets must keep their bytes, and each portrait must end as a
    // regular file.
    std::filesystem::create_symlink(outside + "/kept.bin", portrait_file("上传者") + ".part");
    std::filesystem::create_symlink(outside + "/empty.bin", portrait_file("合作者甲"));

    look_up(kBvid);
    EXPECT_EQ(read_bytes(outside + "/kept.bin"), "outside bytes");
    EXPECT_EQ(read_bytes(outside + "/empty.bin"), "");
    for (const char* person : {"上传者", "合作者甲", "合作者乙"}) {
        EXPECT_FALSE(std::filesystem::is_symlink(portrait_file(person))) << person;
        EXPECT_EQ(read_bytes(portrait_file(person)), video_.portrait_bytes()) << person;
    }

    // The folder itself a link to another place: nothing goes there.
    std::filesystem::remove_all(home_.path() + "/头像");
    std::filesystem::create_directory_symlink(outside, home_.path() + "/头像");
    look_up(kBvid);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(outside)) names.push_back(entry.path().filename());
    // Entries are sorted because directory_iterator gives them in no fixed order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"empty.bin", "kept.bin"}));
}

// The owner's portrait fails with an HTML error page and the second staff member's with a bare
// 404; neither is written, the owner's existing file keeps "kept", and the empty file is replaced
// by the fetched bytes.
TEST_F(LookUpVideo, PortraitFilesAreWrittenOnlyWithBytes) {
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

    VideoDetails found = look_up(kBvid);
    EXPECT_EQ(read_bytes(portrait_file("上传者")), "kept");  // an existing portrait is never replaced
    EXPECT_EQ(found.owner_portrait, "");
    EXPECT_EQ(read_bytes(portrait_file("合作者甲")), video_.portrait_bytes());
    EXPECT_FALSE(std::filesystem::exists(portrait_file("合作者乙")));
    EXPECT_EQ(found.names, "上传者/合作者甲/合作者乙");  // the lookup went on
    EXPECT_EQ(found.sources.size(), 4u);

    video_.serve_pictures();  // the portrait is there now: the next lookup fetches it
    // This lookup returns the owner's fetched bytes even though the owner's file still holds
    // "kept", so the returned portrait comes from the fetch, not the file.
    found = look_up(kBvid);
    EXPECT_EQ(found.owner_portrait, video_.portrait_bytes());
    EXPECT_EQ(read_bytes(portrait_file("合作者乙")), video_.portrait_bytes());
    for (const auto& entry : std::filesystem::directory_iterator(home_.path() + "/头像")) {
        EXPECT_EQ(entry.path().extension(), ".jpg") << entry.path();  // no temporary file left behind
    }
}

// No cover or portrait is served, so both come back empty while the lookup stays readable and the
// other fields still fill.
TEST_F(LookUpVideo, MissingPicturesComeBackEmpty) {
    const std::string details = video_.file("view_three_parts.json");
    video_.serve_page(kBvid, details);
    video_.serve_stream_lists();
    const VideoDetails found = look_up(kBvid);
    ASSERT_TRUE(found.readable);
    EXPECT_EQ(found.cover, "");
    EXPECT_EQ(found.owner_portrait, "");
    EXPECT_EQ(found.videos, "3");
}

// duration_text splits seconds into hours, minutes and seconds, leaving out zero units only below
// the hour and showing hours within a day: 90061 is 86400 + 3600 + 60 + 1, so one hour, one
// minute, one second. publication_time_text reads eight hours ahead of the epoch, so 86400 gives
// the next day at 08:00:00.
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
