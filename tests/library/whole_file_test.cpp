#include "library/whole_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace velmora {
namespace {

TEST(WriteFileInPieces, PiecesMakeTheFileAndAnUnfinishedFillLeavesTheOldOne) {
    const std::string folder = ::testing::TempDir() + "pieces_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "file.txt";
    ASSERT_TRUE(write_file_in_pieces(path, [](const PieceWriter& write) { return write("one ") && write("two"); }));
    std::string bytes;
    ASSERT_TRUE(read_whole_file(path, bytes));
    EXPECT_EQ(bytes, "one two");

    // The fill wrote a piece, then gave up: the file keeps its old bytes and no temporary stays beside it.
    EXPECT_FALSE(write_file_in_pieces(path, [](const PieceWriter& write) { return write("half") && false; }));
    ASSERT_TRUE(read_whole_file(path, bytes));
    EXPECT_EQ(bytes, "one two");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(folder);
}

// Side files (NFO, covers, subtitles, comment documents) are written under a temporary name beside their own:
// links planted under every such name are never written through, and the file still comes.
TEST(WriteWholeFile, LinksUnderTheTemporaryNamesAreNeverWrittenThrough) {
    namespace fs = std::filesystem;
    const std::string folder = ::testing::TempDir() + "links_" + std::to_string(::getpid()) + "/";
    fs::create_directories(folder + "library");
    const std::string outside = folder + "outside.txt";
    std::string bytes;
    {
        std::FILE* f = std::fopen(outside.c_str(), "w");
        std::fputs("the user's own", f);
        std::fclose(f);
    }
    const std::string path = folder + "library/tvshow.nfo";
    for (int serial = 0; serial < 64; ++serial) fs::create_symlink(outside, path + ".tmp" + std::to_string(serial));
    bool written = false;
    for (int attempt = 0; attempt < 65 && !written; ++attempt) written = write_whole_file(path, "<tvshow/>");
    EXPECT_TRUE(written);
    ASSERT_TRUE(read_whole_file(path, bytes));
    EXPECT_EQ(bytes, "<tvshow/>");
    ASSERT_TRUE(read_whole_file(outside, bytes));
    EXPECT_EQ(bytes, "the user's own");
    fs::remove_all(folder);
}

// A name the file system just takes leaves no room for a temporary ending: the file still comes, whole.
TEST(WriteWholeFile, ANameAtTheLimitIsStillWritten) {
    namespace fs = std::filesystem;
    const std::string folder = ::testing::TempDir() + "long_" + std::to_string(::getpid()) + "/";
    fs::create_directories(folder);
    const std::string path = folder + std::string(245, 'a') + "-thumb.jpg";  // 255 bytes
    for (int round = 0; round < 2; ++round) EXPECT_TRUE(write_whole_file(path, "jpeg"));
    EXPECT_FALSE(write_whole_file(path, "other", false));
    std::string bytes;
    ASSERT_TRUE(read_whole_file(path, bytes));
    EXPECT_EQ(bytes, "jpeg");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace velmora
