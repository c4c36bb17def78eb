/*
 * Exercises run_command, which runs an argument vector and returns a CommandResult holding
 * started, exit_code and output. It can also take a handler that gets each chunk as it is read and
 * returns true to stop reading. The tests cover capture of both output streams, arguments passed
 * as given with no shell, programs that cannot start, draining output larger than a pipe holds,
 * stopping early, and keeping the test's own open files away from the child.
 */
#include "pipeline/command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_home.h"

namespace velmora {
namespace {

TEST(Command, CapturesOutputAndErrorAndTheExitCode) {
    // The shell writes to stdout and then stderr, and the expected "out\nerr\n" shows that both
    // streams land in the one output string in that order.
    const CommandResult r = run_command({"sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.output, "out\nerr\n");
}

TEST(Command, ArgumentsReachTheProgramAsGivenWithoutAShell) {
    TempHome home;
    const std::string trap = home.path() + "/touched";
    // A shell would change each of these: quotes, both spellings of command substitution,
    // separators, padding, an empty word and a glob. If any of them went through sh, the trap file
    // would exist.
    const std::vector<std::string> arguments = {"it's \"quoted\"", "$(touch " + trap + ")", "`touch " + trap + "`",
                                                "a;b|c&d", "  blanks  ", "", "*"};
    // printf repeats its format for each extra argument, so every argument comes back bracketed on
    // its own line, which makes empty and padded ones visible.
    std::vector<std::string> command = {"printf", "[%s]\\n"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const CommandResult r = run_command(command);
    std::string expected;
    for (const std::string& a : arguments) expected += "[" + a + "]\n";
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, expected);
    EXPECT_FALSE(std::filesystem::exists(trap));
}

TEST(Command, MissingProgramDoesNotStart) {
    // A bare name not on the search path, an absolute path that does not exist and the empty name
    // must each give started false, exit_code -1 and no output.
    for (const char* program : {"velmora-no-such-program", "/nonexistent/folder/ffmpeg", ""}) {
        const CommandResult r = run_command({program, "-version"});
        EXPECT_FALSE(r.started) << program;
        EXPECT_EQ(r.exit_code, -1);
        EXPECT_EQ(r.output, "");
    }
    // An empty argument vector names no program at all.
    EXPECT_FALSE(run_command({}).started);
}

TEST(Command, DrainsLargeOutputAndHandsEveryChunkToTheHandler) {
    std::size_t handed = 0;
    // Five million bytes are far more than a pipe holds, so the child only finishes if reading
    // keeps up. The handler returns false to keep going, and every byte must reach it and also
    // stay in output.
    const CommandResult r = run_command({"head", "-c", "5000000", "/dev/zero"}, [&](std::string_view chunk) {
        handed += chunk.size();
        return false;
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output.size(), 5000000u);
    EXPECT_EQ(handed, 5000000u);
}

TEST(Command, HandlerCanStopReading) {
    // "yes" writes for ever; once we stop reading it ends on the broken pipe and the call returns.
    int chunks = 0;
    // Returning true on the second chunk stops reading. The expected exit_code of -1 is what the
    // runner reports once reading was stopped.
    const CommandResult r = run_command({"yes"}, [&](std::string_view) { return ++chunks == 2; });
    EXPECT_TRUE(r.started);
    EXPECT_EQ(chunks, 2);
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_FALSE(r.output.empty());
}

TEST(Command, ChildSeesNoneOfOurFiles) {
    TempHome home;
    const std::string file = home.path() + "/open.txt";
    FILE* held = std::fopen(file.c_str(), "w");  // no close-on-exec: only the runner keeps it from the child
    ASSERT_NE(held, nullptr);
    const CommandResult r = run_command({"sh", "-c", "ls /proc/self/fd"});
    std::fclose(held);
    EXPECT_EQ(r.exit_code, 0);
    // Only 0, 1, 2 and the descriptor ls itself opens for the listing.
    int count = 0;
    for (char c : r.output) count += c == '\n';
    EXPECT_LE(count, 4) << r.output;
}

}  // namespace
}  // namespace velmora
