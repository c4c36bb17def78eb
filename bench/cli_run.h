#pragma once
// velmora-cli as the command-line benchmarks run it: the home folder's settings lead every host to a local fake
// service, and the command runs with its output thrown away until it ends or is killed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "config/ini_file.h"
#include "config/service_settings.h"
#include "config/settings_file.h"
#include "foundation/home_folder.h"
#include "support/recorded_request.h"

extern char** environ;

namespace velmora {

// The current home's settings: every host at base_url, in the form named (kOriginalFormWord or
// kCurrentFormWord), at pace requests a second (0: unpaced), which only today's form keeps to.
inline void write_cli_settings(const std::string& base_url, int pace, const char* form) {
    ensure_home_folders();
    IniFile ini;
    for (const char* key : {kMainSiteKey, kApiKey, kPassportKey, kCommentKey, kSpaceKey}) {
        ini.set_value(kServiceSection, key, base_url);
    }
    ini.set_value(kServiceSection, kApiFormKey, form);
    ini.set_value(kServiceSection, kPaceKey, std::to_string(pace));
    ini.save(settings_path());
}

// Starts the command (cli and its arguments); 0 when it could not be started.
inline pid_t start_cli(std::vector<std::string> args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started ? pid : 0;
}

// The command's exit code once it ends; -1 when it did not start or ended by a signal.
inline int finish_cli(pid_t pid) {
    int status = 0;
    if (pid == 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

inline void kill_cli(pid_t pid) {
    if (pid == 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

inline bool asks_streams(const RecordedRequest& request) {
    return request.path() == "/x/player/playurl" || request.path() == "/x/player/wbi/playurl";
}

}  // namespace velmora
