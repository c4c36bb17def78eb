#pragma once
// All matches of one pattern in one text (PCRE2, JIT). Matches and groups are counted from 1.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Regex {
public:
    // Options default: case-insensitive, multi-line, global. Quote substitution turns "#引号" into '"'.
    // False when the pattern does not compile (the matcher then has no matches).
    bool execute(std::string_view pattern, std::string_view subject, std::optional<bool> case_sensitive = {},
                 std::optional<bool> multi_line = {}, std::optional<bool> global = {},
                 std::optional<bool> quote_substitution = {});
    int count() const;
    std::string match_text(int match) const;
    std::string submatch(int match, int group) const;
    int group_count() const;

private:
    struct Match {
        std::string text;
        std::vector<std::optional<std::string>> groups;
    };
    std::vector<Match> matches_;
};

}  // namespace velmora
