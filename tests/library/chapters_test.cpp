/*
 * Tests chapter_list, which sorts chapter marks, cuts overlaps at the next mark's start and fills
 * gaps with 正片 up to the part's length. It also tests ffmetadata_text, which writes the list in
 * FFmpeg's metadata format.
 */
#include "library/chapters.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Chapters = std::vector<Chapter>;

TEST(ChapterList, MarksBecomeAListWithoutHolesOrOverlaps) {
    const struct {
        const char* what;
        Chapters marks;
        std::int64_t length_ms;
        Chapters expected;
    } cases[] = {
        {"no marks, no chapters", {}, 60000, {}},
        {"view points that cover the part stay as they are",
         {{0, 30000, "一"}, {30000, 60000, "二"}}, 60000, {{0, 30000, "一"}, {30000, 60000, "二"}}},
        {"an opening and an ending: the rest is the feature",
         {{0, 5000, "片头"}, {50000, 55000, "片尾"}}, 60000,
         {{0, 5000, "片头"}, {5000, 50000, "正片"}, {50000, 55000, "片尾"}, {55000, 60000, "正片"}}},
        {"an opening after a cold open; the length unknown ends the list at the last mark",
         {{10000, 20000, "片头"}}, 0, {{0, 10000, "正片"}, {10000, 20000, "片头"}}},
        {"listed out of order, overlapping: sorted, each cut at the next one's start",
         {{20000, 40000, "二"}, {0, 25000, "一"}}, 40000, {{0, 20000, "一"}, {20000, 40000, "二"}}},
        {"of two marks that start together the later listed stands; nothing of the other remains",
         {{0, 30000, "一"}, {0, 10000, "空"}, {30000, 40000, "二"}}, 40000,
         {{0, 10000, "空"}, {10000, 30000, "正片"}, {30000, 40000, "二"}}},
    };
    // Example: marks 0–5000 and 50000–55000 in a 60000 ms part gain 正片 chapters at 5000–50000 and
    // 55000–60000. A length of 0 ends the list at the last mark.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(chapter_list(c.marks, c.length_ms), c.expected);
    }
}

TEST(FfmetadataText, TimesInMillisecondsAndTheFormatsOwnCharactersEscaped) {
    // Times stay in milliseconds because TIMEBASE is 1/1000. Within a title, '=', ';', '#', '\'
    // and the newline each get a backslash in front.
    EXPECT_EQ(ffmetadata_text({{0, 1500, "开场"}, {1500, 3000, "a=b;c#d\\e\nf"}}),
              ";FFMETADATA1\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=开场\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=3000\ntitle=a\\=b\\;c\\#d\\\\e\\\nf\n");
}

}  // namespace
}  // namespace velmora
