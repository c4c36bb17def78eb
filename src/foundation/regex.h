#pragma once
// All matches of one pattern in one text (PCRE2, JIT). Matches and groups are counted from 1.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Regex {
public:
    // Options default: case-insensitive, multi-line, global. Quote substitution turns "#引号" into '"'.
    // False when the pattern does not compile (the matcher then has no matches). A search that exceeds the
    // backtracking budget ends with the matches found before it.
    bool execute(std::string_view pattern, std::string_view subject, std::optional<bool> case_sensitive = {},
                 std::optional<bool> multi_line = {}, std::optional<bool> global = {},
                 std::optional<bool> quote_substitution = {});
    int count() const;
    std::string match_text(int match) const;
    std::string submatch(int match, int group) const;
    int group_count() const;

private:
    struct Compiled;
    std::string span(std::size_t match, std::size_t group) const;

    std::shared_ptr<const Compiled> compiled_;  // the last pattern, reused while the next execute repeats it
    std::string subject_;
    std::size_t groups_ = 0;               // capture groups of the pattern
    std::vector<std::size_t> offsets_;     // per match, start and end of the match and of each group
};

// The text as a pattern that matches it literally: a "." of a host's address must not stand for any character.
std::string literal_pattern(std::string_view text);

}  // namespace velmora
