#pragma once
// Reading the downloaded library for its browser: which video folders there are, their titles and covers, and
// the episode a card plays.
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// The tvshow.nfo files under the folder and its sub-folders, in find_files order. With a search word, only
// the NFO files whose whole text holds it (ASCII case ignored): title, plot, people, genres, tags,
// identifiers. The name must be "tvshow.nfo" exactly.
std::vector<std::string> scan_library(const std::string& folder, const std::string& search_word);

// The text of the NFO's first title element, its "&amp;" and "&lt;" made plain again; empty when it has none.
std::string nfo_title(const std::string& nfo_text);

// The folder of an NFO path, with its final "/".
std::string card_folder(const std::string& nfo_file);

// The video of a folder's first episode: an MP4 file whose name holds "S1E1" (ASCII case ignored), one ending
// in it before any other; empty when there is none.
std::string first_episode(const std::string& folder);

// How long a scan took, as the title says it: milliseconds below 5 s, else whole seconds.
std::string scan_time_text(std::int64_t milliseconds);

}  // namespace velmora
