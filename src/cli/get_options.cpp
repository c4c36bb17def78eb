#include "cli/get_options.h"

#include <charconv>

namespace velmora {

ParsedGet parse_get_options(const std::vector<std::string>& arguments) {
    GetOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--json") {
            options.json = true;
        } else if (argument == "--threads" || argument.starts_with("--threads=")) {
            std::string value;
            if (argument == "--threads") {
                if (i + 1 >= arguments.size()) return {std::nullopt, "--threads needs a number"};
                value = arguments[++i];
            } else {
                value = argument.substr(10);
            }
            int threads = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), threads);
            if (error != std::errc() || end != value.data() + value.size() || threads < 1 || threads > 64) {
                return {std::nullopt, "--threads needs a number from 1 to 64, not \"" + value + "\""};
            }
            options.threads = threads;
        } else if (argument.starts_with("--")) {
            return {std::nullopt, "unknown option " + argument};
        } else {
            options.links.push_back(argument);
        }
    }
    if (options.links.empty()) return {std::nullopt, "get needs at least one link"};
    return {options, {}};
}

}  // namespace velmora
