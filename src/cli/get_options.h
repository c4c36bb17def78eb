#pragma once
// The command line of `velmora-cli get`.
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct GetOptions {
    std::optional<int> threads;  // transfers at once; absent: the settings' worker limit
    bool json = false;           // one JSON line per finished task on standard output
    std::vector<std::string> links;
};

// The options after "get"; an error text (and no options) for a usage error.
struct ParsedGet {
    std::optional<GetOptions> options;
    std::string error;
};
ParsedGet parse_get_options(const std::vector<std::string>& arguments);

}  // namespace velmora
