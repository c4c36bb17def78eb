/*
 * Turns the service's marks into a list of chapters with no holes and writes that list as an
 * ffmpeg FFMETADATA text.
 */
#include "library/chapters.h"

#include <algorithm>

namespace velmora {

std::vector<Chapter> chapter_list(std::vector<Chapter> marks, std::int64_t length_ms) {
    if (marks.empty()) return {};
    // A stable sort keeps marks with equal starts in the order they were given.
    std::stable_sort(marks.begin(), marks.end(),
                     [](const Chapter& a, const Chapter& b) { return a.start_ms < b.start_ms; });
    std::vector<Chapter> list;
    std::int64_t covered = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        Chapter mark = marks[i];
        // Example: marks A 0–100 and B 80–200 with length 300 give A 0–80, B 80–200 and "正片"
        // 200–300.
        if (i + 1 < marks.size()) mark.end_ms = std::min(mark.end_ms, marks[i + 1].start_ms);
        mark.start_ms = std::max(mark.start_ms, covered);
        // A mark left empty after clipping is dropped and covered stays where it was.
        if (mark.end_ms <= mark.start_ms) continue;
        if (mark.start_ms > covered) list.push_back({covered, mark.start_ms, "正片"});
        list.push_back(mark);
        covered = mark.end_ms;
    }
    // The tail is added only when the length runs past the last chapter and at least one chapter
    // was listed; a length of 0 adds nothing.
    if (length_ms > covered && !list.empty()) list.push_back({covered, length_ms, "正片"});
    return list;
}

std::string ffmetadata_text(const std::vector<Chapter>& chapters) {
    std::string text = ";FFMETADATA1\n";
    for (const Chapter& chapter : chapters) {
        text += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(chapter.start_ms) +
                "\nEND=" + std::to_string(chapter.end_ms) + "\ntitle=";
        // '=', ';', '#', '\' and line breaks are the format's own; a backslash makes each plain.
        for (const char c : chapter.title) {
            if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n') text += '\\';
            // Carriage returns are dropped, so "a\r\nb" becomes a, backslash, line break, b.
            if (c != '\r') text += c;
        }
        text += '\n';
    }
    return text;
}

}  // namespace velmora
