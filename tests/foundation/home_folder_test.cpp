/*
 * Checks home_folder, which picks the data folder from VELMORA_HOME, then XDG_DATA_HOME, then
 * HOME. Also checks ensure_home_folders, which creates three subfolders under that folder and
 * returns false when they cannot be made. The Environment helper puts every touched variable back
 * when it goes out of scope, so one case's settings never reach the next.
 */
#include "foundation/home_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace velmora {
namespace {

// Sets or clears variables for one test and puts the old values back.
class Environment {
  public:
    void set(const char* name, std::optional<std::string> value) {
        // Only the first change to a name saves the old value, so setting the same variable twice
        // still restores what it held before the test.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Runs at the end of each scope and restores every saved name, unsetting those that were
    // absent at first.
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(HomeFolder, ChoosesByEnvironment) {
    struct Case {
        std::optional<std::string> own, data, home;
        std::string expected;
    };
    // A non-empty VELMORA_HOME is used with its trailing slash removed, and an empty one counts as
    // unset. XDG_DATA_HOME gets velmora appended only when it is absolute; a relative one falls
    // back to HOME/.local/share/velmora.
    const Case cases[] = {
        {"/v/home/", "/data", "/users/a", "/v/home"},
        {std::nullopt, "/data/", "/users/a", "/data/velmora"},
        {"", "/data", "/users/a", "/data/velmora"},
        {std::nullopt, std::nullopt, "/users/a", "/users/a/.local/share/velmora"},
        {std::nullopt, "relative/data", "/users/a", "/users/a/.local/share/velmora"},
    };
    for (const auto& c : cases) {
        // Made inside the loop, so each case restores the environment before the next case sets
        // it.
        Environment env;
        env.set("VELMORA_HOME", c.own);
        env.set("XDG_DATA_HOME", c.data);
        env.set("HOME", c.home);
        EXPECT_EQ(home_folder(), c.expected);
    }
}

TEST(HomeFolder, EnsureCreatesTheThreeFolders) {
    // The process id keeps concurrent runs apart, and clearing the folder first means the folders
    // really have to be created.
    const auto root = std::filesystem::temp_directory_path() / ("velmora-home-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    Environment env;
    // The home sits inside a root that does not exist yet, so missing parents must be made as
    // well.
    env.set("VELMORA_HOME", (root / "nested").string());
    ASSERT_TRUE(ensure_home_folders());
    for (const char* sub : {"下载", "头像", "配置"})
        EXPECT_TRUE(std::filesystem::is_directory(root / "nested" / sub));
    EXPECT_TRUE(ensure_home_folders());  // again, with everything in place

    // The second half points the home at a plain file, which must make creation fail.
    env.set("VELMORA_HOME", (root / "file").string());
    std::filesystem::create_directories(root);
    {
        std::FILE* f = std::fopen((root / "file").c_str(), "w");
        std::fclose(f);
    }
    EXPECT_FALSE(ensure_home_folders());  // the home is a file: nothing can be made under it
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace velmora
