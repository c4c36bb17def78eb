#pragma once
// The command line of velmora-cli: which command, with which options.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/get_options.h"
#include "cli/subscription_commands.h"

namespace velmora {

enum class CliCommand { None, Get, Login, Refresh, UploadPortraits, Subscribe, Unsubscribe, Subscriptions, Sync };

struct CommandLine {
    CliCommand command = CliCommand::Get;
    GetOptions get;
    std::string folder;                 // refresh's FOLDER
    bool renew_nfo = false;             // refresh's --nfo
    std::optional<std::string> server;  // upload-portraits' --server
    SubscribeOptions subscribe;
    std::int64_t subscription = 0;      // unsubscribe's ID
    bool json = false;                  // subscriptions' --json
    SyncOptions sync;
    bool reset_settings = false;        // --reset-settings
    std::optional<DanmakuSource> danmaku_source;  // get's, sync's and refresh's --danmaku-source
};

// What the arguments (without the program's name) ask for. When there is nothing to run, the text to print and
// the exit status: help and the version on standard output with 0, a usage error on standard error with 2.
struct ParsedCommandLine {
    std::optional<CommandLine> line;
    int exit_code = 0;
    std::string output;
    std::string error;
};
ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments);

}  // namespace velmora
