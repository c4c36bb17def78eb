#include "library/nfo.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/fake_service.h"
#include "support/refused_port.h"

namespace velmora {
namespace {

std::string tag_page(const std::vector<std::string>& tags) {
    std::string list;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (i > 0) list += ",";
        list += R"({"tag_id":)" + std::to_string(i + 1) + R"(,"tag_name":")" + tags[i] +
                R"(","cover":"","likes":0})";
    }
    return "<!DOCTYPE html><html><head><title>video</title></head><body><script>window.__INITIAL_STATE__={"
           "\"tags\":[" +
           list + "]};(function(){})();</script></body></html>";
}

// A part of a video as a task names it: the video read from its details document, the part's cid and title.
struct PartOf {
    Video video;
    std::string cid;
    std::string part;
};

PartOf task(const std::string& data, const std::string& cid = "5001", const std::string& part = "上") {
    return {read_video(R"({"code":0,"message":"0","data":)" + data + "}"), cid, part};
}

std::string nfo_of(const PartOf& task, const std::string& site) {
    return build_nfo(task.video, task.cid, task.part, site);
}

const std::string kVideo =
    R"({"bvid":"BV1xx411c7mD","aid":170001,"videos":2,"tname":"知识","title":"Q&A <特辑> 时间",)"
    R"("pubdate":1600000000,"desc":"line1\nline2 Q&A? <b>","owner":{"mid":1,"name":"A"},)"
    R"("staff":[{"mid":1,"name":"A"},{"mid":2,"name":"B"},{"mid":3,"name":"C"}],)"
    R"("dimension":{"width":1920,"height":1080,"rotate":0},)"
    R"("pages":[{"cid":5001,"page":1,"part":"上","duration":213},{"cid":5002,"page":2,"part":"下","duration":100}]})";

std::string actor(const std::string& name) {
    return "  <actor>\r\n    <name>" + name + "</name>\r\n    <type>Actor</type>\r\n  </actor>\r\n";
}

std::string genre_and_tag_blocks(const std::vector<std::string>& items) {
    std::string genres, tags;
    for (const auto& item : items) {
        genres += "  <genre>" + item + "</genre>\r\n";
        tags += "  <tag>" + item + "</tag>\r\n";
    }
    return genres + tags;
}

// The text between the end of the <num> line and the actor block.
std::string blocks_of(const std::string& nfo) {
    const auto from = nfo.find("</num>\r\n") + 8;
    const auto to = nfo.find("  <actor>");
    return nfo.substr(from, to - from);
}

std::string actors_of(const std::string& nfo) {
    const auto from = nfo.find("  <actor>");
    return nfo.substr(from, nfo.size() - from - std::string("</movie>").size());
}

TEST(BuildNfo, WholeFileOfAVideoWithStaffAndTags) {
    FakeService service;
    service.answer("GET", "/video/BV1xx411c7mD",
                   {.body = tag_page({"动画", "A&B", "测试"}), .content_type = "text/html; charset=utf-8"});
    const std::string site = service.base_url();

    const std::string nfo = nfo_of(task(kVideo), site);
    const std::string page = service.base_url() + "/video/BV1xx411c7mD";
    EXPECT_EQ(nfo,
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
              "<movie>\r\n"
              "  <plot>line1\r\nline2 QA &lt;b&gt;</plot>\r\n"
              "  <title>Q&amp;A &lt;特辑&gt; 时间</title>\r\n"
              "  <year>2020</year>\r\n"
              "  <mpaa>PG</mpaa>\r\n"
              "  <customrating>PG</customrating>\r\n"
              "  <countrycode>CN</countrycode>\r\n"
              "  <premiered>2020-09-13</premiered>\r\n"
              "  <release>2020-09-13</release>\r\n"
              "  <runtime>213秒</runtime>\r\n"
              "  <country>中国</country>\r\n"
              "  <id>BV1xx411c7mD</id>\r\n"
              "  <num>BV1xx411c7mD</num>\r\n" +
                  genre_and_tag_blocks({"测试", "A&amp;B", "动画", "上", "知识", "C", "B", "A", page, "cid:5001",
                                        "aid:170001", "1920x1080", "2020-09-13"}) +
                  actor("C") + actor("B") + actor("A") + "</movie>");

    ASSERT_EQ(service.request_count(), 1u);
    EXPECT_EQ(service.last_request().method, "GET");
    EXPECT_FALSE(service.last_request().has_header("Cookie"));
}

TEST(BuildNfo, ActorsAreTheOwnerAndTheFurtherStaffLastFirst) {
    const RefusedPort nowhere;
    const std::string site = nowhere.base_url();
    struct Case {
        std::string owner_and_staff;  // JSON members of data
        std::string actors;           // expected block
        std::string actor_genres;     // expected genre items from the actors, in block order
    };
    const Case cases[] = {
        {R"("owner":{"name":"A"})", actor("A"), "A"},
        {R"("owner":{"name":"A"},"staff":[])", actor("A"), "A"},
        {R"("owner":{"name":"A"},"staff":[{"name":"A"}])", actor("A"), "A"},
        {R"("owner":{"name":"A"},"staff":[{"name":"A"},{"name":"B"},{"name":"C"}])",
         actor("C") + actor("B") + actor("A"), "C|B|A"},
        // An empty name starts the block over with the empty form.
        {R"("owner":{"name":""},"staff":[{"name":"x"},{"name":"B"},{"name":"C"}])",
         actor("C") + actor("B") + actor(""), "C|B"},
        {R"("title":"none")", actor(""), ""},
        {R"("owner":{"name":"R&D <1>"})", actor("R&amp;D &lt;1&gt;"), "R&amp;D &lt;1&gt;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owner_and_staff);
        const std::string nfo = nfo_of(task(R"({"bvid":"BV1","tname":"T",)" + c.owner_and_staff + "}"), site);
        EXPECT_EQ(actors_of(nfo), c.actors);
        std::string genres;
        const std::string blocks = blocks_of(nfo);
        for (std::size_t at = blocks.find("<genre>"); at != std::string::npos; at = blocks.find("<genre>", at + 1)) {
            const auto end = blocks.find("</genre>", at);
            genres += blocks.substr(at + 7, end - at - 7) + "|";
        }
        // Page tags are missing: the part name comes first, then the category, then the actors.
        const std::string expected = "上|T|" + (c.actor_genres.empty() ? "" : c.actor_genres + "|");
        EXPECT_EQ(genres.substr(0, expected.size()), expected);
    }
}

TEST(BuildNfo, UnreachablePageLeavesTheTagsOut) {
    const RefusedPort nowhere;
    const std::string site = nowhere.base_url();
    const std::string base = site;
    const std::string nfo = nfo_of(task(kVideo), site);
    EXPECT_EQ(blocks_of(nfo), genre_and_tag_blocks({"上", "知识", "C", "B", "A", base + "/video/BV1xx411c7mD",
                                                    "cid:5001", "aid:170001", "1920x1080", "2020-09-13"}));
    EXPECT_NE(nfo.find("  <runtime>213秒</runtime>\r\n"), std::string::npos);
}

TEST(BuildNfo, PageWithoutTagsAndTasksWithoutValues) {
    FakeService service;
    service.answer("GET", "/video/BV1xx411c7mD", {.body = "<html>no tag list here</html>"});
    const std::string site = service.base_url();
    const std::string base = service.base_url();

    EXPECT_EQ(blocks_of(nfo_of(task(kVideo), site)),
              genre_and_tag_blocks({"上", "知识", "C", "B", "A", base + "/video/BV1xx411c7mD", "cid:5001",
                                    "aid:170001", "1920x1080", "2020-09-13"}));

    // Nothing known: the date of time 0, empty places, no page.
    const std::string empty = build_nfo(Video{}, "", "", site);
    EXPECT_NE(empty.find("  <plot></plot>\r\n  <title></title>\r\n  <year>1970</year>\r\n"), std::string::npos);
    EXPECT_NE(empty.find("  <premiered>1970-01-01</premiered>\r\n"), std::string::npos);
    EXPECT_NE(empty.find("  <runtime>秒</runtime>\r\n"), std::string::npos);
    EXPECT_EQ(blocks_of(empty),
              genre_and_tag_blocks({base + "/video/", "cid:", "aid:", "x", "1970-01-01"}));
    EXPECT_EQ(actors_of(empty), actor(""));

    // A run of separators that collapses to an empty item starts the genre and tag blocks over.
    const std::string bars = nfo_of(task(kVideo, "5001", "|||||"), site);
    EXPECT_EQ(blocks_of(bars), "  <genre>无类别</genre>\r\n  <tag>无标签</tag>\r\n");
}

// A duration the answer made up is clamped: never below zero, never beyond a week, in either file.
TEST(BuildNfo, DurationsAreClampedToSaneValues) {
    const RefusedPort nowhere;
    struct Case {
        std::int64_t seconds;
        const char* runtime;  // the video's
        const char* minutes;  // the episode's; empty: left out
    };
    const Case cases[] = {
        {-5, "0秒", ""},
        {213, "213秒", "4"},
        {std::numeric_limits<std::int64_t>::max(), "604800秒", "10080"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        Video video;
        video.parts.push_back({.cid = "5001", .title = "上", .duration = c.seconds, .episode_id = "9"});
        const std::string nfo = build_nfo(video, "5001", "上", nowhere.base_url());
        EXPECT_NE(nfo.find(std::string("  <runtime>") + c.runtime + "</runtime>\r\n"), std::string::npos) << nfo;
        const std::string episode = build_episode_nfo(video, "5001");
        const std::string minutes = *c.minutes ? std::string("<runtime>") + c.minutes + "</runtime>" : "<runtime>";
        EXPECT_EQ(episode.find(minutes) != std::string::npos, *c.minutes != '\0') << episode;
    }
}

TEST(BuildNfo, ValuesAreWrittenAsTheyAreNotFilledIntoEachOther) {
    const RefusedPort nowhere;
    const std::string site = nowhere.base_url();
    // Words that also name places of the file stay words.
    const std::string nfo = nfo_of(task(
        R"({"bvid":"BV1","title":"标题 时间 番号 演员 简介","desc":"年份 时长","tname":"类别","pubdate":1600000000})",
        "1", "标签"), site);
    EXPECT_NE(nfo.find("  <title>标题 时间 番号 演员 简介</title>\r\n"), std::string::npos);
    EXPECT_NE(nfo.find("  <plot>年份 时长</plot>\r\n"), std::string::npos);
    EXPECT_NE(nfo.find("  <genre>标签</genre>\r\n  <genre>类别</genre>\r\n"), std::string::npos);
    // Escapes of the JSON text other than line breaks stay as they are written there.
    const std::string quoted = nfo_of(task(R"({"bvid":"BV1","title":"say \"hi\"","desc":"a\tb\rc"})"), site);
    EXPECT_NE(quoted.find(R"(  <title>say \"hi\"</title>)"), std::string::npos);
    EXPECT_NE(quoted.find(R"(  <plot>a\tbc</plot>)"), std::string::npos);
    // So do backslashes and the characters JSON writes as escapes, in names as in titles.
    const std::string escapes =
        nfo_of(task(R"({"bvid":"BV1","title":"a\\b\u2028c\/d","owner":{"name":"q\"1"}})", "1", "p\\2"), site);
    EXPECT_NE(escapes.find(R"(  <title>a\\b\u2028c/d</title>)"), std::string::npos);
    EXPECT_NE(escapes.find(R"(    <name>q\"1</name>)"), std::string::npos);
    EXPECT_NE(escapes.find(R"(  <genre>p\\2</genre>)"), std::string::npos);
}

}  // namespace
}  // namespace velmora
