/*
 * Builds the velmora-cli command line with CLI11: a --reset-settings flag, at most one of eight
 * subcommands, and their options, all written into one CommandLine. Help, version and usage errors
 * become printed text with an exit status instead of a run. Otherwise the subcommand that parsed
 * picks the CliCommand. The --every text is checked while parsing and turned into an interval
 * afterwards.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <sstream>

namespace velmora {

ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments) {
    CLI::App app("velmora-cli: downloads videos into the library without a window. Files go where the window "
                 "puts them: the home folder is $VELMORA_HOME, else $XDG_DATA_HOME/velmora.",
                 "velmora-cli");
    app.set_version_flag("--version", std::string("velmora-cli ") + VELMORA_VERSION);
    CommandLine line;
    // Alone, or before a command: what the command then reads is the defaults.
    app.add_flag("--reset-settings", line.reset_settings,
                 "move a settings file that cannot be read aside (….unreadable-<time>, its bytes kept) and start "
                 "from the default settings");
    // The limit is at most one subcommand. None is let through here so that --reset-settings can
    // stand alone; the check after parsing asks for a subcommand in every other case.
    app.require_subcommand(0, 1);
    app.footer("Exit status: 0 when every task ended complete, 1 when any failed, 2 for a usage error, 3 when sync "
               "finds the stored login refused.\n"
               "Each command takes --help for its own options.");

    CLI::App* get = app.add_subcommand("get", "download every video the links name into the library");
    // get's options go into line.get. refresh and sync write the same danmaku_source field as get.
    add_get_options(*get, line.get);
    add_danmaku_source_option(*get, line.danmaku_source);
    get->footer("Exit status: 0 when every video asked for ended complete or was there already, 1 when any failed "
                "(each failure is named on standard error), 2 for a usage error.");
    CLI::App* login = app.add_subcommand(
        "login", "show a QR code to scan with the service's app; the session is kept in the settings file");
    login->footer("Exit status: 0 when logged in, 1 when the code expired or the session was refused.");
    CLI::App* refresh = app.add_subcommand(
        "refresh", "rewrite every .ass subtitle under FOLDER from its comment document with the settings' danmaku "
                   "sizes, block list and style; a file whose document does not arrive keeps its old subtitle; the "
                   "part's SRT subtitles are fetched anew beside it, and its description (.nfo) and picture "
                   "(-thumb.jpg) are added where missing; media files stay as they are");
    refresh->add_option("FOLDER", line.folder, "the library folder to refresh")->required();
    refresh->add_flag("--nfo", line.renew_nfo,
                      "also write each video's tvshow.nfo anew in today's form (with the settings' NFO fields), "
                      "keeping the old one as tvshow.nfo.bak");
    add_danmaku_source_option(*refresh, line.danmaku_source);
    refresh->footer("Exit status: 1 when a file failed.");
    CLI::App* upload = app.add_subcommand(
        "upload-portraits", "upload the saved portraits (头像/) of the media server's persons; address and key from "
                            "the settings, --server and $VELMORA_EMBY_API_KEY instead");
    upload->add_option("--server", line.server, "the media server's address")->type_name("URL");
    upload->footer("Exit status: 1 when the person list could not be read or an upload was refused.");

    CLI::App* subscribe = app.add_subcommand(
        "subscribe", "keep a listing (a space, a favourites list ...) in step with the library: each sync downloads "
                     "what it lists for the first time");
    subscribe->add_option("LINK", line.subscribe.link, "the listing's link, as get takes it")->required();
    // The grouping must be one of the four words; anything else is a usage error.
    subscribe->add_option("--group", line.subscribe.group,
                          "folders by category, by uploader, both or none (default: the settings')")
        ->check(CLI::IsMember({"none", "category", "uploader", "both"}))
        ->type_name("GROUPING");
    add_quality_option(*subscribe, line.subscribe.quality);
    add_codec_option(*subscribe, line.subscribe.codec);
    subscribe->add_flag("--only-new", line.subscribe.only_new,
                        "the first sync notes what is listed already; only videos that come after are downloaded");
    CLI::App* unsubscribe = app.add_subcommand("unsubscribe", "forget a subscription; its files stay in the library");
    unsubscribe->add_option("ID", line.subscription, "the subscription's number")->required();
    unsubscribe->footer("Exit status: 1 when there is no such subscription.");
    CLI::App* subscriptions = app.add_subcommand(
        "subscriptions", "list the subscriptions: id, kind, title, last check, new videos at the last check, failures");
    subscriptions->add_flag("--json", line.json, "one JSON object per subscription");
    CLI::App* sync = app.add_subcommand("sync", "check the subscriptions (or those named) and download what is new");
    // With no IDs given, line.sync.ids stays empty, which the help text gives as all
    // subscriptions.
    sync->add_option("ID", line.sync.ids, "the subscriptions to check (default: all)");
    sync->add_flag("--json", line.sync.json, "one JSON object per finished task on standard output");
    std::string every;
    // The validator returns an empty string when parse_interval gives a value and the error text
    // otherwise, so a text it rejects ends the parse as a usage error.
    sync->add_option("--every", every,
                     "keep checking at this interval (30m, 2h ...; at least 1m), each round a little later at "
                     "random, until SIGINT or SIGTERM")
        ->check(CLI::Validator([](std::string& text) { return parse_interval(text) ? std::string() : "not an interval of at least 1m: " + text; }, "INTERVAL"))
        ->type_name("INTERVAL");
    add_danmaku_source_option(*sync, line.danmaku_source);
    sync->footer("Exit status: 0 when every listing was read and every task ended complete, 1 otherwise (of the "
                 "last round), 2 for a usage error, 3 when the service refused the stored login.");

    ParsedCommandLine parsed;
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
        // Having no subcommand is allowed only with --reset-settings. Without it, the
        // RequiredError is caught below like any parse error and ends with status 2.
        if (app.get_subcommands().empty() && !line.reset_settings) throw CLI::RequiredError("A subcommand");
    } catch (const CLI::ParseError& error) {
        std::ostringstream out;
        std::ostringstream err;
        // CLI11's exit writes help and the version to out with status 0, and errors to err with a
        // nonzero status. That status only chooses between 0 and 2.
        const bool usage_error = app.exit(error, out, err) != 0;
        parsed.output = out.str();
        parsed.error = err.str();
        parsed.exit_code = usage_error ? 2 : 0;
        return parsed;
    }
    // The subcommands are tested in the order they were added, and the one left, Sync, needs no
    // test. When only --reset-settings was given, the command is None instead of the struct's
    // default Get.
    if (app.get_subcommands().empty()) line.command = CliCommand::None;
    else if (get->parsed()) line.command = CliCommand::Get;
    else if (login->parsed()) line.command = CliCommand::Login;
    else if (refresh->parsed()) line.command = CliCommand::Refresh;
    else if (upload->parsed()) line.command = CliCommand::UploadPortraits;
    else if (subscribe->parsed()) line.command = CliCommand::Subscribe;
    else if (unsubscribe->parsed()) line.command = CliCommand::Unsubscribe;
    else if (subscriptions->parsed()) line.command = CliCommand::Subscriptions;
    else line.command = CliCommand::Sync;
    // every passed the validator, so parse_interval gives a value here. When --every is absent,
    // sync.every keeps its default.
    if (!every.empty()) line.sync.every = parse_interval(every);
    parsed.line = std::move(line);
    return parsed;
}

}  // namespace velmora
