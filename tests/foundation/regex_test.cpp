/*
 * Checks Regex, which runs a pattern over a subject in one execute call and keeps the matches.
 * execute returns true when the pattern compiles, even with no match, and false otherwise. count,
 * match_text and submatch use match and group numbers that start at 1, and out-of-range numbers
 * give empty text. Defaults are case-insensitive, multi-line and global, the syntax is ECMAScript
 * over UTF-8 text counted in characters, and a step budget stops runaway backtracking while
 * keeping the matches found so far.
 */
#include "foundation/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

using Texts = std::vector<std::string>;

// Collects the whole text of every match in order, numbering from 1.
Texts all_matches(const Regex& regex) {
    Texts texts;
    for (int i = 1; i <= regex.count(); ++i) texts.push_back(regex.match_text(i));
    return texts;
}

// The pattern needs exactly 10 characters after BV, so BV1234 gives no match, while CJK text
// around an identifier does not block it. The group count is 0 because the pattern has no
// parentheses.
TEST(Regex, IdentifiersInLinks) {
    struct Case {
        std::string subject;
        Texts matches;
    } cases[] = {
        {"https://www.example.com/video/BV1xx411c7mD?p=2&t=30", {"BV1xx411c7mD"}},
        {"https://www.example.com/video/bv1xx411c7md/", {"bv1xx411c7md"}},  // case-insensitive by default
        {"BV1aaaaaaaaa and BV1bbbbbbbbb", {"BV1aaaaaaaaa", "BV1bbbbbbbbb"}},
        {"BV1234", {}},
        {"标题BV1xx411c7mD视频", {"BV1xx411c7mD"}},
    };
    Regex regex;
    for (const Case& c : cases) {
        EXPECT_TRUE(regex.execute("BV[0-9a-zA-Z]{10}", c.subject));
        EXPECT_EQ(all_matches(regex), c.matches) << c.subject;
        EXPECT_EQ(regex.group_count(), 0);
    }
}

// An empty optional leaves the default for that option. Outside multi-line mode, ^ and $ anchor
// only at the ends of the subject, so ^\w+ finds just ab.
TEST(Regex, OptionsAsGiven) {
    struct Case {
        std::string pattern, subject;
        std::optional<bool> case_sensitive, multi_line, global;
        Texts matches;
    } cases[] = {
        {"bv", "BV bv", {}, {}, {}, {"BV", "bv"}},
        {"bv", "BV bv", true, {}, {}, {"bv"}},
        {"bv", "BV bv", false, {}, {}, {"BV", "bv"}},
        {"^\\w+$", "ab\ncd", {}, {}, {}, {"ab", "cd"}},
        {"^\\w+$", "ab\ncd", {}, false, {}, {}},
        {"^\\w+", "ab\ncd", {}, false, {}, {"ab"}},
        {"\\w+$", "ab\ncd\n", {}, false, {}, {}},  // "$" only at the very end outside multi-line mode
        {"\\d", "1 2 3", {}, {}, false, {"1"}},
        {"\\d", "1 2 3", {}, {}, true, {"1", "2", "3"}},
        {"a.b", "a\nb a\rb a.b", {}, {}, {}, {"a\rb", "a.b"}},  // the dot stops only at a line feed
        {"^b", "a\r\nb", {}, {}, {}, {"b"}},
        {"a$", "a\r\n", {}, {}, {}, {}},  // a line ends at the line feed alone
    };
    Regex regex;
    for (const Case& c : cases) {
        EXPECT_TRUE(regex.execute(c.pattern, c.subject, c.case_sensitive, c.multi_line, c.global));
        EXPECT_EQ(all_matches(regex), c.matches) << c.pattern << " on " << c.subject;
    }
}

// After an empty match, the search resumes one character later. So a* on baa finds an empty match
// before b, then aa, then an empty match at the end, and an empty subject gives one empty match.
TEST(Regex, EmptyMatchesMoveOnByOneCharacter) {
    struct Case {
        std::string pattern, subject;
        Texts matches;
    } cases[] = {
        {"x*", "ab", {"", "", ""}},
        {"a*", "baa", {"", "aa", ""}},
        {"a*", "aab", {"aa", "", ""}},
        {"", "视频", {"", "", ""}},  // one per character, not per byte
        {"", "", {""}},
        {"^", "a\nb", {"", ""}},
    };
    Regex regex;
    for (const Case& c : cases) {
        EXPECT_TRUE(regex.execute(c.pattern, c.subject));
        EXPECT_EQ(all_matches(regex), c.matches) << c.pattern << " on " << c.subject;
    }
}

// The dot and character classes each take a whole CJK character, so "^.{2}$" fits a two-character
// word of six bytes. submatch(2, 1) is the first group of the second match.
TEST(Regex, ChineseCharacterIsOneCharacter) {
    Regex regex;
    EXPECT_TRUE(regex.execute("^.{2}$", "视频"));
    EXPECT_EQ(regex.count(), 1);
    EXPECT_TRUE(regex.execute("视(.)", "视频视听"));
    EXPECT_EQ(all_matches(regex), (Texts{"视频", "视听"}));
    EXPECT_EQ(regex.submatch(2, 1), "听");
    EXPECT_TRUE(regex.execute("[视频]+", "abc视频视def"));
    EXPECT_EQ(all_matches(regex), (Texts{"视频视"}));
}

TEST(Regex, EcmaScriptForms) {
    struct Case {
        std::string pattern, subject;
        Texts matches;
    } cases[] = {
        {"\\u89c6", "视频", {"视"}},
        {"\\x41", "zAz", {"A"}},
        {"[^]", "a\n", {"a", "\n"}},
        {"a[]", "a", {}},
        {"\\d+", "12３４", {"12"}},       // \d is ASCII
        {"\\w+", "ab视频cd", {"ab", "cd"}},  // \w is ASCII
        {"\\s", "a b\tc", {" ", "\t"}},
        {"(a)\\1", "aa ab", {"aa"}},
        {"\\1(a)", "a", {"a"}},           // a reference to a group not yet set matches empty
        {"a(?=b)", "ab ac", {"a"}},
        {"a(?!b)", "ab ac", {"a"}},
        {"a{2,3}?", "aaaa", {"aa", "aa"}},
        {"(?:ab)+", "ababx", {"abab"}},
        {"[\\s\\S]*?c", "a\nbc", {"a\nbc"}},
    };
    Regex regex;
    for (const Case& c : cases) {
        EXPECT_TRUE(regex.execute(c.pattern, c.subject)) << c.pattern;
        EXPECT_EQ(all_matches(regex), c.matches) << c.pattern << " on " << c.subject;
    }
}

// Because the dot stops at a line feed, .+ cannot reach the second script's function. It backs off
// to the only function on the state's own line, and the empty group after it matches nothing.
TEST(Regex, StateLineStopsAtTheLineEnd) {
    const std::string state =
        "window.__INITIAL_STATE__={\"videoData\":{\"title\":\"标题\"}};(function(){var s;}());";
    const std::string page = "<html><script>" + state + "</script>\n<script>function other(){}</script>\n";
    Regex regex;
    ASSERT_TRUE(regex.execute("window.__INITIAL_STATE__=.+function()", page));
    ASSERT_EQ(regex.count(), 1);
    EXPECT_EQ(regex.match_text(1),
              "window.__INITIAL_STATE__={\"videoData\":{\"title\":\"标题\"}};(function");
    EXPECT_EQ(regex.group_count(), 1);  // the empty group "()" counts
    EXPECT_EQ(regex.submatch(1, 1), "");
}

// The last argument turns on the substitution, in which the placeholder #引号 stands for the double
// quote. Lazy groups split the comma-separated fields, the tenth group takes the text up to </d>,
// and entities such as &amp; are kept as they are.
TEST(Regex, DanmakuEntriesWithQuoteSubstitution) {
    const std::string document =
        "<i><d p=\"12.5,1,25,16777215,1600000000,0,ab12cd34,123456789,10\">你好</d>\n"
        "<d p=\"3.0,5,18,255,1600000001,0,ef56,987,11\">第二条 &amp; more</d></i>";
    const std::string pattern =
        "<d p=#引号(.+?),(.+?),(.+?),(.+?),(.+?),(.+?),(.+?),(.+?),(.+?)#引号>(.+?)</d>";
    Regex regex;
    ASSERT_TRUE(regex.execute(pattern, document, {}, {}, {}, true));
    ASSERT_EQ(regex.count(), 2);
    EXPECT_EQ(regex.group_count(), 10);
    const Texts first = {"12.5", "1", "25", "16777215", "1600000000", "0", "ab12cd34", "123456789", "10", "你好"};
    for (int g = 1; g <= 10; ++g) EXPECT_EQ(regex.submatch(1, g), first[g - 1]) << g;
    EXPECT_EQ(regex.submatch(2, 10), "第二条 &amp; more");
    EXPECT_EQ(regex.submatch(2, 4), "255");

    // Without the substitution the placeholder is matched literally.
    ASSERT_TRUE(regex.execute(pattern, document));
    EXPECT_EQ(regex.count(), 0);
    EXPECT_EQ(regex.group_count(), 0);
}

// The first match took the second branch, so group 1 took no part in it. Numbers of zero, below
// zero or past the count give empty text.
TEST(Regex, MatchAndGroupNumbersOutOfRange) {
    Regex regex;
    ASSERT_TRUE(regex.execute("(a)|(b)", "b a"));
    ASSERT_EQ(regex.count(), 2);
    EXPECT_EQ(regex.group_count(), 2);
    EXPECT_EQ(regex.submatch(1, 1), "");  // took no part in the match
    EXPECT_EQ(regex.submatch(1, 2), "b");
    EXPECT_EQ(regex.submatch(2, 1), "a");
    for (auto [match, group] : {std::pair{0, 1}, {3, 1}, {-1, 1}, {1, 0}, {1, 3}, {1, -1}})
        EXPECT_EQ(regex.submatch(match, group), "") << match << "," << group;
    EXPECT_EQ(regex.match_text(0), "");
    EXPECT_EQ(regex.match_text(3), "");
    EXPECT_EQ(regex.match_text(-1), "");
}

// A pattern that fails to compile also clears the results left by the earlier successful run.
TEST(Regex, PatternThatDoesNotCompile) {
    Regex regex;
    ASSERT_TRUE(regex.execute("(a)", "a"));
    ASSERT_EQ(regex.count(), 1);
    for (const char* pattern : {"(a", "a)", "[a", "a**", "\\"}) {
        EXPECT_FALSE(regex.execute(pattern, "a (a a)")) << pattern;
        EXPECT_EQ(regex.count(), 0);
        EXPECT_EQ(regex.group_count(), 0);
        EXPECT_EQ(regex.match_text(1), "");
        EXPECT_EQ(regex.submatch(1, 1), "");
    }
}

// Each execute replaces all earlier results, while a copy keeps its own results after the original
// runs again.
TEST(Regex, ExecuteReplacesEverything) {
    Regex regex;
    ASSERT_TRUE(regex.execute("(\\d)(\\d)", "12 34"));
    ASSERT_EQ(regex.count(), 2);
    ASSERT_TRUE(regex.execute("x", "x"));
    EXPECT_EQ(regex.count(), 1);
    EXPECT_EQ(regex.group_count(), 0);
    EXPECT_EQ(regex.submatch(1, 1), "");
    Regex copy = regex;
    ASSERT_TRUE(regex.execute("y", "x"));
    EXPECT_EQ(regex.count(), 0);
    EXPECT_EQ(copy.match_text(1), "x");
}

// Bytes that are not valid UTF-8 sit in the subject without matching, and an empty pattern over
// them still gives only a few matches.
TEST(RegexBadInput, InvalidUtf8SubjectStillMatches) {
    Regex regex;
    ASSERT_TRUE(regex.execute("b+", "a\xFF" "bb\xE8"));
    EXPECT_EQ(all_matches(regex), (Texts{"bb"}));
    ASSERT_TRUE(regex.execute(".", "a\xFF" "b\xE8\xA7"));
    EXPECT_EQ(all_matches(regex), (Texts{"a", "b"}));  // an invalid byte matches nothing, not even the dot
    ASSERT_TRUE(regex.execute("", "\xFF\xFE"));
    EXPECT_LE(regex.count(), 3);
    EXPECT_FALSE(regex.execute("\xFF", "\xFF"));  // a pattern must itself be valid text
}

TEST(RegexBadInput, CatastrophicBacktrackingEndsWithTheMatchesSoFar) {
    // "(a+)+b" against a long run of "a" without a "b" right after it needs 2^n steps; the budget ends the
    // search. The "ab" at the very end would match if the search ever got there.
    const std::string subject = "x" + std::string(60, 'a') + "!ab";
    Regex regex;
    // x matches at the start; the budget then ends the search, keeping that one match.
    ASSERT_TRUE(regex.execute("x|(a+)+b", subject));
    EXPECT_EQ(regex.count(), 1);
    EXPECT_EQ(regex.match_text(1), "x");

    // The same blow-up with nothing found before the budget runs out leaves no matches.
    ASSERT_TRUE(regex.execute("(\\w+\\s?)+$", std::string(5000, 'w') + "!"));
    EXPECT_EQ(regex.count(), 0);
}

TEST(RegexBadInput, LongLinesStayWithinTheBudget) {
    // The program's own patterns on large inputs must not hit the backtracking budget: here ".+" runs to the
    // end of a 3 MB line and backs off all the way to the one "function" near its start.
    const std::string head = "window.__INITIAL_STATE__={\"a\":1};(function";
    std::string line = head + "(){}());";
    while (line.size() < 3'000'000) line += "\"k\":\"标题 value\",";
    Regex regex;
    // The last function sits after a line feed, where the dot cannot reach it, so only the one at
    // the start of the long line can end the match.
    ASSERT_TRUE(regex.execute("window.__INITIAL_STATE__=.+function()", "<p>\n" + line + "\n<p>function"));
    ASSERT_EQ(regex.count(), 1);
    EXPECT_EQ(regex.match_text(1), head);
}

}  // namespace
}  // namespace velmora
