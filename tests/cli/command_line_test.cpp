/*
 * Checks parse_command_line against a table. Each argument list yields either an exit status with
 * no command line, or a parsed command whose options are compared field by field. Status 0 comes
 * with help or version text on output; status 2 comes with an error and empty output. A second
 * test checks that a rejected quality is answered with the allowed names, worded for the user.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/temp_home.h"

namespace velmora {
namespace {

// Each argument list against its exit status (when nothing runs) or the command and options it runs with.
TEST(CommandLine, ArgumentListsToExitStatusAndOptions) {
    TempHome home;
    const std::string folder = home.path();
    // A folder under the temporary home that is never created, so --folder and refresh can be
    // shown to refuse a path that is not there.
    const std::string missing = home.path() + "/没有";
    // One table row. Every field after exit_code has a default, so a row lists only what it tests,
    // and positional braces fill the fields in declaration order.
    struct Case {
        std::vector<std::string> arguments;
        std::optional<int> exit_code;  // absent: a command runs
        CliCommand command = CliCommand::Get;
        GetOptions get = {};
        std::string refresh_folder = {};
        std::optional<std::string> server = {};
        std::string output = {};  // printed on standard output, in part
        std::optional<DanmakuSource> danmaku_source = {};
    };
    // Worked mappings from the rows: 1080P gives quality 80, 4k gives 120 and a bare 116 is kept
    // as it is. h.265 gives codec 1 and AV1 gives 2, and XML and xml both give DanmakuSource::xml.
    // Thread counts of 0, 65, -2 and 4x are refused while 3 and 8 pass. --reset-settings alone
    // runs command None.
    const std::vector<Case> cases = {
        {{}, 2},
        {{"--version"}, 0, {}, {}, {}, {}, "velmora-cli " VELMORA_VERSION "\n"},
        {{"--help"}, 0, {}, {}, {}, {}, "upload-portraits"},
        {{"-h"}, 0, {}, {}, {}, {}, "Exit status"},
        {{"get", "--help"}, 0, {}, {}, {}, {}, "--quality"},
        {{"login", "-h"}, 0, {}, {}, {}, {}, "Exit status: 0 when logged in"},
        {{"refresh", "--help"}, 0, {}, {}, {}, {}, "FOLDER"},
        {{"upload-portraits", "--help"}, 0, {}, {}, {}, {}, "--server"},
        {{"fetch", "BV1De411m7Ab"}, 2},
        {{"--fast"}, 2},
        {{"--reset-settings"}, std::nullopt, CliCommand::None},
        {{"--reset-settings", "get", "BV1De411m7Ab"}, std::nullopt, CliCommand::Get, {.links = {"BV1De411m7Ab"}}},
        {{"get", "BV1De411m7Ab"}, {}, CliCommand::Get, {.links = {"BV1De411m7Ab"}}},
        {{"get", "--json", "--threads", "3", "a", "b"}, {}, CliCommand::Get,
         {.threads = 3, .json = true, .links = {"a", "b"}}},
        {{"get", "--threads=8", "a"}, {}, CliCommand::Get, {.threads = 8, .links = {"a"}}},
        {{"get", "-q", "a"}, {}, CliCommand::Get, {.quiet = true, .links = {"a"}}},
        {{"get", "--quiet", "--json", "a"}, {}, CliCommand::Get, {.json = true, .quiet = true, .links = {"a"}}},
        {{"get", "--folder", folder, "--quality", "1080P", "--codec", "h.265", "a"}, {}, CliCommand::Get,
         {.folder = folder, .quality = 80, .codec = 1, .links = {"a"}}},
        {{"get", "--quality", "4k", "--codec", "AV1", "a"}, {}, CliCommand::Get,
         {.quality = 120, .codec = 2, .links = {"a"}}},
        {{"get", "--quality=116", "a"}, {}, CliCommand::Get, {.quality = 116, .links = {"a"}}},
        {{"get", "--whole-collection", "a\nb"}, {}, CliCommand::Get, {.whole_collection = true, .links = {"a\nb"}}},
        {{"get"}, 2},
        {{"get", "--json"}, 2},
        {{"get", "--threads"}, 2},
        {{"get", "--threads", "0", "a"}, 2},
        {{"get", "--threads", "65", "a"}, 2},
        {{"get", "--threads", "4x", "a"}, 2},
        {{"get", "--threads", "-2", "a"}, 2},
        {{"get", "--fast", "a"}, 2},
        {{"get", "--folder", missing, "a"}, 2},
        {{"get", "--quality", "2K", "a"}, 2},
        {{"get", "--codec", "vp9", "a"}, 2},
        {{"login"}, {}, CliCommand::Login},
        {{"login", "now"}, 2},
        {{"refresh", folder}, {}, CliCommand::Refresh, {}, folder},
        {{"refresh"}, 2},
        {{"refresh", "--danmaku-source", "XML", folder}, {}, CliCommand::Refresh, {}, folder, {}, {},
         DanmakuSource::xml},
        {{"get", "--danmaku-source=segments", "a"}, {}, CliCommand::Get, {.links = {"a"}}, {}, {}, {},
         DanmakuSource::segments},
        {{"sync", "--danmaku-source", "xml"}, {}, CliCommand::Sync, {}, {}, {}, {}, DanmakuSource::xml},
        {{"get", "--danmaku-source", "protobuf", "a"}, 2},
        {{"refresh", "a", "b"}, 2},
        {{"upload-portraits"}, {}, CliCommand::UploadPortraits},
        {{"upload-portraits", "--server", "http://127.0.0.1:8096"}, {}, CliCommand::UploadPortraits, {}, {},
         "http://127.0.0.1:8096"},
        {{"upload-portraits", "--server"}, 2},
        {{"upload-portraits", "extra"}, 2},
    };
    for (const Case& c : cases) {
        std::string trace;
        // Joins the arguments with trailing spaces so a failing assertion names its row; an empty
        // list is shown as (none).
        for (const std::string& argument : c.arguments) trace += argument + " ";
        SCOPED_TRACE(trace.empty() ? std::string("(none)") : trace);
        const ParsedCommandLine parsed = parse_command_line(c.arguments);
        // A row with a status must produce no command line. Status 2 must carry an error message
        // and no output; any other status must print the row's expected fragment.
        if (c.exit_code) {
            ASSERT_FALSE(parsed.line.has_value());
            EXPECT_EQ(parsed.exit_code, *c.exit_code);
            if (*c.exit_code == 2) {
                EXPECT_FALSE(parsed.error.empty());
                EXPECT_TRUE(parsed.output.empty());
            } else {
                // Printing the whole output on a mismatch shows which help or version text came
                // out instead.
                EXPECT_NE(parsed.output.find(c.output), std::string::npos) << parsed.output;
            }
            continue;
        }
        // On failure the parse error is printed, showing why a row meant to run a command was
        // refused.
        ASSERT_TRUE(parsed.line.has_value()) << parsed.error;
        const CommandLine& line = *parsed.line;
        // Every field is compared, defaults included, so an option that lands in the wrong field
        // fails its row.
        EXPECT_EQ(line.command, c.command);
        EXPECT_EQ(line.get.threads, c.get.threads);
        EXPECT_EQ(line.get.json, c.get.json);
        EXPECT_EQ(line.get.quiet, c.get.quiet);
        EXPECT_EQ(line.get.folder, c.get.folder);
        EXPECT_EQ(line.get.quality, c.get.quality);
        EXPECT_EQ(line.get.codec, c.get.codec);
        EXPECT_EQ(line.get.links, c.get.links);
        EXPECT_EQ(line.get.whole_collection, c.get.whole_collection);
        // refresh keeps its folder on the line itself, apart from GetOptions, and the table's
        // refresh_folder is checked against it.
        EXPECT_EQ(line.folder, c.refresh_folder);
        EXPECT_EQ(line.server, c.server);
        EXPECT_EQ(line.danmaku_source, c.danmaku_source);
    }
}

// A wrong quality is answered with what is allowed, in the user's terms rather than the parser's tables.
TEST(CommandLine, AWrongQualityIsAnsweredWithTheAllowedValues) {
    // 2K is not an accepted quality, so this must fail as a usage error.
    const ParsedCommandLine parsed = parse_command_line({"get", "--quality", "2K", "a"});
    EXPECT_EQ(parsed.exit_code, 2);
    // The message is expected to name allowed words such as 240P, 1080P60, 8K and Dolby, and the
    // bare number 127.
    for (const char* allowed : {"2K", "240P", "1080P60", "8K", "Dolby", "127"}) {
        EXPECT_NE(parsed.error.find(allowed), std::string::npos) << allowed << ": " << parsed.error;
    }
    // The message must contain no "->", the arrow a printed word-to-number table would show.
    EXPECT_EQ(parsed.error.find("->"), std::string::npos) << parsed.error;
}

}  // namespace
}  // namespace velmora
