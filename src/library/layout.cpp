/*
 * Decides where a downloaded video's files live in the library and reads those places back from an
 * existing part file. library_paths builds the root from the download box and optional category
 * and uploader levels, then names the video folder from the cleaned title. It names each part's
 * files from one stem through name_files. paths_beside recovers the same layout from a part's .ass
 * or .mp4 path, and the suffix helpers pair separate picture and sound files with their merged
 * file.
 */
#include "library/layout.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "foundation/home_folder.h"
#include "foundation/text.h"

namespace velmora {
namespace {

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The files of a part named by its stem ("<folder>/<part>S1E<n>") and those of its video folder.
void name_files(LibraryPaths& paths, const std::string& stem, std::string_view suffix) {
    // Every part file shares the stem, so a stem ending in "TitleS1E2" gives "TitleS1E2.ass" and
    // so on, while artwork and tvshow.nfo sit once per video folder.
    paths.media_file = stem + ".mp4" + std::string(suffix);
    paths.ass_file = stem + ".ass";
    paths.xml_file = stem + ".xml";
    paths.episode_nfo_file = stem + ".nfo";
    paths.thumb_file = stem + "-thumb.jpg";
    paths.cover_file = paths.video_folder + "/fanart.jpg";
    paths.poster_file = paths.video_folder + "/poster.jpg";
    paths.nfo_file = paths.video_folder + "/tvshow.nfo";
}

}  // namespace

std::string download_root(const std::string& download_box) {
    if (!download_box.empty() && directory_exists(download_box)) {
        return download_box.back() == '/' ? download_box : download_box + "/";
    }
    return home_folder() + "/下载/";
}

std::string library_name(std::string_view text, int numerals, std::size_t limit) {
    std::string name = sanitize_name(text, numerals);
    const std::size_t first = name.find_first_not_of(' ');
    name.erase(0, first == std::string::npos ? name.size() : first);
    // Cuts only at UTF-8 character boundaries, so the result never exceeds limit bytes: with limit
    // 4, "ab" followed by a three-byte character stops at "ab", since that character would end at
    // byte 5.
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < name.size();) {
        const std::size_t next = pos + utf8_char_length(name, pos);
        if (next > limit) break;
        end = pos = next;
    }
    name.resize(end);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

std::string nfo_video_id(const std::string& nfo_file) {
    std::ifstream in(nfo_file, std::ios::binary);
    if (!in) return {};
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only the first id element on its own line with two spaces of indent counts; a missing file,
    // tag or closing tag gives empty.
    constexpr std::string_view open = "\n  <id>";
    const std::size_t at = text.find(open);
    if (at == std::string::npos) return {};
    const std::size_t start = at + open.size();
    const std::size_t stop = text.find("</id>", start);
    return stop == std::string::npos ? std::string() : text.substr(start, stop - start);
}

LibraryPaths library_paths(const Video& video, std::string_view part_title, int episode, std::string_view suffix,
                           const LayoutSettings& settings) {
    LibraryPaths paths;
    paths.root = download_root(settings.download_box);
    // A grouping name that cleans to nothing adds no level rather than an empty path segment.
    for (const auto& [on, group_name] : {std::pair{settings.group_by_category, &video.category},
                                         std::pair{settings.group_by_uploader, &video.owner.name}}) {
        if (!on) continue;
        const std::string group = library_name(*group_name, 0);
        if (!group.empty()) paths.root += group + "/";
    }

    const std::string& bvid = video.bvid;
    const std::string clash_mark = " [" + bvid + "]";
    // The title leaves room for the clash mark, so a marked folder name stays within kNameLimit;
    // with bvid "BV1ab" the mark " [BV1ab]" takes 8 bytes.
    std::string name = library_name(video.title, 1, kNameLimit - clash_mark.size());
    if (name.empty()) name = library_name(bvid, 0);
    paths.video_folder = paths.root + name;
    // The folder belongs to the video its NFO names; another video of the same cleaned title gets its own.
    const std::string owner = nfo_video_id(paths.video_folder + "/tvshow.nfo");
    // Only the unmarked folder's NFO is read; a folder without an NFO or id is taken as this
    // video's.
    if (!owner.empty() && !bvid.empty() && owner != bvid) paths.video_folder += clash_mark;
    while (paths.video_folder.size() > 1 && paths.video_folder.back() == '/') paths.video_folder.pop_back();

    if (video.part_count == 1) episode = 1;
    const std::string episode_mark = "S1E" + std::to_string(episode);
    // The part name leaves room for the episode mark and kLongestEnding, so the part's file names
    // are held near kNameLimit.
    const std::string part =
        library_name(part_title, 0, kNameLimit - episode_mark.size() - kLongestEnding.size());
    name_files(paths, paths.video_folder + "/" + part + episode_mark, suffix);
    paths.episode = episode;
    return paths;
}

LibraryPaths paths_beside(const std::string& part_file) {
    LibraryPaths paths;
    const std::size_t slash = part_file.rfind('/');
    if ((!ends_with(part_file, ".ass") && !ends_with(part_file, ".mp4")) || slash == std::string::npos) return paths;
    const std::string stem = part_file.substr(0, part_file.size() - 4);
    const std::size_t mark = stem.rfind("S1E");
    if (mark == std::string::npos || mark < slash || mark + 3 == stem.size()) return paths;
    const std::string number = stem.substr(mark + 3);
    // Only one to six digits are accepted, which keeps stoi from throwing: "/lib/T/PartS1E12.ass"
    // gives video folder "/lib/T", root "/lib/" and episode 12.
    if (number.size() > 6 || number.find_first_not_of("0123456789") != std::string::npos) return paths;
    paths.video_folder = stem.substr(0, slash);
    paths.root = paths.video_folder.substr(0, paths.video_folder.rfind('/') + 1);
    name_files(paths, stem, "");
    paths.episode = std::stoi(number);
    return paths;
}

bool create_library_folders(const LibraryPaths& paths, std::error_code* why) {
    std::error_code error;
    std::filesystem::create_directories(paths.video_folder, error);
    std::error_code checked;
    // Success means the folder exists afterwards, even if creation reported an error; why gets
    // that error, or not_a_directory when none was reported.
    if (std::filesystem::is_directory(paths.video_folder, checked)) return true;
    if (why) *why = error ? error : std::make_error_code(std::errc::not_a_directory);
    return false;
}

// A picture or sound stream's name is cut back by the picture suffix's length to give the merged
// name; any other name is returned as it is.
std::string merged_file_of(const std::string& media_file) {
    if (ends_with(media_file, kPictureSuffix) || ends_with(media_file, kSoundSuffix)) {
        return media_file.substr(0, media_file.size() - kPictureSuffix.size());
    }
    return media_file;
}

std::string partner_file_of(const std::string& media_file) {
    // Picture and sound streams name each other; a merged or other name has no partner and gives
    // empty.
    if (ends_with(media_file, kPictureSuffix)) return merged_file_of(media_file) + std::string(kSoundSuffix);
    if (ends_with(media_file, kSoundSuffix)) return merged_file_of(media_file) + std::string(kPictureSuffix);
    return {};
}

}  // namespace velmora
