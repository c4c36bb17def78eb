// Reading a small library for its browser: which NFO files make cards and in what order, the search word, the
// title, the episode a card plays and the time the title reports.
#include "library/library_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/read_bytes.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

std::string nfo(const std::string& title, const std::string& bvid) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n<movie>\r\n  "
           "<plot>简介</plot>\r\n"
           "  <title>" +
           title + "</title>\r\n  <id>" + bvid + "</id>\r\n  <genre>Vlog</genre>\r\n</movie>\r\n";
}

class Scan : public ::testing::Test {
  protected:
    void SetUp() override {
        write_bytes(root() + "生活/乙/tvshow.nfo", nfo("乙 second", "BV1bb411c7mB"));
        write_bytes(root() + "甲/tvshow.nfo", nfo("甲 first", "BV1aa411c7mA"));
        write_bytes(root() + "丙/TVSHOW.NFO", nfo("capitals", "BV1cc411c7mC"));
        write_bytes(root() + "丁/other.nfo", nfo("other name", "BV1dd411c7mD"));
        write_bytes(root() + "戊/tvshow.nfo", "<movie><plot>no title here</plot><id>xv9</id></movie>");
    }
    std::string root() const { return home_.path() + "/lib/"; }

    TempHome home_;
};

TEST_F(Scan, CardsInOrderOnlyForTvshowNfo) {
    // Folders in name order (bytes of their UTF-8 names), each folder's own files before its sub-folders'.
    EXPECT_EQ(scan_library(root(), ""),
              (std::vector<std::string>{root() + "戊/tvshow.nfo", root() + "生活/乙/tvshow.nfo",
                                        root() + "甲/tvshow.nfo"}));
}

TEST_F(Scan, SearchWordMatchesAnyPartOfTheNfoIgnoringAsciiCase) {
    struct Case {
        const char* word;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"bv1", {root() + "生活/乙/tvshow.nfo", root() + "甲/tvshow.nfo"}},
        {"FIRST", {root() + "甲/tvshow.nfo"}},
        {"简介", {root() + "生活/乙/tvshow.nfo", root() + "甲/tvshow.nfo"}},
        {"XV9", {root() + "戊/tvshow.nfo"}},
        {"nowhere", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(scan_library(root(), c.word), c.expected) << c.word;
}

TEST(NfoTitle, FirstTitleElementWithItsEscapesUndone) {
    EXPECT_EQ(nfo_title(nfo("A &amp; B &lt;3 &amp;lt;", "BV1")), "A & B <3 &lt;");
    EXPECT_EQ(nfo_title("<movie><plot>x</plot></movie>"), "");
    EXPECT_EQ(nfo_title("<title>one</title><title>two</title>"), "one");
}

TEST_F(Scan, FirstEpisode) {
    const std::string folder = root() + "甲/";
    EXPECT_EQ(first_episode(folder), "");  // no video: nothing to play
    write_bytes(folder + "尾声S1E10.mp4", "v");
    EXPECT_EQ(first_episode(folder), folder + "尾声S1E10.mp4");
    write_bytes(folder + "开场S1E1.mp4", "v");
    write_bytes(folder + "开场S1E1.mp4.视频.part", "v");
    EXPECT_EQ(first_episode(folder), folder + "开场S1E1.mp4");
}

TEST(ScanTime, MillisecondsBelowFiveSecondsElseSeconds) {
    EXPECT_EQ(scan_time_text(350), "耗时：350毫秒");
    EXPECT_EQ(scan_time_text(4900), "耗时：4900毫秒");
    EXPECT_EQ(scan_time_text(5200), "耗时：5秒");
}

}  // namespace
}  // namespace velmora
