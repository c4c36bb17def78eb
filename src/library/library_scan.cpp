/*
 * Lists the tvshow.nfo files of a library folder and reads what a card shows from them: the title
 * in an NFO's text, the folder from its path, and the folder's first episode from its MP4 names.
 * scan_library reads each NFO's whole text only when a search word is given. Every function here
 * is independent and keeps no state between calls.
 */
#include "library/library_scan.h"

#include <string_view>

#include "foundation/text.h"
#include "library/find_files.h"
#include "library/whole_file.h"

namespace velmora {
namespace {

constexpr std::string_view kNfoName = "tvshow.nfo";

// Case-sensitive; false whenever the ending is longer than the text.
bool ends_with(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

}  // namespace

std::vector<std::string> scan_library(const std::string& folder, const std::string& search_word) {
    std::vector<std::string> found;
    // Every .nfo is found, including the parts' own "<part file name>.nfo" descriptions, so the
    // name check below keeps only the video folders' files.
    find_files(folder, {.extensions = ".nfo", .form = FoundForm::path, .recurse = true}, found);
    const std::string word = ascii_lowered(search_word);
    std::vector<std::string> library;
    for (std::string& path : found) {
        if (!ends_with(path, kNfoName)) continue;
        if (!word.empty()) {
            std::string bytes;
            // While searching, a file that cannot be read is left out rather than failing the
            // scan.
            if (!read_whole_file(path, bytes)) continue;
            if (ascii_lowered(utf8_to_text(bytes)).find(word) == std::string::npos) continue;
        }
        library.push_back(std::move(path));
    }
    return library;
}

std::string nfo_title(const std::string& nfo_text) {
    // The NFO writer escapes "&" and "<"; the card shows the title as the video has it.
    return replace_pairs(text_between(nfo_text, "<title>", "</title>"), {{"&lt;", "<"}, {"&amp;", "&"}}, {},
                         1, true);
}

std::string card_folder(const std::string& nfo_file) {
    const std::size_t slash = nfo_file.rfind('/');
    // A path without "/" has no folder and gives an empty string.
    return slash == std::string::npos ? std::string() : nfo_file.substr(0, slash + 1);
}

std::string first_episode(const std::string& folder) {
    std::vector<std::string> videos;
    find_files(folder, {.extensions = ".mp4", .form = FoundForm::path, .name_filter = "S1E1"}, videos);
    if (videos.empty()) return {};
    // "S1E1" is also inside "S1E10" and later: the episode whose name ends in it comes first.
    for (const std::string& video : videos) {
        // If no name ends in "s1e1.mp4", the first file holding "S1E1" stands in.
        if (ends_with(ascii_lowered(video), "s1e1.mp4")) return video;
    }
    return videos.front();
}

std::string scan_time_text(std::int64_t milliseconds) {
    // 4999 ms gives "耗时：4999毫秒"; 12345 ms gives "耗时：12秒", the seconds cut down rather than
    // rounded.
    if (milliseconds < 5000) return "耗时：" + std::to_string(milliseconds) + "毫秒";
    return "耗时：" + std::to_string(milliseconds / 1000) + "秒";
}

}  // namespace velmora
