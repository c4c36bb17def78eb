#include "library/layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/json.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

Json task(const std::string& title, int parts, int episode, const std::string& part_title) {
    Json t;
    t.parse(R"({"data":{"title":")" + title + R"(","tname":"知识","owner":{"name":"U-主: 1"},"videos":)" +
            std::to_string(parts) + R"(},"视频part":")" + part_title + R"(","分集序号":")" + std::to_string(episode) +
            R"("})");
    return t;
}

TEST(Layout, DownloadRootTakesAnExistingFolderElseTheHomeFolder) {
    TempHome home;
    const std::string media = home.path() + "/Media";
    std::filesystem::create_directories(media);
    EXPECT_EQ(download_root(media), media + "/");
    EXPECT_EQ(download_root(media + "/"), media + "/");
    EXPECT_EQ(download_root(home.path() + "/missing"), home.path() + "/下载/");
    EXPECT_EQ(download_root(""), home.path() + "/下载/");
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/missing"));
}

TEST(Layout, NamesFollowGroupingPartCountAndSuffix) {
    TempHome home;
    const std::string r = home.path() + "/下载/";
    struct Case {
        Json task;
        std::string suffix;
        bool by_category, by_uploader;
        std::string folder, media, ass;
    };
    const Case cases[] = {
        // Two parts fetched apart, grouped by category: the worked example.
        {task("教程 2", 2, 1, "上"), ".视频", true, false, r + "知识/教程 二", "上S1E1.mp4.视频", "上S1E1.ass"},
        {task("教程 2", 2, 2, "下"), ".音频", true, false, r + "知识/教程 二", "下S1E2.mp4.音频", "下S1E2.ass"},
        // Both groupings: the category folder holds the uploader folder; names cleaned without numerals.
        {task("教程 2", 2, 2, "下"), "", true, true, r + "知识/U_主 1/教程 二", "下S1E2.mp4", "下S1E2.ass"},
        {task("教程 2", 2, 2, "下"), "", false, true, r + "U_主 1/教程 二", "下S1E2.mp4", "下S1E2.ass"},
        // One part: always episode 1, whatever its number; the part title keeps its digits.
        {task("Intro 3", 1, 7, "Intro 3"), "", false, false, r + "Intro 三", "Intro 3S1E1.mp4", "Intro 3S1E1.ass"},
        // Characters that cannot be in a name are removed, "-" becomes "_", trailing blanks go.
        {task(R"(a/b:c*d?e\\f<g>h|i.j(k)（l） -9  )", 3, 3, "p.1"), ".视频", false, false, r + "abcdefghijkl _九",
         "p1S1E3.mp4.视频", "p1S1E3.ass"},
    };
    for (const Case& c : cases) {
        const LibraryPaths p = library_paths(c.task, c.suffix, {"", c.by_category, c.by_uploader});
        EXPECT_EQ(p.video_folder, c.folder);
        EXPECT_EQ(p.media_file, c.folder + "/" + c.media);
        EXPECT_EQ(p.ass_file, c.folder + "/" + c.ass);
        EXPECT_EQ(p.xml_file, c.folder + "/" + c.ass.substr(0, c.ass.size() - 4) + ".xml");
        EXPECT_EQ(p.cover_file, c.folder + "/fanart.jpg");
        EXPECT_EQ(p.nfo_file, c.folder + "/tvshow.nfo");
    }
}

TEST(Layout, TitleThatCleansToNothingPutsFilesIntoTheRoot) {
    TempHome home;
    const LibraryPaths p = library_paths(task("?:*.", 1, 1, "P"), "", {"", true, false});
    EXPECT_EQ(p.video_folder, home.path() + "/下载/知识");
    EXPECT_EQ(p.media_file, home.path() + "/下载/知识/PS1E1.mp4");
    EXPECT_EQ(p.nfo_file, home.path() + "/下载/知识/tvshow.nfo");
}

TEST(Layout, CreatesGroupingAndVideoFoldersUnderTheChosenRoot) {
    TempHome home;
    const std::string box = home.path() + "/库";
    std::filesystem::create_directories(box);
    const LibraryPaths p = library_paths(task("T", 1, 1, "p"), "", {box, true, true});
    EXPECT_FALSE(std::filesystem::exists(p.video_folder));  // computing alone makes nothing
    EXPECT_TRUE(create_library_folders(p));
    EXPECT_TRUE(std::filesystem::is_directory(box + "/知识/U_主 1/T"));
    EXPECT_EQ(p.video_folder, box + "/知识/U_主 1/T");
}

TEST(Layout, PartFilesLeadToTheirPartnerAndMergedFile) {
    EXPECT_EQ(merged_file_of("/v/上S1E1.mp4.视频"), "/v/上S1E1.mp4");
    EXPECT_EQ(merged_file_of("/v/上S1E1.mp4.音频"), "/v/上S1E1.mp4");
    EXPECT_EQ(merged_file_of("/v/上S1E1.mp4"), "/v/上S1E1.mp4");
    EXPECT_EQ(partner_file_of("/v/上S1E1.mp4.视频"), "/v/上S1E1.mp4.音频");
    EXPECT_EQ(partner_file_of("/v/上S1E1.mp4.音频"), "/v/上S1E1.mp4.视频");
    EXPECT_EQ(partner_file_of("/v/上S1E1.mp4"), "");
}

}  // namespace
}  // namespace velmora
