/*
 * Tests IniFile, which parses settings text into sections and keys, and whose text() gives back
 * the document it holds. Lookups are by section and key name. set_value edits that document in
 * place, so lines the program never touched stay as they were. Names and values that would break
 * the file's lines are refused and leave the document unchanged. load and save move the document
 * to and from a path, creating missing folders on save.
 */
#include "config/ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace velmora {
namespace {

TEST(IniFile, ReadsValuesByNameWithoutRegardToAsciiCase) {
    IniFile ini;
    // The section [编辑框] appears twice and "Key"/"key" repeat, so the test covers both merging and
    // duplicates; the trailing space after the path value is dropped.
    ini.parse(
        "; comment\n[编辑框]\n编辑框_下载路径 = /home/a/下载 "
        "\nKey=1\nkey=2\n[Other]\nx=y\n[编辑框]\nlate=3\n");
    EXPECT_EQ(ini.value("编辑框", "编辑框_下载路径"), "/home/a/下载");
    EXPECT_EQ(ini.value("编辑框", "KEY"), "1");  // the first of repeated keys
    EXPECT_EQ(ini.value("other", "X"), "y");
    EXPECT_EQ(ini.value("编辑框", "late"), "3");
    // "x" exists only under [Other], so a key from another section is never found.
    EXPECT_FALSE(ini.value("编辑框", "x").has_value());
    EXPECT_FALSE(ini.value("missing", "x").has_value());
    // keys() lists each name once, in file order, across both [编辑框] blocks; "key" counts as the
    // already listed "Key".
    EXPECT_EQ(ini.keys("编辑框"), (std::vector<std::string>{"编辑框_下载路径", "Key", "late"}));
}

TEST(IniFile, WritingOneKeyKeepsEveryOtherLine) {
    // A byte order mark, a comment, CRLF line ends and blank lines must all survive a parse and
    // text() unchanged.
    const std::string before =
        "\xEF\xBB\xBF; "
        "kept\r\n[组合框]\r\n下拉框_皮肤=黑色<|>0<||>0<|>黑色\r\n\r\n[服务]\r\n主站=https://a.example\r\n"
        "\r\n[选择框]\r\n选择框_开机启动=假\r\n";
    IniFile ini;
    ini.parse(before);
    EXPECT_EQ(ini.text(), before);  // a document read and not changed writes back byte for byte

    ASSERT_TRUE(ini.set_value("服务", "主站", "http://127.0.0.1:8080"));
    // A key new to an existing section goes after that section's last key, before its blank line,
    // using the file's CRLF.
    ASSERT_TRUE(ini.set_value("服务", "接口", "http://127.0.0.1:8081"));
    // A section new to the file is added at the end after a blank line.
    ASSERT_TRUE(ini.set_value("新节", "k", "v"));
    EXPECT_EQ(
        ini.text(),
        "\xEF\xBB\xBF; "
        "kept\r\n[组合框]\r\n下拉框_皮肤=黑色<|>0<||>0<|>黑色\r\n\r\n[服务]\r\n主站=http://127.0.0.1:8080\r\n"
        "接口=http://127.0.0.1:8081\r\n\r\n[选择框]\r\n选择框_开机启动=假\r\n\r\n[新节]\r\nk=v\r\n");
}

TEST(IniFile, ValuesReadBackAsWritten) {
    IniFile ini;
    // Each value must read back exactly, including edge spaces, quotes, "=" and ";", so set_value
    // has to write them in a form parse undoes.
    for (const std::string value :
         {"", " leading", "trailing ", "\"quoted\"", "\"", "a=b;c", "#引号x><br><y"}) {
        ASSERT_TRUE(ini.set_value("s", "k", value));
        IniFile again;
        again.parse(ini.text());
        EXPECT_EQ(again.value("s", "k"), value) << ini.text();
    }
}

TEST(IniFile, RefusesWhatWouldBreakTheFile) {
    IniFile ini;
    ini.parse("[s]\nk=v\n");
    EXPECT_FALSE(ini.set_value("s", "k", "two\nlines"));
    EXPECT_FALSE(ini.set_value("s", "k", "cr\rhere"));
    EXPECT_FALSE(ini.set_value("s", "a=b", "v"));
    EXPECT_FALSE(ini.set_value("s", "[x]", "v"));
    EXPECT_FALSE(ini.set_value("s", ";x", "v"));
    EXPECT_FALSE(ini.set_value("s", " k", "v"));
    EXPECT_FALSE(ini.set_value("s", "", "v"));
    EXPECT_FALSE(ini.set_value("a]b", "k", "v"));
    EXPECT_FALSE(ini.set_value("", "k", "v"));
    // None of the refused calls changed the document.
    EXPECT_EQ(ini.text(), "[s]\nk=v\n");
}

TEST(IniFile, SavesAndLoadsThroughTheFile) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("velmora-ini-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    const std::string path = (folder / "配置" / "Velmora配置.ini").string();

    IniFile missing;
    EXPECT_TRUE(missing.load(path));  // no file yet: an empty document
    EXPECT_EQ(missing.text(), "");
    ASSERT_TRUE(missing.set_value("编辑框", "编辑框_最大线程", "5"));
    ASSERT_TRUE(missing.save(path));  // makes the folder
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));

    IniFile loaded;
    ASSERT_TRUE(loaded.load(path));
    EXPECT_EQ(loaded.value("编辑框", "编辑框_最大线程"), "5");

    // Read and execute only: the folder can be listed but gets no new files. Root bypasses this,
    // hence the euid check.
    std::filesystem::permissions(folder / "配置",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (::geteuid() != 0) {
        EXPECT_FALSE(loaded.save(path));  // a folder that cannot be written: reported, old file intact
        IniFile still;
        ASSERT_TRUE(still.load(path));
        EXPECT_EQ(still.value("编辑框", "编辑框_最大线程"), "5");
    }
    // Write permission restored so remove_all can delete the folder.
    std::filesystem::permissions(folder / "配置", std::filesystem::perms::owner_all);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace velmora
