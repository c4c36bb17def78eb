// velmora-cli: the download core without a window, for a machine beside the media server. It uses the same home
// folder, settings file and library layout as the window.
#include <unistd.h>  // isatty

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/get_command.h"
#include "cli/get_options.h"
#include "cli/library_commands.h"
#include "cli/login_command.h"
#include "pipeline/headless_core.h"

namespace {

constexpr const char* kUsage =
    "usage: velmora-cli COMMAND [OPTIONS]\n"
    "\n"
    "commands:\n"
    "  get [--threads N] [--json] LINK...   download every video the links name into the library\n"
    "        --threads N   transfers at once (1 to 64; default: the settings' worker limit)\n"
    "        --json        one JSON object per finished task on standard output\n"
    "        LINK          a video (its BV identifier), an uploader's space, its video tab, a listing page or\n"
    "                      search of it, or a favourites list: every video it lists is downloaded\n"
    "  login                                show a QR code to scan with the service's app; the session is kept in\n"
    "                                       the settings file, as the window's 获取二维码 keeps it\n"
    "  refresh FOLDER                       rewrite every .ass subtitle under FOLDER from its comment document\n"
    "                                       with the settings' danmaku sizes, block list and style; a file whose\n"
    "                                       document does not arrive keeps its old subtitle\n"
    "  upload-portraits [--server URL]      upload the saved portraits (头像/) of the media server's persons;\n"
    "                                       address and key from the settings (the 编辑框_emby_url and\n"
    "                                       编辑框_emby_api boxes), --server and $VELMORA_EMBY_API_KEY instead\n"
    "\n"
    "Files go where the window puts them: the home folder is $VELMORA_HOME, else $XDG_DATA_HOME/velmora.\n"
    "Exit status: 0 when every task ended complete, 1 when any failed, 2 for a usage error.\n"
    "login exits with 0 when logged in, 1 when the code expired or the session was refused.\n"
    "refresh exits with 1 when a file failed; upload-portraits when the list could not be read or an upload\n"
    "was refused.\n";

// The settings file read into the core; what was wrong with it goes to standard error.
void start_core(velmora::HeadlessCore& core) {
    for (const std::string& problem : core.load_settings()) std::fprintf(stderr, "velmora-cli: %s\n", problem.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmora;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string& command = arguments.front();
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "login") {
        if (arguments.size() > 1) {
            std::fprintf(stderr, "velmora-cli login: takes no options\n\n%s", kUsage);
            return 2;
        }
        HeadlessCore core;
        start_core(core);
        return run_login(core, LoginPacing{}, stdout, stderr, isatty(fileno(stdout)) != 0);
    }
    if (command == "refresh") {
        if (arguments.size() != 2) {
            std::fprintf(stderr, "velmora-cli refresh: takes one FOLDER\n\n%s", kUsage);
            return 2;
        }
        HeadlessCore core;
        start_core(core);
        return run_refresh(core, arguments[1], stdout, stderr);
    }
    if (command == "upload-portraits") {
        std::optional<std::string> server;
        if (arguments.size() == 3 && arguments[1] == "--server") {
            server = arguments[2];
        } else if (arguments.size() != 1) {
            std::fprintf(stderr, "velmora-cli upload-portraits: takes only --server URL\n\n%s", kUsage);
            return 2;
        }
        HeadlessCore core;
        start_core(core);
        return run_upload_portraits(core, server, stdout, stderr);
    }
    if (command != "get") {
        std::fprintf(stderr, "velmora-cli: unknown command \"%s\"\n\n%s", command.c_str(), kUsage);
        return 2;
    }
    const ParsedGet parsed = parse_get_options({arguments.begin() + 1, arguments.end()});
    if (!parsed.options) {
        std::fprintf(stderr, "velmora-cli get: %s\n\n%s", parsed.error.c_str(), kUsage);
        return 2;
    }

    HeadlessCore core;
    start_core(core);
    return run_get(core, *parsed.options, stdout, stderr);
}
