/*
 * Finds files by walking a folder tree depth first. find_files normalises the start folder and
 * turns the extension list into lowered endings once. search then lists each folder through
 * list_folder, filters its files by ending and name filter, and appends them in the chosen form.
 * It descends into sub-folders only after that folder's files. Results accumulate in the caller's
 * vector, so entries already there stay and count toward the returned total.
 */
#include "library/find_files.h"

#include <algorithm>
#include <filesystem>

#include "foundation/home_folder.h"
#include "foundation/text.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// These four spellings mean no ending filter: find_files leaves the endings list empty, which
// search reads as taking every file.
bool takes_every_file(const std::string& extensions) {
    return extensions.empty() || extensions == "*" || extensions == "*.*" || extensions == ".*";
}

// The caller lowers the name and each ending is already lowered, so "Clip.ASS" matches ".ass"; the
// size check keeps compare from starting before the name.
bool ending_matches(const std::string& lower_name, const std::vector<std::string>& endings) {
    return std::any_of(endings.begin(), endings.end(), [&](const std::string& ending) {
        return lower_name.size() >= ending.size() &&
               lower_name.compare(lower_name.size() - ending.size(), ending.size(), ending) == 0;
    });
}

// A name without a dot is its own stem; "a.b.ass" gives "a.b", and ".hidden" gives an empty stem.
std::string stem_of(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

struct Listing {
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

// Names of the folder's files and of its real sub-folders, each in name order.
Listing list_folder(const std::string& folder) {
    Listing listing;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return listing;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        // An error while advancing ends the listing with what was gathered so far.
        if (error) break;
        const std::string name = it->path().filename().string();
        std::error_code type_error;
        // is_directory follows the link, so this skips links to folders, while links to regular
        // files still count as files below.
        if (it->is_symlink(type_error) && it->is_directory(type_error)) continue;
        if (it->is_directory(type_error)) {
            listing.folders.push_back(name);
        } else if (it->is_regular_file(type_error)) {
            listing.files.push_back(name);
        }
    }
    // The sort compares bytes, so upper-case ASCII names come before lower-case ones.
    std::sort(listing.files.begin(), listing.files.end());
    std::sort(listing.folders.begin(), listing.folders.end());
    return listing;
}

void search(const std::string& folder, const FindOptions& options, const std::vector<std::string>& endings,
            const std::string& lower_filter, std::vector<std::string>& results) {
    const Listing listing = list_folder(folder);
    for (const std::string& name : listing.files) {
        if (!endings.empty() && !ending_matches(ascii_lowered(name), endings)) continue;
        if (!lower_filter.empty() && ascii_lowered(stem_of(name)).find(lower_filter) == std::string::npos)
            continue;
        switch (options.form) {
            case FoundForm::name:
                results.push_back(name);
                break;
            case FoundForm::stem:
                results.push_back(stem_of(name));
                break;
            case FoundForm::path:
                results.push_back(folder + name);
                break;
        }
    }
    if (!options.include_folders && !options.recurse) return;
    for (const std::string& name : listing.folders) {
        if (name.front() == '.') continue;
        if (options.include_folders) results.push_back(folder + name);
        // A folder appended as a result carries no trailing slash, but the recursion adds one so
        // that file paths join as folder + name.
        if (options.recurse) search(folder + name + "/", options, endings, lower_filter, results);
    }
}

}  // namespace

int find_files(const std::string& folder, const FindOptions& options, std::vector<std::string>& results) {
    std::string start = folder.empty() ? home_folder() : folder;
    // An empty start, as when there is no home folder, becomes "/".
    if (start.empty() || start.back() != '/') start += '/';
    std::vector<std::string> endings;
    if (!takes_every_file(options.extensions)) {
        for (std::string item : split_text(options.extensions, "|")) {
            if (item.empty()) continue;
            if (item.front() != '.') item.insert(0, 1, '.');
            endings.push_back(ascii_lowered(item));
        }
    }
    search(start, options, endings, ascii_lowered(options.name_filter), results);
    return static_cast<int>(results.size());
}

}  // namespace velmora
