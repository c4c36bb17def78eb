// Texts, switches and combo boxes as one value of the settings file, and back.
#include "config/file_values.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(FileValues, TextsAreWrittenInTheFilesFormAndReadBackUnchanged) {
    struct Case {
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {"plain 文字", "plain 文字"},
        {"a\nb", "a><br><b"},
        {"a\r\nb", "a><br><b"},
        {"say \"hi\"", "say #引号hi#引号"},
        {"x><br><y", "x#大于#小于br#大于#小于y"},
        {"#引号", "#井号引号"},
        {"> # <|> <||>", "#大于 #井号 #小于|#大于 #小于||#大于"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode_edit_text(c.text), c.written) << c.text;
        const std::string expected = c.text == "a\r\nb" ? "a\nb" : c.text;
        EXPECT_EQ(decode_edit_text(encode_edit_text(c.text)), expected) << c.text;
    }
    // What the file's plain form holds reads as before: line breaks and quotes, a lone "<" or ">".
    EXPECT_EQ(decode_edit_text("A#引号1><br><2 # > x < y"), "A\"1\n2 # > x < y");
    EXPECT_EQ(switch_value(true), "真");
    EXPECT_TRUE(read_switch("anything"));
    EXPECT_FALSE(read_switch("假"));
}

TEST(FileValues, CombosInTheirFormAndBadPartsRead) {
    const ComboValue combo{{{"A", 3}, {"B", 5}}, 1, "B"};
    EXPECT_EQ(encode_combo(combo), "A<|>3<||>B<|>5<||>1<|>B");
    EXPECT_EQ(decode_combo("A<|>3<||>B<|>5<||>1<|>B"), combo);
    EXPECT_EQ(decode_combo("-1<|>"), (ComboValue{{}, -1, ""}));
    EXPECT_EQ(decode_combo("A<|>x<||>7<|>"), (ComboValue{{{"A", 0}}, -1, ""}));  // bad data, index outside
    EXPECT_FALSE(decode_combo(""));
}

// Every separator and marker piece at every place of a title, with and without a line break after it: each title
// reads back. A title ending in "<|" or "<||" before a line break once joined the break's ">" into a separator.
TEST(FileValues, EveryComboTitleReadsBack) {
    const std::string pieces[] = {"<|", "<||", "<|>", "<||>", "<", ">", "|", "\n", "\r\n", "#", "><br><", "\"", "#小于"};
    std::vector<std::string> titles;
    for (const std::string& piece : pieces) {
        for (const std::string& tail : {std::string(), std::string("\n"), std::string("\nx")}) {
            titles.push_back(piece + tail);
            titles.push_back("a" + piece + tail);
            titles.push_back("a" + piece + "b" + tail);
            titles.push_back(piece + piece + tail);
        }
    }
    for (const std::string& title : titles) {
        SCOPED_TRACE(title);
        for (const std::string& text : {std::string(), title}) {
            const ComboValue combo{{{title, 7}, {"next", -2}, {title, 0}}, 2, text};
            const auto back = decode_combo(encode_combo(combo));
            ASSERT_TRUE(back);
            EXPECT_EQ(back->items.size(), 3u);
            ComboValue expected = combo;
            // A CR LF comes back as a line break.
            for (ComboValue::Item& item : expected.items) {
                for (auto at = item.title.find("\r\n"); at != std::string::npos; at = item.title.find("\r\n"))
                    item.title.erase(at, 1);
            }
            for (auto at = expected.text.find("\r\n"); at != std::string::npos; at = expected.text.find("\r\n"))
                expected.text.erase(at, 1);
            EXPECT_EQ(*back, expected);
        }
    }
}

}  // namespace
}  // namespace velmora
