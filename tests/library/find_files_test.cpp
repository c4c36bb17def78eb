// The recursive file search: endings, result forms, name filter, folders and recursion, on real folders.
#include "library/find_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/read_bytes.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

// Each test starts from a fresh TempHome with a tree under lib/: mixed-case endings, a name
// without ending, nested folders and a dot folder.
class FindFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name :
             {"a.ass", "B.ASS", "c.xml", "d.nfo", "eS1E1.mp4", "fs1e10.mp4", "noending", "sub/g.ass",
              "sub/deeper/h.ass", "sub/deeper/i.mp4", "zed/j.ASS", ".hidden/k.ass"}) {
            write_bytes(root() + name, "x");
        }
    }
    std::string root() const { return home_.path() + "/lib/"; }
    // Starts from an empty list and checks that the returned count equals the number of entries
    // appended.
    std::vector<std::string> find(const std::string& folder, const FindOptions& options) {
        std::vector<std::string> found;
        const int count = find_files(folder, options, found);
        EXPECT_EQ(count, static_cast<int>(found.size()));
        return found;
    }
    // Turns names relative to root into full paths, keeping their order.
    std::vector<std::string> under_root(std::vector<std::string> names) const {
        for (std::string& name : names) name = root() + name;
        return names;
    }

    TempHome home_;
};

TEST_F(FindFiles, EndingsFormsFilterAndRecursion) {
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        FindOptions options;
        V expected;  // names under the root for the path form
        bool full_paths = true;
    };
    // The expected orders show byte-order sorting ("B.ASS" before "a.ass") and a folder's own
    // files before its sub-folders' contents. Names under .hidden never appear. The name and stem
    // forms are compared without the root.
    const Case cases[] = {
        {"an ending without its dot, either case", {.extensions = "ass"}, {"B.ASS", "a.ass"}},
        {"an ending with its dot", {.extensions = ".ass"}, {"B.ASS", "a.ass"}},
        {"several endings", {.extensions = ".xml|nfo"}, {"c.xml", "d.nfo"}},
        {"every file",
         {.extensions = "*.*"},
         {"B.ASS", "a.ass", "c.xml", "d.nfo", "eS1E1.mp4", "fs1e10.mp4", "noending"}},
        {"every file, empty",
         {},
         {"B.ASS", "a.ass", "c.xml", "d.nfo", "eS1E1.mp4", "fs1e10.mp4", "noending"}},
        {"recursion: own files first, sub-folders in name order, dot folders passed over",
         {.extensions = ".ass", .recurse = true},
         {"B.ASS", "a.ass", "sub/g.ass", "sub/deeper/h.ass", "zed/j.ASS"}},
        {"folders without recursion",
         {.extensions = ".ass", .include_folders = true},
         {"B.ASS", "a.ass", "sub", "zed"}},
        {"folders with recursion",
         {.extensions = ".mp4", .include_folders = true, .recurse = true},
         {"eS1E1.mp4", "fs1e10.mp4", "sub", "sub/deeper", "sub/deeper/i.mp4", "zed"}},
        {"name filter ignores case and the ending",
         {.extensions = ".mp4", .name_filter = "S1E1"},
         {"eS1E1.mp4", "fs1e10.mp4"}},
        {"name filter that matches only the ending", {.name_filter = "mp4"}, {}},
        {"names",
         {.extensions = ".ass", .form = FoundForm::name, .recurse = true},
         {"B.ASS", "a.ass", "g.ass", "h.ass", "j.ASS"},
         false},
        {"stems", {.extensions = ".ass|.xml", .form = FoundForm::stem}, {"B", "a", "c"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find(root(), c.options), c.full_paths ? under_root(c.expected) : c.expected) << c.what;
    }
}

TEST_F(FindFiles, AppendsToWhatTheListHeldAndCountsIt) {
    std::vector<std::string> found{"earlier"};
    // The count is 2, not 1, so it is the list's size after appending, earlier entries included.
    EXPECT_EQ(find_files(root(), {.extensions = ".xml"}, found), 2);
    EXPECT_EQ(found, (std::vector<std::string>{"earlier", root() + "c.xml"}));
}

TEST_F(FindFiles, FolderWithoutFinalSlashMissingFolderAndEmptyFolder) {
    EXPECT_EQ(find(home_.path() + "/lib", {.extensions = ".xml"}), under_root({"c.xml"}));
    // A missing folder gives an empty list, even with recursion.
    EXPECT_TRUE(find(home_.path() + "/no such folder", {.recurse = true}).empty());
    // An empty folder is the home folder.
    write_bytes(home_.path() + "/top.ass", "x");
    EXPECT_EQ(find("", {.extensions = ".ass"}), std::vector<std::string>{home_.path() + "/top.ass"});
}

TEST_F(FindFiles, LinkedFoldersAreNotEntered) {
    // The link points back at root. Entering it would list root's files again and never end.
    std::filesystem::create_directory_symlink(root(), root() + "sub/loop");
    EXPECT_EQ(find(root() + "sub", {.extensions = ".ass", .recurse = true}),
              under_root({"sub/g.ass", "sub/deeper/h.ass"}));
}

}  // namespace
}  // namespace velmora
