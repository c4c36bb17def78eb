// A part's comments read from the player's segment list on the fake service: every segment merged, a comment
// met twice kept once, and the capped XML taken instead when a segment does not come whole.
#include "service/comment_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/danmaku.h"
#include "support/comment_segments.h"
#include "support/demo_catalogue.h"
#include "support/fake_service.h"

namespace velmora {
namespace {

// Counts every match of part in text, overlapping ones included, because each new search starts
// one past the last match. For example, "aaa" searched for "aa" gives 2.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The fixture has one fake service that plays every host. The XML document is registered at
// /77.xml so that any fallback finds it. segments_ registers segment answers on that same service.
class CommentDocument : public ::testing::Test {
  protected:
    CommentDocument() {
        const std::string base = service_.base_url();
        // All five host entries point at the one fake service, so segment requests and the XML
        // fetch both land where asked() can count them.
        hosts_ = ServiceHosts{base, base, base, base, base};
        service_.answer("GET", "/77.xml", {.body = raw_deflate(xml_), .content_type = "text/xml"});
    }
    // Uses "77" as the oid and "880001" as the pid (see the request target checked below), with
    // SESSDATA=s as the session. The seconds decide how many segments are asked.
    std::string fetch(std::int64_t seconds, DanmakuSource source = DanmakuSource::segments) {
        return fetch_comment_document(hosts_, {"77", "880001", seconds}, "SESSDATA=s", source);
    }
    // Compares path() rather than the full target, so requests that differ only in segment_index
    // all count toward the same total.
    std::size_t asked(const std::string& path) const {
        std::size_t n = 0;
        for (const RecordedRequest& request : service_.requests()) n += request.path() == path;
        return n;
    }

    FakeService service_;
    CommentSegments segments_{service_};
    ServiceHosts hosts_;
    // Its one comment, with text that appears in no segment, shows that a returned document came
    // from the XML fallback.
    const std::string xml_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i>"
                             "<d p=\"1.0,1,25,16777215,1600000000,0,aa,9,10\">来自XML</d></i>";
};

// The count is the length divided by 360 s, rounded up. Zero and negative lengths give none, and
// very long parts stop at 240. So 361 s gives 2, 1080 s gives exactly 3, and 2^40 s gives 240.
TEST(SegmentCount, OnePerSixMinutesOfThePart) {
    const std::pair<std::int64_t, int> cases[] = {
        {0, 0}, {-5, 0}, {1, 1}, {360, 1}, {361, 2}, {1080, 3}, {std::int64_t{1} << 40, 240}};
    for (const auto& [seconds, count] : cases) EXPECT_EQ(segment_count(seconds), count) << seconds;
}

TEST_F(CommentDocument, EverySegmentMergedEachCommentOnce) {
    // Three segments for 13 minutes: the middle one holds nothing, the last repeats a comment of the first.
    segments_.serve("77", {{.body = segment_answer({{.id = 11, .progress = 1500, .text = "第一段"},
                                                    {.id = 12, .progress = 359000, .mode = 5, .text = "段尾"}})},
                           {.body = ""},
                           {.body = segment_answer({{.id = 12, .progress = 359000, .mode = 5, .text = "段尾"},
                                                    {.id = 13, .progress = 725250, .text = "第三段"}})}});
    // 13 minutes is 780 s, and 780 / 360 rounded up gives the three segments served above.
    const std::string document = fetch(13 * 60);

    // Even the empty middle segment is asked for. The XML is never asked, because every segment
    // came whole.
    EXPECT_EQ(asked("/x/v2/dm/web/seg.so"), 3u);
    EXPECT_EQ(asked("/77.xml"), 0u);
    // Segments give 2 + 0 + 2 comments, but id 12 appears twice and is kept once, which leaves 3
    // elements.
    EXPECT_EQ(count_of(document, "<d p="), 3u) << document;
    // Progress is in milliseconds and is written as seconds with five decimals: 1500 becomes
    // 1.50000. Fields the case leaves unset still appear in the attribute.
    EXPECT_NE(document.find("<d p=\"1.50000,1,25,16777215,1700000000,0,a1b2c3d4,11,10\">第一段</d>"),
              std::string::npos)
        << document;
    // 725250 ms becomes 725.25000, a time that falls in the third segment (720 s to 1080 s).
    EXPECT_NE(document.find("<d p=\"725.25000,1,25,16777215,1700000000,0,a1b2c3d4,13,10\">第三段</d>"),
              std::string::npos);
    EXPECT_EQ(count_of(document, "段尾"), 1u);
    // The limit here is 3, matching the three comments kept.
    EXPECT_NE(document.find("<maxlimit>3</maxlimit>"), std::string::npos);

    // The request as the web player makes it, with the session.
    const RecordedRequest first = service_.requests().front();
    // Segment indexes start at 1.
    EXPECT_EQ(first.target, "/x/v2/dm/web/seg.so?type=1&oid=77&pid=880001&segment_index=1");
    EXPECT_NE(first.header("Cookie").find("SESSDATA=s"), std::string::npos);
}

// Each case serves a good first segment and a failing second one. 700 s needs two segments, so the
// failure always hits the last.
TEST_F(CommentDocument, TheXmlWhenASegmentDoesNotComeWhole) {
    const std::string whole = segment_answer({{.id = 21, .progress = 400000, .text = "第二段的评论"}});
    struct Case {
        const char* what;
        FakeService::Answer second;
    };
    const Case cases[] = {
        {"cut body", {.body = whole.substr(0, whole.size() - 4)}},
        {"refused in JSON", {.body = kSegmentRefusal, .content_type = "application/json"}},
        {"not found", {.status = 404, .body = ""}},
        {"connection dropped", {.body = whole, .cut_after = 3}},
    };
    for (const Case& c : cases) {
        segments_.serve("77", {{.body = segment_answer({{.id = 1, .text = "第一段"}})}, c.second});
        // The result equals the XML byte for byte, so nothing from the good first segment is
        // merged in.
        EXPECT_EQ(fetch(700), xml_) << c.what;
    }
}

TEST_F(CommentDocument, TheXmlAloneWhenAskedOrWhenTheLengthIsUnknown) {
    segments_.serve("77", {{.body = segment_answer({{.id = 1, .text = "分段"}})}});
    // Asking for the XML source skips the segments, even though one is served.
    EXPECT_EQ(fetch(60, DanmakuSource::xml), xml_);
    // A length of 0 gives zero segments, so the XML is taken.
    EXPECT_EQ(fetch(0), xml_);
    EXPECT_EQ(asked("/x/v2/dm/web/seg.so"), 0u);
}

TEST_F(CommentDocument, MarkupInACommentStaysText) {
    // The first text mixes XML specials, a newline and a control byte. The second imitates a
    // closing tag followed by a new element.
    segments_.serve("77", {{.body = segment_answer({{.id = 1, .text = "a<b & \"c\">\nd\x01"},
                                                    {.id = 2, .text = "</d><d p=\"0,1,25,0\">伪造</d>"}})}});
    const std::string document = fetch(10);
    // The specials become entities, the newline becomes &#10; and the control byte \x01 is
    // dropped.
    EXPECT_NE(document.find(">a&lt;b &amp; &quot;c&quot;&gt;&#10;d</d>"), std::string::npos) << document;

    std::string ass;
    // Reads the document back through the ASS writer and gathers every piece it emits into ass.
    ASSERT_TRUE(write_danmaku_ass(document, "77", "BV1", {}, [&](std::string_view piece) {
        ass += piece;
        return true;
    }));
    // When read back, the entities decode to their characters and the newline shows as a space.
    EXPECT_NE(ass.find("a<b & \"c\"> d"), std::string::npos) << ass;
    // The second comment is one comment with its text as typed, not two.
    EXPECT_EQ(count_of(ass, "Dialogue:"), 2u) << ass;
    EXPECT_NE(ass.find("</d><d p=\"0,1,25,0\">伪造</d>"), std::string::npos) << ass;
}

TEST_F(CommentDocument, ThePartGetsEveryCommentTheSegmentsHoldNotTheXmlsCap) {
    // The XML holds 1,000 comments; two segments hold 5,000 (2,500 each).
    std::string capped = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i>";
    for (int i = 0; i < 1000; ++i) {
        // i % 600 spreads the XML comments over the first 600 s of the part.
        capped += "<d p=\"" + std::to_string(i % 600) + ".0,1,25,16777215,1600000000,0,aa," + std::to_string(i) +
                  ",10\">评论" + std::to_string(i) + "</d>";
    }
    service_.answer("GET", "/77.xml", {.body = raw_deflate(capped + "</i>"), .content_type = "text/xml"});
    std::vector<SegmentComment> first, second;
    for (int i = 0; i < 5000; ++i) {
        // Comments before 360 s go to the first segment and the rest to the second; 360 s is the
        // one boundary in a 600 s part.
        SegmentComment comment{.id = 100000 + i, .progress = (i % 600) * 1000, .text = "评论" + std::to_string(i)};
        (comment.progress < 360000 ? first : second).push_back(comment);
    }
    segments_.serve("77", {{.body = segment_answer(first)}, {.body = segment_answer(second)}});

    const std::string document = fetch(600);
    std::string ass;
    ASSERT_TRUE(write_danmaku_ass(document, "77", "BV1", {}, [&](std::string_view piece) {
        ass += piece;
        return true;
    }));
    // All 5000 reach the output, far more than the 1000 the XML holds, so the segments were used
    // and nothing capped them.
    EXPECT_EQ(count_of(ass, "Dialogue:"), 5000u);
}

}  // namespace
}  // namespace velmora
