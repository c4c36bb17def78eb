#include "library/subtitles.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "foundation/json.h"

namespace velmora {
namespace {

std::string srt_time(double seconds) {
    const auto total = static_cast<long long>(std::llround(std::max(seconds, 0.0) * 1000.0));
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
        std::string content = document.get_text(at + ".content");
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
