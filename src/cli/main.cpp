// velmora-cli: the download core without a window, for a machine beside the media server. It uses the same home
// folder, settings file and library layout as the window.
#include <unistd.h>  // isatty

#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/get_command.h"
#include "cli/library_commands.h"
#include "cli/login_command.h"
#include "cli/stop_signals.h"
#include "cli/subscription_commands.h"
#include "foundation/memory_reuse.h"
#include "pipeline/headless_core.h"

namespace {

// The settings file read into the core; what was wrong with it goes to standard error. False when a reset was
// asked for and the file could not be moved aside.
bool start_core(velmora::HeadlessCore& core, bool reset_settings) {
    for (const std::string& problem : core.load_settings()) std::fprintf(stderr, "velmora-cli: %s\n", problem.c_str());
    if (!core.settings_file.held()) {
        if (reset_settings) std::fputs("velmora-cli: 配置文件可以读取,没有改动\n", stderr);
        return true;
    }
    if (!reset_settings) {
        std::fputs("velmora-cli: 另存这个文件并从默认设置开始: velmora-cli --reset-settings\n", stderr);
        return true;
    }
    const std::string aside = core.settings_file.start_afresh();
    if (aside.empty()) {
        std::fprintf(stderr, "velmora-cli: 无法另存配置文件 %s\n", core.settings_file.path().c_str());
        return false;
    }
    std::fprintf(stderr, "velmora-cli: 配置文件已另存为 %s,设置从默认开始\n", aside.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    velmora::keep_freed_memory();
    using namespace velmora;
    const ParsedCommandLine parsed = parse_command_line({argv + 1, argv + argc});
    if (!parsed.line) {
        std::fputs(parsed.output.c_str(), stdout);
        std::fputs(parsed.error.c_str(), stderr);
        return parsed.exit_code;
    }
    const CommandLine& line = *parsed.line;

    HeadlessCore core;
    if (!start_core(core, line.reset_settings)) return 1;
    if (line.danmaku_source) core.settings.update([&line](Settings& s) { s.danmaku_source = *line.danmaku_source; });
    switch (line.command) {
    case CliCommand::None:
        return 0;
    case CliCommand::Login:
        return run_login(core, LoginPacing{}, stdout, stderr, isatty(fileno(stdout)) != 0);
    case CliCommand::Refresh:
        return run_refresh(core, line.folder, line.renew_nfo, stdout, stderr);
    case CliCommand::UploadPortraits:
        return run_upload_portraits(core, line.server, stdout, stderr);
    case CliCommand::Subscribe:
        return run_subscribe(core, line.subscribe, stdout, stderr);
    case CliCommand::Unsubscribe:
        return run_unsubscribe(line.subscription, stdout, stderr);
    case CliCommand::Subscriptions:
        return run_subscriptions(line.json, stdout, stderr);
    case CliCommand::Sync:
        if (line.sync.every) watch_stop_signals();
        return run_sync(core, line.sync, pause_unless_stopped, stdout, stderr);
    case CliCommand::Get:
        break;
    }
    return run_get(core, line.get, stdout, stderr);
}
