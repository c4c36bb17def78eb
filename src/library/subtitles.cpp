#include "library/subtitles.h"

#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/json.h"

namespace velmora {
namespace {

std::string srt_time(double seconds) {
    // 99:59:59,999 at most: a time the answer made up (huge, negative, not a number) cannot overflow the count.
    constexpr double kMostSeconds = 99 * 3600 + 59 * 60 + 59.999;
    const double sane = seconds > 0 ? std::min(seconds, kMostSeconds) : 0.0;
    const auto total = static_cast<long long>(std::llround(sane * 1000.0));
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld", total / 3600000, total / 60000 % 60,
                  total / 1000 % 60, total % 1000);
    return text;
}

double seconds_at(const Json& document, const std::string& path) {
    const std::string text = document.serialize_at(path);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? -1.0 : value;
}

// A cue's words as one block: no NUL, and no blank line (nor one of spaces), which would end the cue and start
// a broken one.
std::string cue_text(std::string_view content) {
    std::string text;
    std::string line;
    const auto end_line = [&] {
        if (line.find_first_not_of(" \t") != std::string::npos) text += (text.empty() ? "" : "\n") + line;
        line.clear();
    };
    for (const char c : content) {
        if (c == '\r' || c == '\n') {
            end_line();
        } else if (c != '\0') {
            line += c;
        }
    }
    end_line();
    return text;
}

}  // namespace

std::string subtitle_to_srt(std::string_view text) {
    Json document;
    if (!document.parse(std::string(text))) return {};
    std::string srt;
    int number = 0;
    const std::size_t cues = document.count("body");
    for (std::size_t i = 0; i < cues; ++i) {
        const std::string at = "body[" + std::to_string(i) + "]";
        const double from = seconds_at(document, at + ".from");
        const double to = seconds_at(document, at + ".to");
        const std::string content = cue_text(document.get_text(at + ".content"));
        // A cue without its times or words has nothing to show; the others stay.
        if (from < 0 || to < from || content.empty()) continue;
        srt += std::to_string(++number) + "\n" + srt_time(from) + " --> " + srt_time(to) + "\n" + content + "\n\n";
    }
    return srt;
}

std::string subtitle_file_of(const std::string& ass_file, std::string_view language, bool ai) {
    if (language.starts_with("ai-")) language.remove_prefix(3);
    std::string tag;
    for (const char c : language) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') tag += c;
    }
    if (tag.empty() || !ass_file.ends_with(".ass")) return {};
    return ass_file.substr(0, ass_file.size() - 4) + "." + tag + (ai ? ".AI" : "") + ".srt";
}

}  // namespace velmora
