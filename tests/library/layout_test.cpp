#include "library/layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/json.h"
#include "foundation/text.h"
#include "support/demo_catalogue.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

// A part of a video, as a task names it.
struct PartOf {
    Video video;
    std::string part;
    int episode;
};

LibraryPaths paths_of(const PartOf& task, std::string_view suffix, const LayoutSettings& settings) {
    return library_paths(task.video, task.part, task.episode, suffix, settings);
}

PartOf task(const std::string& title, int parts, int episode, const std::string& part_title) {
    return {read_video(R"({"data":{"title":")" + title + R"(","tname":"知识","owner":{"name":"U-主: 1"},"videos":)" +
                       std::to_string(parts) + "}}"),
            part_title, episode};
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
        PartOf task;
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
        const LibraryPaths p = paths_of(c.task, c.suffix, {"", c.by_category, c.by_uploader});
        EXPECT_EQ(p.video_folder, c.folder);
        EXPECT_EQ(p.media_file, c.folder + "/" + c.media);
        EXPECT_EQ(p.ass_file, c.folder + "/" + c.ass);
        EXPECT_EQ(p.xml_file, c.folder + "/" + c.ass.substr(0, c.ass.size() - 4) + ".xml");
        EXPECT_EQ(p.cover_file, c.folder + "/fanart.jpg");
        EXPECT_EQ(p.nfo_file, c.folder + "/tvshow.nfo");
    }
}

// A one-part video of the given identifier; the texts may hold control characters.
PartOf task_of(const std::string& bvid, const std::string& title, const std::string& part_title) {
    return {read_video(R"({"data":{"bvid":")" + bvid + R"(","title":)" + json_text(title) +
                       R"(,"tname":"知识","videos":1}})"),
            part_title, 1};
}

bool whole_utf8(const std::string& text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = utf8_char_length(text, pos);
        if (length == 1 && static_cast<unsigned char>(text[pos]) >= 0x80) return false;
        pos += length;
    }
    return true;
}

// Titles the file system would not take as they stand: each gives a folder and a part file name of their own,
// within the limit, cut at a whole character, without control characters or blanks at either end.
TEST(Layout, EveryTitleGivesANameTheFileSystemTakes) {
    TempHome home;
    const std::string root = home.path() + "/下载/";
    std::string cjk_300_bytes;
    for (int i = 0; i < 100; ++i) cjk_300_bytes += "长";
    struct Case {
        std::string name;
        std::string title;
        std::string folder;  // empty: checked for its limit only
    };
    const Case cases[] = {
        {"empty", "", "BV1De411m7Ab"},
        {"dots", "..", "BV1De411m7Ab"},
        {"blanks", "   ", "BV1De411m7Ab"},
        {"only removed characters", "?:*.", "BV1De411m7Ab"},
        {"control characters", "\t第\x01一\x1F集\x7F\n", "第一集"},
        {"blanks at both ends", "  教程 2  ", "教程 二"},
        {"300 bytes of CJK", cjk_300_bytes, ""},
        {"86 digits that become numerals", std::string(86, '7'), ""},
        {"a 4-byte character across the cut", std::string(238, 'a') + "😀😀", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LibraryPaths p = paths_of(task_of("BV1De411m7Ab", c.title, c.title), ".视频", {"", false, false});
        const std::string folder = p.video_folder.substr(root.size());
        if (!c.folder.empty()) {
            EXPECT_EQ(folder, c.folder);
        }
        EXPECT_FALSE(folder.empty());
        EXPECT_EQ(folder.find('/'), std::string::npos);
        // Room for a clash mark after the title.
        EXPECT_LE(folder.size() + std::string(" [BV1De411m7Ab]").size(), kNameLimit);
        const std::string file = p.media_file.substr(p.video_folder.size() + 1);
        EXPECT_LE(file.size() + std::string(".part").size(), kNameLimit) << file;
        for (const std::string& name : {folder, file}) {
            EXPECT_TRUE(whole_utf8(name)) << name;
            EXPECT_NE(name.front(), ' ');
            for (char ch : name) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F);
        }
        EXPECT_TRUE(create_library_folders(p));
        std::ofstream(p.media_file + ".part") << "x";
        EXPECT_TRUE(std::filesystem::exists(p.media_file + ".part"));
    }
}

TEST(Layout, NamesAreCutAtAWholeCharacterWithinTheLimit) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string name;
    };
    const Case cases[] = {
        {"长长长", 9, "长长长"}, {"长长长", 8, "长长"}, {"长长长", 2, ""}, {"ab 长", 4, "ab"}, {" a b ", 255, "a b"},
    };
    for (const Case& c : cases) EXPECT_EQ(library_name(c.text, 0, c.limit), c.name) << c.text << " " << c.limit;
}

// A folder belongs to the video its tvshow.nfo names: another video of the same cleaned title gets the title
// followed by its BV identifier; a folder without an NFO, or with the video's own, keeps the plain name.
TEST(Layout, FolderOfAnotherVideoSendsTheTitleToOneMarkedWithItsIdentifier) {
    TempHome home;
    const std::string folder = home.path() + "/下载/AB";
    const LibraryPaths plain = paths_of(task_of("BV1bb411c7mE", "A.B", "P"), "", {"", false, false});
    EXPECT_EQ(plain.video_folder, folder);  // nothing there yet

    std::filesystem::create_directories(folder);
    EXPECT_EQ(paths_of(task_of("BV1bb411c7mE", "A.B", "P"), "", {"", false, false}).video_folder, folder);

    std::ofstream(folder + "/tvshow.nfo") << "<movie>\r\n  <id>BV1aa411c7mD</id>\r\n</movie>";
    EXPECT_EQ(nfo_video_id(folder + "/tvshow.nfo"), "BV1aa411c7mD");
    EXPECT_EQ(paths_of(task_of("BV1aa411c7mD", "AB", "P"), "", {"", false, false}).video_folder, folder);
    const LibraryPaths other = paths_of(task_of("BV1bb411c7mE", "A.B", "P"), "", {"", false, false});
    EXPECT_EQ(other.video_folder, folder + " [BV1bb411c7mE]");
    EXPECT_EQ(other.media_file, folder + " [BV1bb411c7mE]/PS1E1.mp4");
    EXPECT_EQ(other.nfo_file, folder + " [BV1bb411c7mE]/tvshow.nfo");
}

TEST(Layout, CreatesGroupingAndVideoFoldersUnderTheChosenRoot) {
    TempHome home;
    const std::string box = home.path() + "/库";
    std::filesystem::create_directories(box);
    const LibraryPaths p = paths_of(task("T", 1, 1, "p"), "", {box, true, true});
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
