/*
 * Checks the text helpers from foundation/text.h: encoding conversion and repair of bad UTF-8,
 * code-page-936 length, Base64, splitting, cutting, replacing, name cleaning, date and duration
 * formatting, and path checks. Most tests run a table of Case rows through one call each and
 * stream the input into the failure message, so a failing row can be told apart. Strings with a
 * zero byte inside are built with an explicit length, because the plain literal constructor would
 * stop at the zero. The path tests build a per-process directory under the system temp directory,
 * and the last test feeds truncated UTF-8 to many helpers at once.
 */
#include "foundation/text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Items = std::vector<std::string>;

// Both utf8_to_text and text_to_utf8 must give the same output for each row. Output stops at the
// first zero byte. Each byte of an ill-formed sequence gets its own replacement: the cut-off pair
// gives two, the overlong pair two, and the encoded surrogate three.
TEST(TextEncoding, Utf8ToTextRepairsAndCutsAtZero) {
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"视频", "视频"},
        {std::string("ab\0cd", 5), "ab"},
        {std::string("\0ab", 3), ""},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xE8\xA7", "\xEF\xBF\xBD\xEF\xBF\xBD"},              // cut off in the middle of a character
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},              // overlong form
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_to_text(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(text_to_utf8(c.bytes), c.text) << c.bytes;
    }
}

// text_to_utf16 cuts at a zero byte, turns one invalid byte into one replacement unit, and writes
// a four-byte UTF-8 character as a surrogate pair. utf16_to_text reverses this and cuts at a zero
// unit.
TEST(TextEncoding, Utf16RoundTrip) {
    EXPECT_EQ(text_to_utf16("a视频"), u"a视频");
    EXPECT_EQ(text_to_utf16("\xF0\x9F\x98\x80"), std::u16string(u"\xD83D\xDE00"));
    EXPECT_EQ(text_to_utf16(std::string("ab\0c", 4)), u"ab");
    EXPECT_EQ(text_to_utf16("x\xFF"), u"x\xFFFD");
    EXPECT_EQ(text_to_utf16(""), u"");

    EXPECT_EQ(utf16_to_text(u"a视频"), "a视频");
    EXPECT_EQ(utf16_to_text(std::u16string(u"\xD83D\xDE00")), "\xF0\x9F\x98\x80");
    // An unpaired high surrogate becomes one replacement, and the following 'b' is kept rather
    // than swallowed.
    EXPECT_EQ(utf16_to_text(std::u16string(u"a\xD83D" u"b")), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(utf16_to_text(std::u16string(u"\xDE00")), "\xEF\xBF\xBD");
    EXPECT_EQ(utf16_to_text(std::u16string(u"ab\0c", 4)), "ab");
}

// Counts two for each character code page 936 can hold and one for anything else: ASCII,
// characters outside the page and each replacement for a bad byte. So "a\xFF" "b" is 1 + 1 + 1 =
// 3, and the cut-off pair gives 2 because each byte is replaced separately.
TEST(TextEncoding, GbkLength) {
    struct Case {
        std::string text;
        std::size_t length;
    } cases[] = {
        {"", 0},
        {"abc 1", 5},
        {"视频", 4},
        {"（）", 4},             // full-width forms
        {"「」、。", 8},         // CJK punctuation
        {"αβΩ", 6},              // Greek
        {"Жж", 4},               // Cyrillic
        {"─│", 4},               // box drawing
        {"\xF0\x9F\x98\x80", 1},  // an emoji: code page 936 cannot hold it
        {"한", 1},               // Hangul is not in code page 936
        {"a\xFF" "b", 3},         // an invalid byte counts as one replacement character
        {"\xE8\xA7", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(gbk_length(c.text), c.length) << c.text;
}

// Inputs of one to six bytes cover both padding lengths and no padding. The last row shows zero
// and high bytes are encoded as raw bytes and reach the '/' and '+' symbols of the alphabet.
TEST(TextEncoding, Base64) {
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"", ""},     {"f", "Zg=="},     {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {std::string("\0\xFF\xFE", 3), "AP/+"},
    };
    for (const Case& c : cases) EXPECT_EQ(base64_encode(c.bytes), c.text);
}

// Empty text gives no items, and only one trailing separator is absorbed, so ";;" still yields two
// empty items. An empty separator returns the whole text as one item. A separator matches only at
// character boundaries, never across the bytes of two characters.
TEST(TextSplit, SplitText) {
    struct Case {
        std::string text, separator;
        Items items;
    } cases[] = {
        {"", ";", {}},
        {"a; b; ", "; ", {"a", "b"}},
        {"a; ; b", "; ", {"a", "", "b"}},
        {"a", ";", {"a"}},
        {";a", ";", {"", "a"}},
        {";;", ";", {"", ""}},
        {"视频|音频|", "|", {"视频", "音频"}},
        {"abc", "", {"abc"}},
        // "\xAD\xE4" is the tail of one character followed by the head of the next: never a separator there.
        {"\xE8\xA7\xAD\xE4\xB8\x80", "\xAD\xE4", {"\xE8\xA7\xAD\xE4\xB8\x80"}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_text(c.text, c.separator), c.items) << c.text;
}

// Each UTF-8 character is one item, except that "\r\n" stays together while "\n\r" splits in two.
// Bytes that do not form a whole character come out one per item.
TEST(TextSplit, SplitCharacters) {
    struct Case {
        std::string text;
        Items items;
    } cases[] = {
        {"", {}},
        {"a视b", {"a", "视", "b"}},
        {"a\r\nb\n\r", {"a", "\r\n", "b", "\n", "\r"}},
        {"\xF0\x9F\x98\x80x", {"\xF0\x9F\x98\x80", "x"}},
        {"a\xE8\xA7", {"a", "\xE8", "\xA7"}},  // a cut-off character at the end: each byte alone
        {"\xFF\xFE", {"\xFF", "\xFE"}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_characters(c.text), c.items) << c.text;
}

// unquote strips a leading quote and a trailing quote each on its own and only one of each, so a
// lone quote gives empty. The drop functions count characters, not bytes: dropping 5 from "视频.mp4"
// removes ".mp4" and "频". A count past the length gives empty, and each stray byte counts as one
// character.
TEST(TextCut, UnquoteAndDropChars) {
    EXPECT_EQ(unquote("\""), "");
    EXPECT_EQ(unquote("\"\""), "");
    EXPECT_EQ(unquote("abc"), "abc");
    EXPECT_EQ(unquote("\"abc\""), "abc");
    EXPECT_EQ(unquote("\"abc"), "abc");
    EXPECT_EQ(unquote("\"\"a\"\""), "\"a\"");

    EXPECT_EQ(drop_last_chars("视频.mp4", 4), "视频");
    EXPECT_EQ(drop_last_chars("视频.mp4", 5), "视");
    EXPECT_EQ(drop_last_chars("ab", 2), "");
    EXPECT_EQ(drop_last_chars("ab", 0), "ab");
    EXPECT_EQ(drop_first_chars("ab", 5), "");
    EXPECT_EQ(drop_first_chars("视频ab", 1), "频ab");
    EXPECT_EQ(drop_first_chars("\xFF" "a", 1), "a");
    EXPECT_EQ(drop_last_chars("a\xE8\xA7", 1), "a\xE8");
}

// One call of text_before or text_after and the text it should give.
struct CutCase {
    std::string text, separator;
    // An empty optional and 0 both mean the default search; other values are character positions
    // whose direction depends on the sign and on the function.
    std::optional<int> start;
    bool ignore_case;
    std::string result;
};

// Without a start the first separator is used. A positive start searches forward from that 1-based
// character: 3 finds the '=' at 4 and gives "a=b", while 5 finds none and gives empty. A negative
// start counts back from the end and searches backward: -1 and -2 reach the last '=', -3 the
// first, -5 none. The last row shows positions count characters, since 3 lands on the '=' after
// two Chinese characters.
TEST(TextCut, TextBefore) {
    const CutCase cases[] = {
        {"a=b=c", "=", {}, false, "a"},
        {"a=b=c", "=", 0, false, "a"},
        {"a=b=c", "=", 3, false, "a=b"},
        {"a=b=c", "=", 5, false, ""},
        {"a=b=c", "=", -1, false, "a=b"},
        {"a=b=c", "=", -2, false, "a=b"},
        {"a=b=c", "=", -3, false, "a"},
        {"a=b=c", "=", -5, false, ""},
        {"a=b=c", ";", {}, false, ""},
        {"标题=视频", "=", {}, false, "标题"},
        {"xKEYy", "key", {}, false, ""},
        {"xKEYy", "key", {}, true, "x"},
        {"视频=视频", "=", 3, false, "视频"},
    };
    for (const CutCase& c : cases)
        EXPECT_EQ(text_before(c.text, c.separator, c.start, c.ignore_case), c.result)
            << c.text << " " << c.start.value_or(99);
}

// Without a start the last separator is used. Positive starts walk leftwards as they grow: 1 still
// gives "c", 2 and 3 give "b=c", 4 and 5 find nothing. Negative starts search forward instead: -1
// gives "b=c", -3 gives "c", -5 nothing. A missing separator, or a case mismatch without
// ignore_case, gives empty.
TEST(TextCut, TextAfter) {
    const CutCase cases[] = {
        {"a=b=c", "=", {}, false, "c"},
        {"a=b=c", "=", 0, false, "c"},
        {"a=b=c", "=", 1, false, "c"},
        {"a=b=c", "=", 2, false, "b=c"},
        {"a=b=c", "=", 3, false, "b=c"},
        {"a=b=c", "=", 4, false, ""},
        {"a=b=c", "=", 5, false, ""},
        {"a=b=c", "=", -1, false, "b=c"},
        {"a=b=c", "=", -3, false, "c"},
        {"a=b=c", "=", -5, false, ""},
        {"Connection: keep-alive", "Connection: ", {}, false, "keep-alive"},
        {"CONNECTION: close", "connection: ", {}, true, "close"},
        {"CONNECTION: close", "connection: ", {}, false, ""},
        {"视频.mp4", ".", {}, false, "mp4"},
    };
    for (const CutCase& c : cases)
        EXPECT_EQ(text_after(c.text, c.separator, c.start, c.ignore_case), c.result)
            << c.text << " " << c.start.value_or(99);
}

// In a marker, "#引号" matches a double-quote character in the text, as the first and last rows
// show. Start is a 1-based character position: 2 skips the first '[' and gives "b". The right
// marker must come after the left one, and a missing marker or empty content gives empty.
TEST(TextCut, TextBetween) {
    struct Case {
        std::string text, left, right;
        std::optional<int> start;
        bool ignore_case;
        std::string result;
    } cases[] = {
        {"x\"a\"y", "#引号", "#引号", {}, false, "a"},
        {"<title>视频</title>", "<title>", "</title>", {}, false, "视频"},
        {"<TITLE>x</TITLE>", "<title>", "</title>", {}, true, "x"},
        {"<TITLE>x</TITLE>", "<title>", "</title>", {}, false, ""},
        {"[a][b]", "[", "]", {}, false, "a"},
        {"[a][b]", "[", "]", 2, false, "b"},
        {"[a][b]", "[", "]", 0, false, "a"},
        {"[a", "[", "]", {}, false, ""},
        {"a]", "[", "]", {}, false, ""},
        {"][a", "[", "]", {}, false, ""},  // the right marker must follow the left one
        {"[]", "[", "]", {}, false, ""},
        {"tag_name\":\"音乐\",\"cover", "tag_name#引号:#引号", "#引号,#引号cover", {}, false, "音乐"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_between(c.text, c.left, c.right, c.start, c.ignore_case), c.result) << c.text;
}

// Pairs run in order, each on the output of the one before. Count limits replacements, with 0
// replacing nothing, and start is a 1-based character position where matching begins: 3 on "aaaa"
// changes only the last two. A null replacement deletes the match, and a null or empty search text
// skips its pair. With case_sensitive false, ";(function" also matches ";(FUNCTION".
TEST(TextReplace, ReplacePairs) {
    using P = ReplacePair;
    struct Case {
        std::string text;
        std::vector<P> pairs;
        std::optional<int> count;
        int start;
        bool case_sensitive;
        std::string result;
    } cases[] = {
        {"a|||b||c", {P{"|||", "|"}, P{"||", "|"}}, {}, 1, false, "a|b|c"},
        {"abcABC", {P{"b", "x"}}, {}, 1, false, "axcAxC"},
        {"abcABC", {P{"b", "x"}}, {}, 1, true, "axcABC"},
        {"aaaa", {P{"a", "b"}}, 2, 1, false, "bbaa"},
        {"aaaa", {P{"a", "b"}}, {}, 3, false, "aabb"},
        {"aaaa", {P{"a", "b"}}, 0, 1, false, "aaaa"},
        {"abc", {P{"b", std::nullopt}}, {}, 1, false, "ac"},
        {"abc", {P{std::nullopt, "x"}, P{"", "x"}}, {}, 1, false, "abc"},
        {"ab", {P{"a", "b"}, P{"b", "c"}}, {}, 1, false, "cc"},   // later pairs see earlier results
        {"aa", {P{"a", "aa"}}, {}, 1, false, "aaaa"},              // replacements are not searched again
        {"视频视频", {P{"频", "X"}}, {}, 2, false, "视X视X"},
        {"视频视频", {P{"频", "X"}}, {}, 3, false, "视频视X"},
        {"window.__INITIAL_STATE__={};(FUNCTION", {P{"window.__INITIAL_STATE__=", ""}, P{";(function", ""}},
         {}, 1, false, "{}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replace_pairs(c.text, c.pairs, c.count, c.start, c.case_sensitive), c.result) << c.text;
}

// With the flag true, unique_items splits on the separator, keeps first occurrences in order and
// drops a trailing empty item. With false it treats each character as an item and joins them with
// the separator. zero_pad pads on the left to a character count and never shortens.
// escape_backslashes mode 1 doubles each backslash, and 0 collapses doubled ones, so 0 undoes 1.
TEST(TextMisc, UniqueZeroPadEscape) {
    EXPECT_EQ(unique_items("a|b|a|c|b", "|", true), "a|b|c");
    EXPECT_EQ(unique_items("a|b|", "|", true), "a|b");
    EXPECT_EQ(unique_items("", "|", true), "");
    EXPECT_EQ(unique_items("视频视a", ",", false), "视,频,a");
    EXPECT_EQ(unique_items("aa", "", false), "a");

    EXPECT_EQ(zero_pad("123", 2), "123");
    EXPECT_EQ(zero_pad("5", 2), "05");
    EXPECT_EQ(zero_pad("", 3), "000");
    EXPECT_EQ(zero_pad("视", 2), "0视");

    EXPECT_EQ(escape_backslashes("a\\b\\\\c", 1), "a\\\\b\\\\\\\\c");
    EXPECT_EQ(escape_backslashes("a\\\\b\\\\\\c", 0), "a\\b\\\\c");
    EXPECT_EQ(escape_backslashes("a\\\\b", 2), "a\\b");
    EXPECT_EQ(escape_backslashes(escape_backslashes("/x\\y\\\\z", 1), 0), "/x\\y\\\\z");
}

// Digits become Chinese numerals only when numerals is 1. '-' becomes '_', and characters not
// allowed in file names, dots, both widths of parentheses and control characters are removed.
// Because slashes and dots go, "../../etc/passwd" collapses to one component. Leading blanks stay,
// and at most 100 trailing blanks are trimmed, so 120 leave 20.
TEST(TextNames, SanitizeName) {
    struct Case {
        std::string text;
        int numerals;
        std::string result;
    } cases[] = {
        {"A-B: 2020?", 1, "A_B 二零二零"},
        {"A-B: 2020?", 0, "A_B 2020"},
        {"  标题   ", 0, "  标题"},
        {"a b", 0, "a b"},
        {"\\/:*?\"<>|.)(）（", 0, ""},
        {"../../etc/passwd", 0, "etcpasswd"},
        {"第1集（上）", 1, "第一集上"},
        {"0123456789", 1, "零一二三四五六七八九"},
        {std::string("a\0b", 3), 0, "ab"},
        {"\ta\x01" "b\x1F\x7F" "c\n", 0, "abc"},  // control characters, like the zero byte
        {"x" + std::string(120, ' '), 0, "x" + std::string(20, ' ')},  // at most 100 trailing blanks go
    };
    for (const Case& c : cases) EXPECT_EQ(sanitize_name(c.text, c.numerals), c.result) << c.text;
}

// The default mode gives time only, 2 the date, 3 date and time with a space, and 4 both without
// one. 0 and 5 give empty. {} keeps the default "-" and ":" separators, while "/" and "" replace
// them. The year is not padded, so 999 stays three digits.
TEST(TextDates, FormatDateTime) {
    const DateTime when{2021, 3, 4, 5, 6, 7};
    EXPECT_EQ(format_date_time(when), "05:06:07");
    EXPECT_EQ(format_date_time(when, {}, {}, 2), "2021-03-04");
    EXPECT_EQ(format_date_time(when, {}, {}, 3), "2021-03-04 05:06:07");
    EXPECT_EQ(format_date_time(when, {}, {}, 4), "2021-03-0405:06:07");
    EXPECT_EQ(format_date_time(when, "/", "", 3), "2021/03/04 050607");
    EXPECT_EQ(format_date_time(when, {}, {}, 5), "");
    EXPECT_EQ(format_date_time(when, {}, {}, 0), "");
    EXPECT_EQ(format_date_time(DateTime{999, 12, 31, 23, 59, 59}, {}, {}, 3), "999-12-31 23:59:59");
}

// date_time_from_unix shows UTC+8, so second 0 reads 08:00. Rows that subtract 8 * 3600 land
// exactly on local midnight, which exercises a leap day, a century year and a time one second
// before the local epoch.
TEST(TextDates, UnixTimestampsAreShownInUtcPlus8) {
    struct Case {
        std::int64_t seconds;
        std::string text;
    } cases[] = {
        {1600000000, "2020-09-13 20:26:40"},
        {0, "1970-01-01 08:00:00"},
        {-8 * 3600 - 1, "1969-12-31 23:59:59"},
        {951782400 - 8 * 3600, "2000-02-29 00:00:00"},
        {4102444800 - 8 * 3600, "2100-01-01 00:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_date_time(date_time_from_unix(c.seconds), {}, {}, 3), c.text);
    // Absurd values stay well defined instead of overflowing.
    EXPECT_GT(date_time_from_unix(INT64_MAX).year, 3'000'000);
    // Even the extreme negative count must give a finite, very negative year rather than wrapping.
    EXPECT_LT(date_time_from_unix(INT64_MIN).year, -3'000'000);
}

// 90061 seconds is 86400 + 3600 + 60 + 1, so 1 day, 1 hour, 1 minute and 1 second. An empty or
// missing template uses all four units. Only lowercase d, h, m and s are filled in, and without d
// the days are not shown. pad writes two digits per value, and when a letter appears twice only
// its last occurrence is filled.
TEST(TextDates, FormatDuration) {
    struct Case {
        std::int64_t seconds;
        std::optional<std::string> templ;
        bool pad;
        std::string result;
    } cases[] = {
        {90061, {}, false, "1天1小时1分1秒"},
        {90061, "", false, "1天1小时1分1秒"},
        {90061, "h小时m分s秒", false, "1小时1分1秒"},  // whole days are dropped without "d"
        {3725, "h小时m分s秒", false, "1小时2分5秒"},
        {3725, "h小时m分s秒", true, "01小时02分05秒"},
        {0, {}, true, "00天00小时00分00秒"},
        {59, "m:s", false, "0:59"},
        {61, "ms", false, "11"},
        {3725, "H:M:S", false, "H:M:S"},  // the letters are lower case only
        {7, "ss", false, "s7"},           // only the last occurrence is filled
    };
    for (const Case& c : cases) EXPECT_EQ(format_duration(c.seconds, c.templ, c.pad), c.result) << c.seconds;
}

// The directory name carries the process id, so concurrent test runs do not share a tree. path()
// joins with '/' as plain text, so a test can add a trailing slash.
class TextPaths : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() / ("velmora-text-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "视频");
        std::ofstream(root_ / "视频" / "a.mp4") << "x";
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::string path(const std::string& rest) const { return root_.string() + "/" + rest; }
    std::filesystem::path root_;
};

// directory_exists accepts a trailing slash and is false for files, missing paths and empty text.
// file_exists is false for directories.
TEST_F(TextPaths, ExistenceChecks) {
    EXPECT_TRUE(directory_exists(path("视频")));
    EXPECT_TRUE(directory_exists(path("视频/")));
    EXPECT_FALSE(directory_exists(path("视频/a.mp4")));
    EXPECT_FALSE(directory_exists(path("missing")));
    EXPECT_FALSE(directory_exists(""));

    EXPECT_TRUE(file_exists(path("视频/a.mp4")));
    EXPECT_FALSE(file_exists(path("视频")));
    EXPECT_FALSE(file_exists(path("视频/b.mp4")));
    EXPECT_FALSE(file_exists(""));
}

// An existing directory comes back unchanged. A file path, whether or not the file exists, gives
// its parent with a trailing slash. A bare name gives empty, and a path already ending in '/' is
// returned as is.
TEST_F(TextPaths, DirectoryOf) {
    EXPECT_EQ(directory_of(path("视频")), path("视频"));
    EXPECT_EQ(directory_of(path("视频/a.mp4")), path("视频/"));
    EXPECT_EQ(directory_of(path("视频/missing.mp4")), path("视频/"));
    EXPECT_EQ(directory_of("a.mp4"), "");
    EXPECT_EQ(directory_of("/a/b/"), "/a/b/");
}

TEST(TextBadInput, InvalidUtf8NeverReadsPastTheEnd) {
    // Every helper gets text that ends in the middle of a character; the sanitizer run reports any overrun.
    const std::string cut[] = {"\xE8", "\xE8\xA7", "a\xF0\x9F\x98", "\xC3", "\x80\x80", "\xED\xBF"};
    for (const std::string& owned : cut) {
        const std::string_view text(owned);
        EXPECT_FALSE(utf8_to_text(text).empty());
        EXPECT_GE(gbk_length(text), 1u);
        // Every byte of these texts is a character of its own, so split, drop and UTF-16 sizes all
        // follow the byte count.
        EXPECT_EQ(split_characters(text).size(), text.size());
        EXPECT_EQ(drop_first_chars(text, 1).size(), text.size() - 1);
        EXPECT_EQ(text_to_utf16(text).size(), text.size());
        // Only the two-byte text contains the byte searched for, standing as its own character, so
        // only that row yields a result.
        EXPECT_EQ(text_before(text, "\xA7", -1), owned == "\xE8\xA7" ? "\xE8" : "");
        // Each text has at least one character, so padding to width 1 never changes it.
        EXPECT_EQ(zero_pad(text, 1), owned);
        // decode_utf8 is started at every offset, including the end, and the position it moves to
        // must never pass the size.
        for (std::size_t pos = 0; pos <= text.size(); ++pos) {
            std::size_t at = pos;
            decode_utf8(text, at);
            EXPECT_LE(at, text.size());
        }
    }
}

}  // namespace
}  // namespace velmora
