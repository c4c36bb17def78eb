#pragma once
// Runs an external program directly (no shell: the arguments reach it exactly as given) with its standard output
// and error captured through one pipe.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct CommandResult {
    bool started = false;
    int exit_code = -1;  // -1 when it did not start or was ended by a signal
    std::string output;  // standard output and error as they came
};

// Receives each chunk of output as it arrives; answering true stops reading (the program then gets a broken
// pipe on its next write).
using OutputHandler = std::function<bool(std::string_view chunk)>;

// arguments[0] is the program: a path, or a plain name looked up on PATH. Standard input is empty. Returns when
// the program has ended.
CommandResult run_command(const std::vector<std::string>& arguments, const OutputHandler& handler = {});

// True when run_command could start the program: a path to an executable file, or a name found so on PATH.
bool program_found(const std::string& program);

}  // namespace velmora
