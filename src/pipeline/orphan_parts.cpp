/*
 * Finds part files under a folder that no download task owns, and builds the message that tells
 * the user about them. orphan_parts first collects each task's part-file path into a set. It then
 * walks the folder tree and keeps every regular file whose path ends in one of three part-file
 * endings and is not in that set. The endings belong to an ".mp4" file and to ".mp4" followed by
 * kPictureSuffix or kSoundSuffix. orphan_parts_notice turns the sorted result into one line of
 * text.
 */
#include "pipeline/orphan_parts.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>

#include "library/layout.h"
#include "net/part_file.h"

namespace velmora {

std::vector<std::string> orphan_parts(const std::string& root, const std::vector<DownloadTask>& tasks) {
    namespace fs = std::filesystem;
    std::set<std::string> owned;
    for (const DownloadTask& task : tasks) {
        // Tasks with an empty media_path own no file. Both sides are lexically normalised, so
        // "a/./b" and "a/b" compare equal.
        if (!task.media_path.empty()) owned.insert(fs::path(part_file_of(task.media_path)).lexically_normal().string());
    }
    // The endings are built with part_file_of, the same function that names each task's own part
    // file, so the two always agree.
    const std::string endings[] = {part_file_of(".mp4"), part_file_of(".mp4" + std::string(kPictureSuffix)),
                                   part_file_of(".mp4" + std::string(kSoundSuffix))};
    std::vector<std::string> found;
    std::error_code error;
    // Folders that cannot be read are skipped. Any error left in error ends the walk, and the
    // files found before it are still returned.
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        const std::string path = it->path().lexically_normal().string();
        const bool part = std::any_of(std::begin(endings), std::end(endings),
                                      [&path](const std::string& e) { return path.ends_with(e); });
        // The file check runs last, so only candidates cost a file-system query.
        if (part && !owned.contains(path) && it->is_regular_file(error)) found.push_back(path);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string orphan_parts_notice(const std::vector<std::string>& parts) {
    if (parts.empty()) return {};
    constexpr std::size_t kNamed = 3;
    std::string text = "下载文件夹中有 " + std::to_string(parts.size()) + " 个不属于任何任务的未完成文件(已保留): ";
    // With 5 parts the text names parts[0] to parts[2] and then gets " 等" appended. With 2 parts
    // it names both and adds nothing.
    for (std::size_t i = 0; i < std::min(parts.size(), kNamed); ++i) text += (i == 0 ? "" : ", ") + parts[i];
    if (parts.size() > kNamed) text += " 等";
    return text;
}

}  // namespace velmora
