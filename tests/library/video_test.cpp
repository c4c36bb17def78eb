/*
 * Checks read_video on details documents: each data member lands in its Video field, and the whole
 * text is kept in document. Text that does not parse, or that lacks these members, gives empty
 * fields.
 */
#include "library/video.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

TEST(ReadVideo, EveryFieldOfADetailsDocument) {
    // The raw strings keep the JSON escapes, so the title read back holds a real quote and
    // backslash; the second staff mid and the second cid are given as strings.
    const std::string text =
        R"({"code":0,"data":{"bvid":"BV1xx411c7mD","aid":170001,"videos":2,"tname":"知识","title":"Q\"A\\1",)"
        R"("pic":"http://img/c.jpg","pubdate":1600000000,"desc":"a\nb","owner":{"mid":1,"name":"A","face":"http://f/a"},)"
        R"("staff":[{"mid":1,"name":"A","face":"http://f/a"},{"mid":"2","name":"B","face":"http://f/b"}],)"
        R"("stat":{"view":7,"like":6,"coin":5,"favorite":4,"share":3,"reply":2,"danmaku":1},)"
        R"("dimension":{"width":1920,"height":1080},)"
        R"("pages":[{"cid":5001,"part":"上","duration":213},{"cid":"5002","part":"下"}]}})";
    const Video v = read_video(text);
    // The document is kept byte for byte, envelope included.
    EXPECT_EQ(v.document, text);
    EXPECT_EQ(v.bvid, "BV1xx411c7mD");
    EXPECT_EQ(v.aid, "170001");
    EXPECT_EQ(v.title, "Q\"A\\1");
    EXPECT_EQ(v.category, "知识");
    EXPECT_EQ(v.description, "a\nb");
    EXPECT_EQ(v.cover, "http://img/c.jpg");
    EXPECT_EQ(v.part_count, 2);
    EXPECT_EQ(v.published, 1600000000);
    EXPECT_EQ(v.width, 1920);
    EXPECT_EQ(v.height, 1080);
    EXPECT_EQ(v.owner.mid, "1");
    EXPECT_EQ(v.owner.face, "http://f/a");
    ASSERT_EQ(v.staff.size(), 2u);
    EXPECT_EQ(v.staff[1].mid, "2");  // numbers as decimal text read alike
    EXPECT_EQ(v.staff[1].name, "B");
    ASSERT_EQ(v.parts.size(), 2u);
    EXPECT_EQ(v.parts[0].cid, "5001");
    EXPECT_EQ(v.parts[0].title, "上");
    EXPECT_EQ(v.parts[0].duration, 213);
    EXPECT_EQ(v.parts[1].cid, "5002");
    // The second page has no duration, and it reads as false.
    EXPECT_FALSE(v.parts[1].duration);
    EXPECT_EQ(v.counts.views, 7);
    EXPECT_EQ(v.counts.likes, 6);
    EXPECT_EQ(v.counts.favourites, 4);
    EXPECT_EQ(v.counts.danmaku, 1);
}

// A document that could not be read, or has no video fields, gives an empty video, never a guess.
TEST(ReadVideo, MissingFieldsStayEmpty) {
    // Empty text, text that is not JSON, an error code with no data, and empty data.
    for (const std::string text : {"", "not json", R"({"code":-404})", R"({"data":{}})"}) {
        SCOPED_TRACE(text);
        const Video v = read_video(text);
        EXPECT_EQ(v.document, text);
        EXPECT_EQ(v.bvid, "");
        EXPECT_EQ(v.aid, "");
        EXPECT_EQ(v.part_count, 0);
        EXPECT_FALSE(v.width);
        EXPECT_TRUE(v.parts.empty());
        EXPECT_TRUE(v.staff.empty());
    }
}

}  // namespace
}  // namespace velmora
