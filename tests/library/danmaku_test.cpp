/*
 * Tests the conversion of a comment document into an ASS subtitle (ass_text), its file-writing
 * form save_danmaku_ass, and inflate_raw. The helpers build an XML document of <d p="...">
 * entries, run it through ass_text with a fixed cid and identifier, and split the CRLF-separated
 * result into Dialogue lines. From each line they read the y position and the shown text, so each
 * test pins one rule: filters, lanes, times, colours, escaping or parsing. varied_document builds
 * a repeatable pseudo-random document whose output is compared byte for byte with a stored file.
 */
#include "library/danmaku.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/ass_text.h"
#include "support/zlib_deflate.h"

namespace velmora {
namespace {

// Compresses at zlib's highest level through the support helper, giving the input for the
// inflate_raw round-trip and bound checks.
std::string raw_deflate(std::string_view bytes) { return zlib_raw_deflate(bytes, Z_BEST_COMPRESSION); }

// One comment element; the fields the conversion does not read are the service's usual ones.
std::string entry(std::string_view time, std::string_view mode, std::string_view text,
                  std::string_view colour = "16777215") {
    // Builds nine comma fields: time and mode from the arguments, a fixed third field, the colour,
    // then five fixed fields. The text goes between the tags as given, so callers write character
    // references themselves.
    return "<d p=\"" + std::string(time) + "," + std::string(mode) + ",25," + std::string(colour) +
           ",1600000000,0,a1b2c3d4,123456789,10\">" + std::string(text) + "</d>";
}

// Puts the entries straight after the fixed header elements inside the <i> root, with no
// separators between them.
std::string document(const std::vector<std::string>& entries) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i><chatserver>chat.bilibili.com</chatserver>"
                       "<chatid>12345</chatid><mission>0</mission><maxlimit>3000</maxlimit>";
    for (const auto& e : entries) text += e;
    return text + "</i>";
}

// Splits on CRLF only. The text after the last CRLF is always pushed, so "a\r\nb" gives {"a","b"},
// "a\r\n" gives {"a",""}, and a header without a final CRLF ends on its Format line.
std::vector<std::string> lines_of(const std::string& ass) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t crlf = ass.find("\r\n", from);
        lines.push_back(ass.substr(from, crlf == std::string::npos ? std::string::npos : crlf - from));
        if (crlf == std::string::npos) return lines;
        from = crlf + 2;
    }
}

// Keeps only event lines. rfind at position 0 is a prefix test, so a "Dialogue: " later in a line
// does not count.
std::vector<std::string> events(const std::string& ass) {
    std::vector<std::string> found;
    for (const auto& line : lines_of(ass)) {
        if (line.rfind("Dialogue: ", 0) == 0) found.push_back(line);
    }
    return found;
}

// The y of a line's \move or \pos.
int y_of(const std::string& line) {
    // For "\move(610,42,-50,42)" the first comma after the tag precedes the start y, and stoi
    // stops at the next comma, giving 42.
    if (const auto move = line.find("\\move("); move != std::string::npos) {
        const auto first = line.find(',', move);
        return std::stoi(line.substr(first + 1));
    }
    // Only a \pos with x 280 counts; the 9 skips "\pos(280,". A line with neither tag gives -1,
    // which matches no expected lane.
    const auto pos = line.find("\\pos(280,");
    return pos == std::string::npos ? -1 : std::stoi(line.substr(pos + 9));
}

// The shown text: after the override block.
std::string text_of(const std::string& line) { return line.substr(line.find('}') + 1); }

// The cid and identifier end up in the header's Original Script line, so kHeader must use the same
// two strings.
std::string convert(const std::vector<std::string>& entries, const DanmakuSettings& settings = {}) {
    return ass_text(document(entries), "12345", "BV1xx411c7mD", settings);
}

// The expected header for default settings has a 560 by 420 play area and both styles at size 20.
// It has no trailing CRLF, because each event adds one before itself.
const std::string kHeader =
    "[Script Info]\r\n"
    "Title: https://www.bilibili.com/video/,https://comment.bilibili.com/\r\n"
    "Original Script: [bid_BV1xx411c7mD],[cid_12345]$\r\n"
    "ScriptType: v4.00+\r\n"
    "Collisions: Normal\r\n"
    "PlayResX: 560\r\n"
    "PlayResY: 420\r\n"
    "Timer: 10.0000\r\n"
    "\r\n"
    "[V4+ Styles]\r\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
    "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
    "MarginR, MarginV, Encoding\r\n"
    "Style: Fix,黑体,20,&H80FFFFFF,&H80FFFFFF,&H80000000,&H80000000,0,0,0,0,100,100,0.00,0.00,1,1.00,0.00,2,30,30,"
    "30,0\r\n"
    "Style: R2L,黑体,20,&H80FFFFFF,&H80FFFFFF,&H80000000,&H80000000,0,0,0,0,100,100,0.00,0.00,1,1.00,0.00,2,30,30,"
    "30,0\r\n"
    "\r\n"
    "[Events]\r\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";

// Mode 5 is fixed at \pos(280,21) for 4 s, and its colour 16711680 (0xFF0000) is written with its
// bytes reversed as &H0000FF. Mode 1 scrolls for 16 s in lane y 42, from 560 plus 10 per byte to
// minus 10 per byte: 5 bytes give 610 and -50.
TEST(DanmakuToAss, WorkedExamplesAreByteExact) {
    EXPECT_EQ(convert({entry("83.02100", "5", "前方高能", "16711680")}),
              kHeader + "\r\nDialogue: 0,0:01:23.02,0:01:27.02,Fix,,20,20,2,,{\\pos(280,21)\\c&H0000FF}前方高能");
    EXPECT_EQ(convert({entry("5.50000", "1", "hello")}),
              kHeader + "\r\nDialogue: 0,0:00:05.50,0:00:21.50,R2L,,20,20,2,,{\\move(610,42,-50,42)}hello");
}

// A document of every kind of text a comment carries, made the same way each time: plain and repaired UTF-8,
// character references, symbols code page 936 holds as two bytes and characters it cannot hold, emoji, CR LF,
// braces, block-listed and repeated texts, long ones, every mode, equal times and entries to skip.
std::string varied_document() {
    // Mixes plain text, repaired and broken UTF-8, references valid and not, emoji, CR LF and
    // braces, so every text path of the conversion is exercised.
    const std::vector<std::string> pieces = {
        "hello", "前方高能", "哈", "666", "打卡", "°×±", "αβγ", "абв", "ＡＢＣ！", "①②", "─│", "ñ", "€", "😀",
        "👍🏻", "&amp;", "&lt;b&gt;", "&#x4E2D;", "&#20013;", "&quot;", "&foo;", "&#xD800;", "\xff", "\xe4\xb8",
        "\xc0\xaf", "\r\n", "\t", "{\\b1}", "...", "???", "。", "，", "ぁア", "ㄅ", " ", "a", "一二三四五六七八九十"};
    // Three of eight draws give scrolling mode 1. "7", "8" and the non-number "x" are there to be
    // skipped.
    const std::vector<std::string> modes = {"1", "1", "1", "4", "5", "7", "8", "x"};
    // A fixed seed with the common linear congruential constants makes the document the same on
    // every run. Any change to the order or number of next() calls changes the document and breaks
    // the stored-file comparison.
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    std::vector<std::string> entries;
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        // A text of 1 to 6 pieces, used only when the one-in-ten repeated branch is not taken.
        const std::uint32_t parts = 1 + next(6);
        if (next(10) == 0) {
            const std::string& one = pieces[next(static_cast<std::uint32_t>(pieces.size()))];
            // The bound 2 + next(4) is drawn again on each pass, so the repeat count is not fixed
            // up front, and each pass consumes extra numbers from the sequence.
            for (std::uint32_t k = 0; k < 2 + next(4); ++k) text += one;  // one text repeated
        } else {
            for (std::uint32_t k = 0; k < parts; ++k) text += pieces[next(static_cast<std::uint32_t>(pieces.size()))];
        }
        const std::uint32_t whole = next(600);
        // The fraction is not zero-padded, so a draw of 7 gives "12.7" rather than "12.00007".
        std::string time = std::to_string(whole) + "." + std::to_string(next(100000));
        // About one in fifty times is not a number, so that entry is skipped. The integer-only
        // form on the next line can replace it again.
        if (next(50) == 0) time = "abc";
        if (next(20) == 0) time = std::to_string(whole);
        // About one in forty colours is the non-number "red"; the rest cover the whole 24-bit
        // range.
        const std::string colour = next(40) == 0 ? "red" : std::to_string(next(16777216));
        entries.push_back(entry(time, modes[next(static_cast<std::uint32_t>(modes.size()))], text, colour));
    }
    return document(entries);
}

// The conversion gives the bytes it has always given on the varied document.
TEST(DanmakuToAss, VariedDocumentGivesTheKnownSubtitle) {
    // VELMORA_TEST_DATA is the test-data folder given to the build. The file is read in binary so
    // the CR LF pairs stay as they are.
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/danmaku/varied.ass", std::ios::binary);
    const std::string known((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Stops here if the file is missing, since an empty read would otherwise only show up as a
    // size mismatch.
    ASSERT_FALSE(known.empty());
    const std::string made = ass_text(varied_document(), "12345", "BV1xx411c7mD", {});
    // Comparing sizes first gives a short failure message. EXPECT_TRUE on the next line avoids
    // printing two large subtitles.
    EXPECT_EQ(made.size(), known.size());
    EXPECT_TRUE(made == known);
}

// Empty bytes, an <i> root with no entries, and a document whose one entry is filtered out ("666"
// is one repeated character) all give exactly the header, with no trailing CRLF.
TEST(DanmakuToAss, DocumentWithoutCommentsIsTheHeaderAlone) {
    EXPECT_EQ(ass_text("", "12345", "BV1xx411c7mD", {}), kHeader);
    EXPECT_EQ(convert({}), kHeader);
    EXPECT_EQ(convert({entry("3.00000", "1", "666")}), kHeader);
    // A document that does not inflate reaches the conversion as empty bytes.
    EXPECT_EQ(ass_text(inflate_raw("this is not deflate data"), "12345", "BV1xx411c7mD", {}), kHeader);
}

// With the default list, exact "yyds", "YYDS", "打卡" and "来了来了" go, while "Yyds" and "来了来" stay.
// Modes 5 and 4 are never checked, and an empty block_list keeps everything.
TEST(DanmakuToAss, BlockListAppliesToScrollingCommentsOnly) {
    DanmakuSettings no_blocks;
    no_blocks.block_list = "";
    struct Case {
        std::string mode, text;
        bool kept_by_default, kept_without_list;
    };
    const Case cases[] = {
        {"1", "yyds", false, true},   {"1", "YYDS", false, true},   {"1", "Yyds", true, true},
        {"1", "666啊", true, true},   {"1", "打卡", false, true},   {"1", "来了来了", false, true},
        {"1", "来了来", true, true},  {"5", "yyds", true, true},    {"4", "打卡", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode + " " + c.text);
        EXPECT_EQ(events(convert({entry("1.00000", c.mode, c.text)})).size(), c.kept_by_default ? 1u : 0u);
        EXPECT_EQ(events(convert({entry("1.00000", c.mode, c.text)}, no_blocks)).size(),
                  c.kept_without_list ? 1u : 0u);
    }
}

// The limit counts bytes, not characters: 16 CJK characters are 32 bytes. Up to 21 bytes last 16
// s, then longer texts last longer (22 bytes give 17 s, 30 give 24 s).
TEST(DanmakuToAss, LengthLimitAndDurationOfScrollingComments) {
    struct Case {
        std::string mode, text;
        const char* end;  // nullptr: dropped
    };
    const std::string thirty = std::string(29, 'a') + "b";
    const Case cases[] = {
        {"1", thirty, "0:00:34.00"},                        // 30 bytes: 24 s
        {"1", thirty + "c", nullptr},                       // 31 bytes
        {"1", "哈啊哈啊哈啊哈啊哈啊哈啊哈啊哈啊", nullptr},    // 16 characters, 32 bytes
        {"1", "哈啊哈啊哈啊哈啊哈啊哈啊哈啊ab", "0:00:34.00"},  // 16 characters, 30 bytes
        {"1", std::string(19, 'a') + "b", "0:00:26.00"},   // 20 bytes: 16 s
        {"1", std::string(20, 'a') + "b", "0:00:26.00"},   // 21 bytes: 16 s
        {"1", std::string(21, 'a') + "b", "0:00:27.00"},   // 22 bytes: 17 s
        {"5", thirty + thirty, "0:00:14.00"},               // fixed comments: any length, 4 s
        {"4", "ab", "0:00:14.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto found = events(convert({entry("10.00000", c.mode, c.text)}));
        if (!c.end) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        // 33 characters cover "Dialogue: 0,", the 10-character start, a comma and the 10-character
        // end.
        EXPECT_EQ(found[0].substr(0, 33), std::string("Dialogue: 0,0:00:10.00,") + c.end);
    }
}

// Any text made of one character repeated, including a single character or a 4-byte emoji twice,
// is dropped in all three modes. One differing character ("哈哈哈啊") is enough to keep it.
TEST(DanmakuToAss, TextsOfOneRepeatedCharacterAreDroppedInEveryMode) {
    for (const std::string mode : {"1", "4", "5"}) {
        for (const std::string text : {"哈哈哈哈", "6666", "a", "哈", "\xF0\x9F\x98\x82\xF0\x9F\x98\x82"}) {
            SCOPED_TRACE(mode + " " + text);
            EXPECT_TRUE(events(convert({entry("1.00000", mode, text)})).empty());
        }
        EXPECT_EQ(events(convert({entry("1.00000", mode, "哈哈哈啊")})).size(), 1u);
    }
}

// Modes 7 and 8 leave the lane counter alone, so the second scrolling comment takes the next lane
// (21) as if they were absent.
TEST(DanmakuToAss, OtherModesAreDroppedAndTakeNoLane) {
    const auto found = events(convert({entry("1.00000", "1", "first"), entry("2.00000", "7", "code comment"),
                                       entry("2.50000", "8", "advanced"), entry("3.00000", "1", "second")}));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(y_of(found[0]), 42);
    EXPECT_EQ(y_of(found[1]), 21);
}

// Rows are 21 high (size 20 + 1). The lane order 2, 1, 4, 3, 6, 5 gives y 42, 21, 84, 63, 126,
// 105. After 6 lanes the order starts again at 42.
TEST(DanmakuToAss, ScrollingLanesRunTwoOneFourThreeAndWrapAtTheLimit) {
    std::vector<std::string> entries;
    for (int i = 0; i < 8; ++i) entries.push_back(entry(std::to_string(10 + i) + ".00000", "1", "lane" + std::to_string(i)));
    const auto found = events(convert(entries));  // 8 entries over 17 s: density 0, limit 6
    ASSERT_EQ(found.size(), 8u);
    const int expected[] = {42, 21, 84, 63, 126, 105, 42, 21};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(y_of(found[static_cast<std::size_t>(i)]), expected[i]) << i;

    // A fixed comment moves the lane counter too.
    const auto mixed = events(convert({entry("1.00000", "1", "one"), entry("2.00000", "5", "top!"),
                                       entry("3.00000", "1", "two")}));
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_EQ(y_of(mixed[0]), 42);
    EXPECT_EQ(y_of(mixed[2]), 84);
}

// Top rows go down 21, 42, ... 105 and start again after 5 comments. Bottom rows go up from 408 by
// 21 and start again after 3 comments.
TEST(DanmakuToAss, TopAndBottomRowsCycle) {
    std::vector<std::string> entries;
    for (int i = 0; i < 6; ++i) entries.push_back(entry(std::to_string(10 + i) + ".00000", "5", "top" + std::to_string(i)));
    for (int i = 0; i < 4; ++i) entries.push_back(entry(std::to_string(20 + i) + ".00000", "4", "bottom" + std::to_string(i)));
    const auto found = events(convert(entries));
    ASSERT_EQ(found.size(), 10u);
    const int expected[] = {21, 42, 63, 84, 105, 21, 408, 387, 366, 408};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(y_of(found[static_cast<std::size_t>(i)]), expected[i]) << i;
}

// The number of scrolling comments after which the lanes start again from lane 2.
std::size_t lane_period(const std::string& ass) {
    const auto found = events(ass);
    for (std::size_t i = 1; i < found.size(); ++i) {
        if (y_of(found[i]) == 42) return i;
    }
    return 0;
}

// The limits fit density as the entry count divided by the whole seconds of the last time: 30/20
// gives 1, 100/20 gives 5. A last time under one second gives density 0.
TEST(DanmakuToAss, LaneLimitFollowsTheDensity) {
    struct Case {
        int kept, dropped;
        std::string last_time;
        std::size_t limit;
    };
    const Case cases[] = {
        {10, 0, "20.00000", 6},    // density 0
        {30, 0, "20.00000", 12},   // 1
        {30, 10, "20.00000", 12},  // 2, dropped entries count
        {60, 0, "20.00000", 18},   // 3
        {100, 0, "20.00000", 24},  // 5
        {30, 0, "0.90000", 6},     // last comment before second 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kept) + " " + std::to_string(c.dropped) + " " + c.last_time);
        std::vector<std::string> entries;
        // kept-1 distinct texts plus "last" make kept comments in all. The "666" entries are
        // dropped as one repeated character but still add to the count.
        for (int i = 0; i < c.kept - 1; ++i) entries.push_back(entry("0.10000", "1", "c" + std::to_string(i)));
        for (int i = 0; i < c.dropped; ++i) entries.push_back(entry("0.20000", "1", "666"));
        entries.push_back(entry(c.last_time, "1", "last"));
        EXPECT_EQ(lane_period(convert(entries)), c.limit);
    }
}

TEST(DanmakuToAss, LaneLimitUsesTheScrollingSize) {
    DanmakuSettings settings;
    // Rows become 26 high, so lane 2 is y 52, lane 1 is y 26, and the limit rounds down to 4.
    settings.scroll_size = "25";  // o = 26: (560 - 52) / 26 / 4 = 4.88
    std::vector<std::string> entries;
    for (int i = 0; i < 10; ++i) entries.push_back(entry(std::to_string(10 + i) + ".00000", "1", "c" + std::to_string(i)));
    const auto found = events(convert(entries, settings));
    ASSERT_EQ(found.size(), 10u);
    EXPECT_EQ(y_of(found[0]), 52);
    EXPECT_EQ(y_of(found[1]), 26);
    EXPECT_EQ(y_of(found[4]), 52);  // limit 4
}

TEST(DanmakuToAss, TimesAndColours) {
    struct Case {
        std::string time, colour, start, end, code;
    };
    // 255 gives FF0000 and 1193046 (0x123456) gives 563412, so the colour bytes are written in
    // reverse. White is written for a fixed comment. 36000 s and 86401 s pin how times of ten
    // hours or more are written.
    const Case cases[] = {
        {"36000.00000", "16777215", "0:00:00.00", "0:00:04.00", "FFFFFF"},
        {"3725.50000", "255", "1:02:05.50", "1:02:09.50", "FF0000"},
        {"59.99000", "16711680", "0:00:59.99", "0:01:03.99", "0000FF"},
        {"0.07000", "1193046", "0:00:00.07", "0:00:04.07", "563412"},
        {"86401.00000", "0", "0:00:01.00", "0:00:05.00", "000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        const auto found = events(convert({entry(c.time, "5", "ok!", c.colour)}));
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0], "Dialogue: 0," + c.start + "," + c.end + ",Fix,,20,20,2,,{\\pos(280,21)\\c&H" + c.code +
                                "}ok!");
    }
}

// The sort is stable across modes: the three entries at 2 s keep document order, and the mode-4
// one stays behind both mode-1 entries.
TEST(DanmakuToAss, CommentsAreSortedByTimeKeepingDocumentOrderOfEqualTimes) {
    const auto found = events(convert({entry("9.00000", "1", "late"), entry("2.00000", "1", "b1"),
                                       entry("2.00000", "1", "b2"), entry("1.00000", "5", "early"),
                                       entry("2.00000", "4", "b3")}));
    ASSERT_EQ(found.size(), 5u);
    const char* expected[] = {"early", "b1", "b2", "b3", "late"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(text_of(found[i]), expected[i]);
}

TEST(DanmakuToAss, ShownTextLosesDotsAndQuestionMarksButNotItsWidth) {
    // The move still spans 5 bytes (610 to -50) although only "abc" is shown.
    const auto found = events(convert({entry("1.00000", "1", "a.b?c")}));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], "Dialogue: 0,0:00:01.00,0:00:17.00,R2L,,20,20,2,,{\\move(610,42,-50,42)}abc");
}

TEST(DanmakuToAss, CharacterReferencesAreDecodedBeforeTheFilters) {
    struct Case {
        std::string mode, raw;
        std::optional<std::string> shown;  // absent: dropped
    };
    // References are decoded once, before the repeat, block and length checks. Unknown or
    // malformed ones stay as written, and &#0; becomes U+FFFD.
    const Case cases[] = {
        {"1", "Q&amp;A", "Q&A"},
        {"1", "&lt;3 &quot;hi&quot; &apos;x&apos; &gt;", "<3 \"hi\" 'x' >"},
        {"1", "&#21704;&#x554A;", "哈啊"},
        {"1", "&#x54C8;&#21704;", std::nullopt},  // 哈哈: one repeated character
        {"1", "&#121;yds", std::nullopt},         // yyds: blocked
        {"1", "&amp;lt;", "&lt;"},                            // decoded once
        {"1", "&nbsp;&unknown; &#xZZ; & alone", "&nbsp;&unknown; &#xZZ; & alone"},
        {"1", std::string(28, 'a') + "&amp;&amp;", std::string(28, 'a') + "&&"},  // 30 decoded bytes
        {"1", std::string(29, 'a') + "&amp;&amp;", std::nullopt},                 // 31
        {"5", "&#0;x", "\xEF\xBF\xBDx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        const auto found = events(convert({entry("1.00000", c.mode, c.raw)}));
        if (!c.shown) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(text_of(found[0]), *c.shown);
    }
    // The width is that of the decoded text: "a&b" is 3 bytes.
    const auto found = events(convert({entry("1.00000", "1", "a&amp;b")}));
    ASSERT_EQ(found.size(), 1u);
    // Three decoded bytes give 560 + 30 = 590 and -30.
    EXPECT_NE(found[0].find("\\move(590,42,-30,42)"), std::string::npos);
}

TEST(DanmakuToAss, TextsCannotBreakTheSubtitleLine) {
    // Braces become fullwidth so a text cannot open an override block. Decoded CR and LF become
    // blanks so a text cannot start a new line.
    const auto found = events(convert({entry("1.00000", "1", "{\\pos(0,0)}hi"), entry("2.00000", "5", "a&#13;&#10;b&#10;c"),
                                       entry("3.00000", "1", "}x{")}));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(text_of(found[0]), "｛\\pos(0,0)｝hi");
    EXPECT_EQ(text_of(found[1]), "a b c");
    EXPECT_EQ(text_of(found[2]), "｝x｛");
    // The width uses the 13 bytes before the braces are replaced: 560 + 130 = 690.
    EXPECT_NE(found[0].find("\\move(690,42,-130,42)"), std::string::npos);  // 13 bytes as written
}

TEST(DanmakuToAss, EntriesAreFoundAsTheDocumentWritesThem) {
    // Upper-case tags, a tenth field, entries on separate lines, an entry broken over two lines (not an entry),
    // an empty text (dropped, and the next entry stays whole).
    const std::string doc =
        "<i>\n"
        "<D P=\"1.00000,1,25,16777215,0,0,a,1,10\">upper</D>\n"
        "<d p=\"2.00000,1,25,16777215,0,0,a,1,10,extra\">tenth</d>\n"
        "<d p=\"3.00000,1,25,16777215,0,0,a,1,10\">broken\nover lines</d>\n"
        "<d p=\"4.00000,1,25,16777215,0,0,a,1,10\"></d><d p=\"5.00000,1,25,16777215,0,0,a,1,10\">after empty</d>\n"
        "</i>";
    // Tags match regardless of case and extra fields are ignored. An entry must sit on one line.
    // An empty text is dropped without swallowing the entry after it.
    const auto found = events(ass_text(doc, "1", "BV", {}));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(text_of(found[0]), "upper");
    EXPECT_EQ(text_of(found[1]), "tenth");
    EXPECT_EQ(text_of(found[2]), "after empty");
}

TEST(DanmakuToAss, OlderEightFieldCommentsAreReadLikeTodaysNine) {
    // The older form has no ninth field (weight); a document of either form gives every comment, the same way.
    std::string eight = "<i>";
    std::string nine = "<i>";
    for (int i = 0; i < 15; ++i) {
        // Every fifth comment is fixed, so lane and row positions are compared as well as texts.
        const std::string fields = std::to_string(i + 1) + ".25000," + (i % 5 == 4 ? "5" : "1") +
                                   ",25,16777215,1600000000,0,a1b2c3d4," + std::to_string(1000 + i);
        const std::string text = "评论" + std::to_string(i);
        eight += "<d p=\"" + fields + "\">" + text + "</d>\n";
        nine += "<d p=\"" + fields + ",10\">" + text + "</d>\n";
    }
    const auto from_eight = events(ass_text(eight + "</i>", "1", "BV", {}));
    EXPECT_EQ(from_eight.size(), 15u);
    EXPECT_EQ(from_eight, events(ass_text(nine + "</i>", "1", "BV", {})));
}

TEST(DanmakuToAss, CommentsWithoutTheFieldsTheyNeedAreSkipped) {
    struct Case {
        std::string fields;
        bool kept;
    };
    // The first four fields are required, and time, mode and colour must be numbers. A bad entry
    // is skipped alone; its neighbours still convert.
    const Case cases[] = {
        {"2.00000,1,25,16777215", true},   // the four fields read, nothing after them
        {"2.00000,1,25", false},           // no colour
        {"2.00000", false},                // time alone
        {"", false},                       //
        {"soon,1,25,16777215,0,0,a,1", false},       // time not a number
        {"2.5s,1,25,16777215,0,0,a,1", false},       // nor is this
        {"2.00000,1,25,white,0,0,a,1", false},       // colour not a number
        {"2.00000,x,25,16777215,0,0,a,1", false},    // mode not a number
        {"2.00000,,25,16777215,0,0,a,1", false},     // mode empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        const std::string doc = "<i><d p=\"1.00000,1,25,16777215,0,0,a,1,10\">before</d><d p=\"" + c.fields +
                                "\">middle</d><d p=\"3.00000,1,25,16777215,0,0,a,1,10\">after</d></i>";
        std::vector<std::string> texts;
        for (const auto& line : events(ass_text(doc, "1", "BV", {}))) texts.push_back(text_of(line));
        std::vector<std::string> expected{"before", "after"};
        if (c.kept) expected.insert(expected.begin() + 1, "middle");
        EXPECT_EQ(texts, expected);
    }
}

TEST(SaveDanmakuAss, WritesTheWholeSubtitleOrLeavesTheFileAlone) {
    // The process id keeps the folder apart from parallel runs of the same test.
    const std::string folder = ::testing::TempDir() + "danmaku_save_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "part.ass";
    std::vector<std::string> entries;
    // Enough comments for several pieces.
    for (int i = 0; i < 3000; ++i) {
        entries.push_back(entry(std::to_string(i) + ".50000", "5", "第" + std::to_string(i) + "条"));
    }
    const std::string doc = document(entries);
    ASSERT_TRUE(save_danmaku_ass(path, doc, "12345", "BV1xx411c7mD", {}));
    std::ifstream in(path, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Over 128 KiB, so the save has to write in more than one piece, and the saved file must still
    // equal ass_text's output.
    EXPECT_GT(saved.size(), std::size_t{128} * 1024);
    EXPECT_EQ(saved, ass_text(doc, "12345", "BV1xx411c7mD", {}));

    // A folder that is not there: nothing written, and no temporary left behind.
    EXPECT_FALSE(save_danmaku_ass(folder + "gone/part.ass", doc, "12345", "BV1xx411c7mD", {}));
    // Only part.ass remains, so the failed save left no temporary file in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(folder);
}

TEST(DanmakuToAss, SizesAndStyleGoIntoTheStyleLines) {
    DanmakuSettings settings;
    settings.scroll_size = "25";
    settings.fixed_size = "30px";
    settings.style = "Style: R2L,Sans,大小参数,&H00FFFFFF";
    settings.video_page_base = "http://127.0.0.1:8080/video/";
    settings.comment_base = "http://127.0.0.1:8081/";
    const auto lines = lines_of(convert({entry("1.00000", "5", "top!"), entry("2.00000", "1", "scroll")}, settings));
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[1], "Title: http://127.0.0.1:8080/video/,http://127.0.0.1:8081/");
    EXPECT_EQ(lines[11], "Style: Fix,Sans,30px,&H00FFFFFF");
    EXPECT_EQ(lines[12], "Style: R2L,Sans,25,&H00FFFFFF");
    // Fixed rows use the fixed size: 30 + 1 = 31. The scrolling lane is 25 + 1 = 26, because
    // "30px" does not affect it.
    EXPECT_EQ(y_of(lines[16]), 31);  // row height 30 + 1
    EXPECT_EQ(y_of(lines[17]), 26);  // second entry: lane 1, height 25 + 1
}

TEST(InflateRaw, RoundTripAndFailures) {
    const std::string doc = document({entry("1.00000", "1", "hello"), entry("2.00000", "5", "前方高能")});
    // A round trip returns the exact input; empty or undecodable input gives empty output rather
    // than an error.
    EXPECT_EQ(inflate_raw(raw_deflate(doc)), doc);
    EXPECT_EQ(inflate_raw(""), "");
    EXPECT_EQ(inflate_raw("this is not deflate data"), "");
    EXPECT_EQ(inflate_raw("\xff\xff\xff\xff"), "");

    // Large and compressible: much more output than the first buffer and window.
    std::string big;
    for (int i = 0; i < 20000; ++i) big += entry(std::to_string(i) + ".00000", "1", "comment " + std::to_string(i));
    const std::string packed = raw_deflate(big);
    EXPECT_EQ(inflate_raw(packed), big);

    // A stream cut short gives what it held so far.
    const std::string cut = inflate_raw(packed.substr(0, packed.size() / 2));
    EXPECT_FALSE(cut.empty());
    EXPECT_LT(cut.size(), big.size());
    EXPECT_EQ(big.compare(0, cut.size(), cut), 0);

    // Past the bound: nothing.
    EXPECT_EQ(inflate_raw(packed, big.size()), big);
    EXPECT_EQ(inflate_raw(packed, big.size() - 1), "");
    const std::string zeros = raw_deflate(std::string(1 << 20, '\0'));
    EXPECT_EQ(inflate_raw(zeros, 1 << 19), "");
}

}  // namespace
}  // namespace velmora
