#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <sstream>

namespace velmora {

ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments) {
    CLI::App app("velmora-cli: downloads videos into the library without a window. Files go where the window "
                 "puts them: the home folder is $VELMORA_HOME, else $XDG_DATA_HOME/velmora.",
                 "velmora-cli");
    app.set_version_flag("--version", std::string("velmora-cli ") + VELMORA_VERSION);
    app.require_subcommand(1);
    app.footer("Exit status: 0 when every task ended complete, 1 when any failed, 2 for a usage error.\n"
               "Each command takes --help for its own options.");

    CommandLine line;
    CLI::App* get = app.add_subcommand("get", "download every video the links name into the library");
    add_get_options(*get, line.get);
    get->footer("Exit status: 0 when every task ended complete, 1 when any failed (each failure is named on "
                "standard error), 2 for a usage error.");
    CLI::App* login = app.add_subcommand(
        "login", "show a QR code to scan with the service's app; the session is kept in the settings file");
    login->footer("Exit status: 0 when logged in, 1 when the code expired or the session was refused.");
    CLI::App* refresh = app.add_subcommand(
        "refresh", "rewrite every .ass subtitle under FOLDER from its comment document with the settings' danmaku "
                   "sizes, block list and style; a file whose document does not arrive keeps its old subtitle; the "
                   "part's SRT subtitles are fetched anew beside it");
    refresh->add_option("FOLDER", line.folder, "the library folder to refresh")->required();
    refresh->footer("Exit status: 1 when a file failed.");
    CLI::App* upload = app.add_subcommand(
        "upload-portraits", "upload the saved portraits (头像/) of the media server's persons; address and key from "
                            "the settings, --server and $VELMORA_EMBY_API_KEY instead");
    upload->add_option("--server", line.server, "the media server's address")->type_name("URL");
    upload->footer("Exit status: 1 when the person list could not be read or an upload was refused.");

    ParsedCommandLine parsed;
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        std::ostringstream out;
        std::ostringstream err;
        const bool usage_error = app.exit(error, out, err) != 0;
        parsed.output = out.str();
        parsed.error = err.str();
        parsed.exit_code = usage_error ? 2 : 0;
        return parsed;
    }
    if (get->parsed()) line.command = CliCommand::Get;
    else if (login->parsed()) line.command = CliCommand::Login;
    else if (refresh->parsed()) line.command = CliCommand::Refresh;
    else line.command = CliCommand::UploadPortraits;
    parsed.line = std::move(line);
    return parsed;
}

}  // namespace velmora
