// Subtitle documents of the service as SRT files, named for media servers.
#include "library/subtitles.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

TEST(Subtitles, DocumentBodyBecomesNumberedSrtCues) {
    const std::string document =
        R"({"font_size":0.4,"font_color":"#FFFFFF","background_alpha":0.5,"Stroke":"none","body":[)"
        R"({"from":0.5,"to":2.25,"sid":1,"location":2,"content":"第一句","music":0.0},)"
        R"({"from":3,"to":3661.007,"sid":2,"location":2,"content":"second\nline"},)"
        R"({"from":5,"to":4,"content":"ends before it starts"},)"
        R"({"from":6,"to":7,"content":""},)"
        R"({"to":9,"content":"no start"}]})";
    EXPECT_EQ(subtitle_to_srt(document),
              "1\n00:00:00,500 --> 00:00:02,250\n第一句\n\n"
              "2\n00:00:03,000 --> 01:01:01,007\nsecond\nline\n\n");
    EXPECT_EQ(subtitle_to_srt(R"({"body":[]})"), "");
    EXPECT_EQ(subtitle_to_srt("<html>not found</html>"), "");
}

// Times the answer made up stay within what an SRT time can say; words cannot end a cue early or carry a NUL.
TEST(Subtitles, HostileTimesAndWordsStayWithinTheirCue) {
    const std::string document =
        R"({"body":[{"from":0,"to":1e300,"content":"a\u0000b\n\n\r\n \nc\r\n"},)"
        R"({"from":1,"to":2,"content":"\n\n"},)"
        R"({"from":1,"to":2,"content":"2\n00:00:01,000 --> 00:00:02,000"}]})";
    EXPECT_EQ(subtitle_to_srt(document),
              "1\n00:00:00,000 --> 99:59:59,999\nab\nc\n\n"
              "2\n00:00:01,000 --> 00:00:02,000\n2\n00:00:01,000 --> 00:00:02,000\n\n");
}

TEST(Subtitles, FileBesideTheVideoNamedByLanguage) {
    const std::string ass = "/lib/教程/上S1E1.ass";
    const struct {
        const char* language;
        bool ai;
        std::string file;
    } cases[] = {
        {"zh-CN", false, "/lib/教程/上S1E1.zh-CN.srt"},
        {"en-US", false, "/lib/教程/上S1E1.en-US.srt"},
        {"ai-zh", true, "/lib/教程/上S1E1.zh.AI.srt"},
        {"../../x", false, "/lib/教程/上S1E1.x.srt"},  // a tag from the answer never leaves the folder
        {"/", false, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(subtitle_file_of(ass, c.language, c.ai), c.file) << c.language;
}

}  // namespace
}  // namespace velmora
