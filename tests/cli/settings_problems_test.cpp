// What velmora-cli says on standard error about a settings file it cannot fully use, before any command runs.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/secret_box.h"
#include "config/settings_file.h"
#include "config/stored_settings.h"
#include "foundation/home_folder.h"
#include "support/read_bytes.h"
#include "support/temp_home.h"

// The child gets this process's environment unchanged through environ, so it sees the same home
// folder as the test.
extern char** environ;

namespace velmora {
namespace {

// velmora-cli with the arguments in this process's home; its exit status and standard error.
std::pair<int, std::string> run_cli(const TempHome& home, std::vector<std::string> arguments) {
    const std::string err = home.path() + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only descriptor 2 is redirected, into a file truncated on each run; the child's standard
    // output stays the test's own.
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    arguments.insert(arguments.begin(), VELMORA_CLI_PATH);
    std::vector<char*> argv;
    // The pointers point into the strings of arguments, which is not resized after this loop, so
    // they stay valid through the spawn.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    EXPECT_EQ(posix_spawn(&child, VELMORA_CLI_PATH, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal reports -1, which no expectation here matches, so a crash fails
    // the status check.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_bytes(err)};
}

TEST(SettingsProblems, AreNamedOnStandardError) {
    {
        SCOPED_TRACE("random bytes");
        const TempHome home;
        ASSERT_TRUE(ensure_home_folders());
        std::string bytes(2048, '\0');
        // Byte i is (i * 131 + 7) % 256: byte 0 is 7, byte 1 is 138, byte 2 is 13. As 131 is odd,
        // each run of 256 bytes holds every value once, so the 2048 bytes hold 8 zero bytes, the
        // case the expected message names.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 256);
        write_bytes(settings_path(), bytes);
        const auto [status, err] = run_cli(home, {"refresh", home.path() + "/no such folder"});
        EXPECT_EQ(status, 1);
        // A position of 0 means the message opens standard error; what follows the .unreadable-
        // suffix is not compared.
        EXPECT_EQ(err.find("velmora-cli: 配置文件无法读取(含有零字节),已使用默认设置: " + settings_path() +
                           ",原文件已另存为 " + settings_path() + ".unreadable-"),
                  0u)
            << err;
        EXPECT_EQ(read_bytes(settings_path()), bytes);  // nothing written over it
    }
    {
        SCOPED_TRACE("a lost key");
        const TempHome home;
        {
            SettingsFile file(settings_path());
            SettingsStore store;
            store.set(load_settings(file).settings);
            store.update([](Settings& s) { s.cookies = "SESSDATA=kept"; });
            ASSERT_TRUE(save_settings(file, store));
        }
        const std::string before = read_bytes(settings_path());
        // Without the key file, the sealed cookie written above cannot be opened.
        ASSERT_TRUE(std::filesystem::remove(secret_key_path()));
        const auto [status, err] = run_cli(home, {"refresh", home.path() + "/no such folder"});
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err.find("velmora-cli: 登录信息无法解密,请重新登录\n"), 0u) << err;
        EXPECT_EQ(read_bytes(settings_path()), before);
    }
}

}  // namespace
}  // namespace velmora
