/*
 * Checks the NFO documents built for a video: show files from build_nfo and build_season_nfo, and
 * episode files from build_episode_nfo, each given a Video that read_video takes from a details
 * document the helpers here wrap. When build_nfo is given a site address it requests that site's
 * video page for tags. So tests either serve the page from a FakeService, point at a RefusedPort
 * so the tags are missing, or serve a page with no tag list. The slicing helpers cut the genre and
 * tag section and the actor section out of a result, so most cases compare just those, while the
 * last test compares whole files byte for byte with fixtures.
 */
#include "library/nfo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "foundation/text.h"
#include "support/fake_service.h"
#include "support/refused_port.h"

namespace velmora {
namespace {

// Builds a video page whose script assigns window.__INITIAL_STATE__ an object with a tags array;
// entries are numbered from 1 in the given order and separated by commas only between them, so
// {"x","y"} gives tag_id 1 then 2. Names go in unescaped, which is why a tag A&B shows up in the
// expected NFO as A&amp;B.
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
    // The video as read_video returns it; build_nfo takes it together with the cid and the part
    // title below.
    Video video;
    std::string cid;
    std::string part;
};

// Wraps data in an envelope with code 0 so read_video finds it as the data member; the default cid
// and part title match the first part of kVideo.
PartOf task(const std::string& data, const std::string& cid = "5001", const std::string& part = "上") {
    return {read_video(R"({"code":0,"message":"0","data":)" + data + "}"), cid, part};
}

// Uses the form of build_nfo that takes no NfoOptions.
std::string nfo_of(const PartOf& task, const std::string& site) {
    return build_nfo(task.video, task.cid, task.part, site);
}

// Two parts and three staff members, the first of whom is also the owner; the title and
// description hold '&', '<', '>', '?' and a JSON line break to show how each field treats them.
// With task's default cid, part 上 of 213 seconds is the one whose runtime the tests expect as 4.
const std::string kVideo =
    R"({"bvid":"BV1xx411c7mD","aid":170001,"videos":2,"tname":"知识","title":"Q&A <特辑> 时间",)"
    R"("pubdate":1600000000,"desc":"line1\nline2 Q&A? <b>","owner":{"mid":1,"name":"A"},)"
    R"("staff":[{"mid":1,"name":"A"},{"mid":2,"name":"B"},{"mid":3,"name":"C"}],)"
    R"("dimension":{"width":1920,"height":1080,"rotate":0},)"
    R"("pages":[{"cid":5001,"page":1,"part":"上","duration":213},{"cid":5002,"page":2,"part":"下","duration":100}]})";

// Expected actor entry: an empty name gives the form with no role line, and the thumb line appears
// only when a thumb is passed; staff take the default role, and the cases pass UP主 for the owner.
std::string actor(const std::string& name, const std::string& role = "参与者", const std::string& thumb = "") {
    if (name.empty()) return "  <actor>\r\n    <name></name>\r\n    <type>Actor</type>\r\n  </actor>\r\n";
    return "  <actor>\r\n    <name>" + name + "</name>\r\n    <role>" + role + "</role>\r\n    <type>Actor</type>\r\n" +
           (thumb.empty() ? "" : "    <thumb>" + thumb + "</thumb>\r\n") + "  </actor>\r\n";
}

// All genre lines come before all tag lines, and both list the same items in the same order.
std::string genre_and_tag_blocks(const std::vector<std::string>& items) {
    std::string genres, tags;
    for (const auto& item : items) {
        genres += "  <genre>" + item + "</genre>\r\n";
        tags += "  <tag>" + item + "</tag>\r\n";
    }
    return genres + tags;
}

// The text between the end of the <uniqueid> line and the actor block.
std::string blocks_of(const std::string& nfo) {
    // 13 is the length of "</uniqueid>\r\n", so the slice starts on the first line after the
    // uniqueid element.
    const auto from = nfo.find("</uniqueid>\r\n") + 13;
    const auto to = nfo.find("  <actor>");
    // A length of to - from stops just before the first actor, so only the genre and tag lines
    // remain.
    return nfo.substr(from, to - from);
}

// Takes everything from the first actor to the end, minus the length of "</tvshow>"; the expected
// whole file ends in those bytes with no line break after them.
std::string actors_of(const std::string& nfo) {
    const auto from = nfo.find("  <actor>");
    return nfo.substr(from, nfo.size() - from - std::string("</tvshow>").size());
}

TEST(BuildNfo, WholeFileOfAVideoWithStaffAndTags) {
    FakeService service;
    // The page lists 动画, A&B, 测试; the expected blocks carry them in reverse order ahead of the
    // part name.
    service.answer("GET", "/video/BV1xx411c7mD",
                   {.body = tag_page({"动画", "A&B", "测试"}), .content_type = "text/html; charset=utf-8"});
    const std::string site = service.base_url();

    const std::string nfo = nfo_of(task(kVideo), site);
    const std::string page = service.base_url() + "/video/BV1xx411c7mD";
    // The plot turns the JSON line break into \r\n, drops '&' and '?' and escapes '<' and '>',
    // while the title escapes '&' as &amp;. After the page tags the items run: part name,
    // category, staff last first, page address, cid, aid, width x height, then the publish date.
    EXPECT_EQ(nfo,
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
              "<tvshow>\r\n"
              "  <plot>line1\r\nline2 QA &lt;b&gt;</plot>\r\n"
              "  <title>Q&amp;A &lt;特辑&gt; 时间</title>\r\n"
              "  <year>2020</year>\r\n"
              "  <mpaa>PG</mpaa>\r\n"
              "  <customrating>PG</customrating>\r\n"
              "  <countrycode>CN</countrycode>\r\n"
              "  <premiered>2020-09-13</premiered>\r\n"
              "  <release>2020-09-13</release>\r\n"
              "  <runtime>4</runtime>\r\n"
              "  <country>中国</country>\r\n"
              "  <studio>A</studio>\r\n"
              "  <id>BV1xx411c7mD</id>\r\n"
              "  <num>BV1xx411c7mD</num>\r\n"
              "  <uniqueid type=\"bilibili\" default=\"true\">BV1xx411c7mD</uniqueid>\r\n" +
                  genre_and_tag_blocks({"测试", "A&amp;B", "动画", "上", "知识", "C", "B", "A", page, "cid:5001",
                                        "aid:170001", "1920x1080", "2020-09-13"}) +
                  actor("C") + actor("B") + actor("A", "UP主") + "</tvshow>");

    // Exactly one request reached the service: a GET that carries no Cookie header.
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
    // The first staff entry is never listed on its own. With owner A and staff A, B, C only C, B
    // and then the owner appear, and with an empty owner the first staff name x is dropped as
    // well. A portrait address fills the thumb with '&' escaped, and the owner's own face is the
    // one used for the owner.
    const Case cases[] = {
        {R"("owner":{"name":"A"})", actor("A", "UP主"), "A"},
        {R"("owner":{"name":"A"},"staff":[])", actor("A", "UP主"), "A"},
        {R"("owner":{"name":"A"},"staff":[{"name":"A"}])", actor("A", "UP主"), "A"},
        {R"("owner":{"name":"A"},"staff":[{"name":"A"},{"name":"B"},{"name":"C"}])",
         actor("C") + actor("B") + actor("A", "UP主"), "C|B|A"},
        // An empty name starts the block over with the empty form.
        {R"("owner":{"name":""},"staff":[{"name":"x"},{"name":"B"},{"name":"C"}])",
         actor("C") + actor("B") + actor(""), "C|B"},
        {R"("title":"none")", actor(""), ""},
        {R"("owner":{"name":"R&D <1>"})", actor("R&amp;D &lt;1&gt;", "UP主"), "R&amp;D &lt;1&gt;"},
        // Each actor's picture: the portrait's address.
        {R"("owner":{"name":"A","face":"http://i0.example/a.jpg?x=1&y=2"},"staff":[{"name":"A"},{"name":"B","face":"http://i0.example/b.jpg"}])",
         actor("B", "参与者", "http://i0.example/b.jpg") + actor("A", "UP主", "http://i0.example/a.jpg?x=1&amp;y=2"), "B|A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owner_and_staff);
        // Only bvid and the category T are fixed; task supplies the part title 上 by default.
        const std::string nfo = nfo_of(task(R"({"bvid":"BV1","tname":"T",)" + c.owner_and_staff + "}"), site);
        EXPECT_EQ(actors_of(nfo), c.actors);
        std::string genres;
        const std::string blocks = blocks_of(nfo);
        // Collects each genre's text followed by '|'; 7 is the length of "<genre>".
        for (std::size_t at = blocks.find("<genre>"); at != std::string::npos; at = blocks.find("<genre>", at + 1)) {
            const auto end = blocks.find("</genre>", at);
            genres += blocks.substr(at + 7, end - at - 7) + "|";
        }
        // Page tags are missing: the part name comes first, then the category, then the actors.
        const std::string expected = "上|T|" + (c.actor_genres.empty() ? "" : c.actor_genres + "|");
        // Only a prefix is compared, because the address, cid, aid, size and date items follow the
        // actor genres.
        EXPECT_EQ(genres.substr(0, expected.size()), expected);
    }
}

TEST(BuildNfo, UnreachablePageLeavesTheTagsOut) {
    const RefusedPort nowhere;
    const std::string site = nowhere.base_url();
    const std::string base = site;
    // The refused port makes the page request fail: the blocks lose only the page tags, and the
    // runtime is still written.
    const std::string nfo = nfo_of(task(kVideo), site);
    EXPECT_EQ(blocks_of(nfo), genre_and_tag_blocks({"上", "知识", "C", "B", "A", base + "/video/BV1xx411c7mD",
                                                    "cid:5001", "aid:170001", "1920x1080", "2020-09-13"}));
    EXPECT_NE(nfo.find("  <runtime>4</runtime>\r\n"), std::string::npos);
}

TEST(BuildNfo, PageWithoutTagsAndTasksWithoutValues) {
    FakeService service;
    // A page with no initial state gives the same blocks as an unreachable one.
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
    // A runtime or uploader that is not known is left out rather than written as nothing.
    EXPECT_EQ(empty.find("<runtime>"), std::string::npos);
    EXPECT_EQ(empty.find("<studio>"), std::string::npos);
    // With every value empty the items keep their prefixes: the page address ends in /video/, cid:
    // and aid: stand bare, the size is just x, and the date is that of time 0.
    EXPECT_EQ(blocks_of(empty),
              genre_and_tag_blocks({base + "/video/", "cid:", "aid:", "x", "1970-01-01"}));
    EXPECT_EQ(actors_of(empty), actor(""));

    // A run of separators that collapses to an empty item starts the genre and tag blocks over.
    const std::string bars = nfo_of(task(kVideo, "5001", "|||||"), site);
    // Of all the usual items none is left, not even the category, actors or address: one genre
    // line and one tag line remain, each holding a fallback word.
    EXPECT_EQ(blocks_of(bars), "  <genre>无类别</genre>\r\n  <tag>无标签</tag>\r\n");
}

// A duration the answer made up is clamped: never below zero, never beyond a week, in either file.
TEST(BuildNfo, DurationsAreClampedToSaneValues) {
    const RefusedPort nowhere;
    struct Case {
        std::int64_t seconds;
        const char* minutes;  // the show's and the episode's; empty: left out
    };
    // 10080 is 7 × 24 × 60, the minutes in a week, which the int64 maximum is held to; -5 seconds
    // writes no runtime at all, and 213 seconds gives 4.
    const Case cases[] = {
        {-5, ""},
        {213, "4"},
        {std::numeric_limits<std::int64_t>::max(), "10080"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        Video video;
        // The only part has cid 5001, the cid both builders are given, so its duration is the one
        // they read.
        video.parts.push_back({.cid = "5001", .title = "上", .duration = c.seconds, .episode_id = "9"});
        const std::string nfo = build_nfo(video, "5001", "上", nowhere.base_url());
        const std::string episode = build_episode_nfo(video, "5001", 1, "");
        // With no expected minutes the search is for the bare opening tag, whose absence shows
        // that the runtime was left out.
        const std::string minutes = *c.minutes ? std::string("<runtime>") + c.minutes + "</runtime>" : "<runtime>";
        EXPECT_EQ(nfo.find(minutes) != std::string::npos, *c.minutes != '\0') << nfo;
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
    // The part name 标签 comes as a genre ahead of the category 类别.
    EXPECT_NE(nfo.find("  <genre>标签</genre>\r\n  <genre>类别</genre>\r\n"), std::string::npos);
    // Escapes of the JSON text other than line breaks stay as they are written there.
    const std::string quoted = nfo_of(task(R"({"bvid":"BV1","title":"say \"hi\"","desc":"a\tb\rc"})"), site);
    EXPECT_NE(quoted.find(R"(  <title>say \"hi\"</title>)"), std::string::npos);
    // The \r escape is dropped, while \t stays as a backslash and t; the raw strings keep every
    // backslash that the JSON text holds.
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

namespace velmora {
namespace {

// The demo videos as their details documents describe them: one part, three parts, and a bangumi season as the
// season answer is read into a video.
const std::string kOnePart =
    R"({"bvid":"BV1Si411n7Gl","aid":180001,"videos":1,"tname":"生活","title":"一段演示","pubdate":1700000000,)"
    R"("desc":"第一行\n第二行 & 更多","owner":{"mid":321,"name":"演示者","face":"http://i0.hdslb.com/bfs/face/a.jpg"},)"
    R"("dimension":{"width":1920,"height":1080,"rotate":0},)"
    R"("pages":[{"cid":6001,"page":1,"part":"一段演示","duration":486,)"
    R"("first_frame":"http://i0.hdslb.com/bfs/storyff/6001.jpg"}]})";
// The staff list repeats the owner first, then a second person whose name holds '<' and '>'; the
// middle part's title holds '&'.
const std::string kThreeParts =
    R"({"bvid":"BV1De411m7Ab","aid":170001,"videos":3,"tname":"知识","title":"教程 2","pubdate":1700000000,)"
    R"("desc":"一段演示用的视频","owner":{"mid":321,"name":"演示者","face":"http://i0.hdslb.com/bfs/face/a.jpg"},)"
    R"("staff":[{"mid":321,"name":"演示者","face":"http://i0.hdslb.com/bfs/face/a.jpg"},)"
    R"({"mid":322,"name":"配音 <乙>","face":"http://i0.hdslb.com/bfs/face/b.jpg"}],)"
    R"("dimension":{"width":1920,"height":1080,"rotate":0},"pages":[)"
    R"({"cid":5001,"page":1,"part":"开场","duration":59},{"cid":5002,"page":2,"part":"正片 & 问答","duration":600},)"
    R"({"cid":5003,"page":3,"part":"花絮","duration":61}]})";
// Numbers arrive as strings, the owner's fields are empty and each page has its own ep_id, bvid
// and first frame; only the second page has pub_time, and pgc_season_id is a member the other two
// documents lack.
const std::string kBangumi =
    R"({"bvid":"ss4501","pgc_season_id":"4501","aid":"77001","title":"演示番剧","tname":"番剧",)"
    R"("desc":"一部演示用的番剧","pic":"http://i0.hdslb.com/bfs/bangumi/cover.jpg","pubdate":1700000000,"videos":2,)"
    R"("owner":{"mid":"","name":"","face":""},"pages":[)"
    R"({"cid":"9101","page":1,"part":"第1集的标题","duration":1440,"ep_id":"330001","bvid":"BV1Ep0000001",)"
    R"("first_frame":"http://i0.hdslb.com/bfs/archive/e1.jpg"},)"
    R"({"cid":"9102","page":2,"part":"第2集的标题","duration":1420,"ep_id":"330002","bvid":"BV1Ep0000002","pub_time":1700604800,)"
    R"("first_frame":"http://i0.hdslb.com/bfs/archive/e2.jpg"}]})";

// The file of tests/data/nfo with "{{site}}" standing for the main site's address. A differing result is kept
// beside the test's other temporary files, to be looked at.
void expect_fixture(const std::string& name, const std::string& actual, const std::string& site) {
    // Read in binary so \r\n line ends reach the comparison unchanged; every "{{site}}" is
    // replaced by the running service's address.
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/nfo/" + name, std::ios::binary);
    const std::string expected = replace_pairs(
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), {{"{{site}}", site}});
    // A mismatch writes the actual bytes into the test temporary folder and records a failure
    // without stopping, so the remaining fixtures are still checked.
    if (actual == expected) return;
    const std::string kept = ::testing::TempDir() + name;
    std::ofstream(kept, std::ios::binary) << actual;
    ADD_FAILURE() << name << " differs; the result is in " << kept;
}

// One video, its show file in both field settings and each part's file.
TEST(NfoFiles, ShowAndEpisodeFilesAreByteExact) {
    FakeService service;
    for (const char* bvid : {"BV1Si411n7Gl", "BV1De411m7Ab"}) {
        service.answer("GET", std::string("/video/") + bvid,
                       {.body = tag_page({"演示", "教程&入门"}), .content_type = "text/html; charset=utf-8"});
    }
    const std::string site = service.base_url();
    // added is a fixed time, so the output stays the same from run to run; local_portrait returns
    // a local file only for the name 演示者 and empty text for anyone else.
    NfoOptions original{.added = 1700003600, .local_portrait = [](const std::string& name) {
        return name == "演示者" ? std::string("/home/u/.local/share/velmora/头像/演示者.jpg") : std::string();
    }};
    // The clean options differ from the original ones only in clean_fields.
    NfoOptions clean = original;
    clean.clean_fields = true;

    const struct {
        const char* name;
        const std::string& data;
        int parts;
    } videos[] = {{"one_part", kOnePart, 1}, {"three_parts", kThreeParts, 3}, {"bangumi", kBangumi, 2}};
    for (const auto& each : videos) {
        SCOPED_TRACE(each.name);
        const Video video = read_video(R"({"code":0,"message":"0","data":)" + each.data + "}");
        ASSERT_EQ(video.parts.size(), static_cast<std::size_t>(each.parts));
        const VideoPart& first = video.parts.front();
        // A video with no season_id gets two show files, one for each option set; a season gets
        // one, from build_season_nfo with no options.
        if (video.season_id.empty()) {
            expect_fixture(std::string(each.name) + ".tvshow.nfo",
                           build_nfo(video, first.cid, first.title, site, original), site);
            expect_fixture(std::string(each.name) + ".clean.tvshow.nfo",
                           build_nfo(video, first.cid, first.title, site, clean), site);
        } else {
            expect_fixture(std::string(each.name) + ".tvshow.nfo", build_season_nfo(video), site);
        }
        for (int n = 1; n <= each.parts; ++n) {
            // Episode n's thumb is named by its part title, S1E and n plus -thumb.jpg, e.g.
            // 开场S1E1-thumb.jpg for the first of the three parts.
            const std::string stem = video.parts[n - 1].title + "S1E" + std::to_string(n);
            expect_fixture(std::string(each.name) + ".S1E" + std::to_string(n) + ".nfo",
                           build_episode_nfo(video, video.parts[n - 1].cid, n, stem + "-thumb.jpg"), site);
        }
    }
    // A cid that names no part gives an empty episode file; this envelope has no code member.
    EXPECT_EQ(build_episode_nfo(read_video(R"({"data":)" + kOnePart + "}"), "404", 1, ""), "");
}

}  // namespace
}  // namespace velmora
