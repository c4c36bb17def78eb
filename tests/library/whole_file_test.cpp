#include "library/whole_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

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

}  // namespace
}  // namespace velmora
