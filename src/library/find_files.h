#pragma once
// The recursive file search under the library readers: the subtitle refresh, the library scan and the play
// button all find their files here.
#include <string>
#include <vector>

namespace velmora {

// What find_files appends for each file.
enum class FoundForm {
    path = 0,  // the folder followed by the file name
    name = 1,  // the file name alone
    stem = 2,  // the file name up to its last "."
};

struct FindOptions {
    // "|"-separated endings, each with or without its "."; compared without regard to ASCII case. Empty, "*",
    // "*.*" and ".*" take every file.
    std::string extensions{};
    FoundForm form = FoundForm::path;
    bool include_folders = false;  // also append every sub-folder's path
    bool recurse = false;
    // Only files whose name without its ending holds this text (ASCII case ignored); empty takes all.
    std::string name_filter{};
};

// Appends the files of the folder (the home folder when empty) to results and returns the number of entries
// results then holds. Within a folder the files come in name order, then each sub-folder in name order;
// folders whose name starts with "." are passed over, and so are links to folders, so a link loop cannot trap
// the search. A folder that cannot be read adds nothing.
int find_files(const std::string& folder, const FindOptions& options, std::vector<std::string>& results);

}  // namespace velmora
