#pragma once
// Folder and file names of the media library: one folder per video (under optional category and uploader
// folders), per part "<part>S1E<n>.mp4" with its subtitle and comment document beside it. The worker, the merge,
// the list actions and the library readers all derive their paths from these rules.
#include <string>
#include <system_error>
#include <string_view>

#include "library/video.h"

namespace velmora {

// Part-file suffixes of a part whose picture and sound are fetched apart; three characters each.
inline constexpr std::string_view kPictureSuffix = ".视频";
inline constexpr std::string_view kSoundSuffix = ".音频";

// Linux takes file and folder names of at most this many bytes.
inline constexpr std::size_t kNameLimit = 255;
// The longest ending a part's name gets in its folder (after "S1E<n>"): a part file being written. Temporary
// names of merges and side files are no longer.
inline constexpr std::string_view kLongestEnding = ".mp4.视频.part";

struct LayoutSettings {
    std::string download_box;        // the download folder as typed
    bool group_by_category = false;  // a folder per category above the video folders
    bool group_by_uploader = false;  // a folder per uploader above the video folders
};

struct LibraryPaths {
    std::string root;          // download root with any grouping folders; ends with "/"
    std::string video_folder;  // no final "/"
    std::string media_file;    // the file a transfer writes, part-file suffix included
    std::string ass_file;
    std::string xml_file;      // the comment document beside the subtitle
    std::string cover_file;    // fanart.jpg, the backdrop
    std::string poster_file;   // poster.jpg, the same cover as the series' poster
    std::string nfo_file;      // tvshow.nfo
    std::string episode_nfo_file;  // the part's own description beside it: "<part file name>.nfo"
    std::string thumb_file;        // the part's picture beside it: "<part file name>-thumb.jpg"
    int episode = 1;               // the part's number in its folder (S1E<n>)
};

// The paths beside a part found by its subtitle or its merged file ("<stem>.ass", "<stem>.mp4"), as a library
// refresh and a merge find them: the media file, the subtitle and comment document, the part's description and
// picture, and the video folder's files. Empty when the name is not "<part>S1E<n>" with one of those endings.
LibraryPaths paths_beside(const std::string& part_file);

// The download box when it names an existing folder (with a final "/"), else the home folder's 下载/.
std::string download_root(const std::string& download_box);

// A name cleaned by sanitize_name, without blanks at either end, cut at a whole character to at most limit bytes.
std::string library_name(std::string_view text, int numerals, std::size_t limit = kNameLimit);

// The BV identifier a video folder's tvshow.nfo names; empty when there is no such file or it names none.
std::string nfo_video_id(const std::string& nfo_file);

// The paths of a video's part: its own title and its number from 1 (a video of one part is episode 1 whatever
// the number). suffix: kPictureSuffix, kSoundSuffix or empty for a part fetched as one file.
// One folder per video: the cleaned title's folder, unless its tvshow.nfo names another video; then the title
// followed by " [" BV "]". A title that cleans to nothing takes the BV identifier. Reads the NFO; creates nothing.
LibraryPaths library_paths(const Video& video, std::string_view part_title, int episode, std::string_view suffix,
                           const LayoutSettings& settings);

// Creates the video folder and the folders above it that are missing. False when it does not exist afterwards,
// with the system's error when asked for.
bool create_library_folders(const LibraryPaths& paths, std::error_code* why = nullptr);

// From a part file to the merged file (its suffix cut off) and to its partner (the other suffix). A path without
// a part-file suffix is its own merged file and has no partner (empty).
std::string merged_file_of(const std::string& media_file);
std::string partner_file_of(const std::string& media_file);

}  // namespace velmora
