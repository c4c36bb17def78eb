#pragma once
// The options of `velmora-cli get`.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/comment_document.h"

namespace CLI {
class App;
}

namespace velmora {

struct GetOptions {
    std::optional<int> threads{};           // transfers at once; absent: the settings' worker limit
    bool json = false;                      // one JSON line per finished task on standard output
    std::optional<std::string> folder{};    // the library for this run; absent: the settings' download folder
    std::optional<std::int64_t> quality{};  // the picture's quality code; absent: the highest there is
    std::optional<int> codec{};             // 0 H.264, 1 H.265, 2 AV1; absent: the settings' coding
    bool quiet = false;                     // no progress lines and no summary: only what went wrong
    bool whole_collection = false;          // a video of a collection stands for the whole collection
    std::vector<std::string> links{};       // as given; an argument may hold several, one a line
};

// --quality and --codec, as get and subscribe take them.
void add_quality_option(CLI::App& command, std::optional<std::int64_t>& quality);
void add_codec_option(CLI::App& command, std::optional<int>& codec);

// --danmaku-source, as get, sync and refresh take it: where this run reads the parts' comments.
void add_danmaku_source_option(CLI::App& command, std::optional<DanmakuSource>& source);

// Declares get's options on its subcommand, filling options when the command line is parsed.
void add_get_options(CLI::App& get, GetOptions& options);

// The stream a video of this run is queued with (quality code plus 1000 per coding step, as the details page
// picks one) in the coding asked for, else the settings' one; absent when no quality was asked for, so the
// worker takes the best of the coding.
std::optional<std::int64_t> chosen_stream(const GetOptions& options, int settings_codec);

}  // namespace velmora
