#include "library/layout.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "foundation/home_folder.h"
#include "foundation/text.h"

namespace velmora {
namespace {

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A number stored either as a JSON number or as decimal text; anything else counts 0.
long long number_at(const Json& task, std::string_view path) {
    const std::string text = unquote(task.serialize_at(path));
    long long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

std::string download_root(const std::string& download_box) {
    if (!download_box.empty() && directory_exists(download_box)) {
        return download_box.back() == '/' ? download_box : download_box + "/";
    }
    return home_folder() + "/下载/";
}

LibraryPaths library_paths(const Json& task, std::string_view suffix, const LayoutSettings& settings) {
    LibraryPaths paths;
    paths.root = download_root(settings.download_box);
    if (settings.group_by_category) paths.root += sanitize_name(task.get_text("data.tname"), 0) + "/";
    if (settings.group_by_uploader) paths.root += sanitize_name(task.get_text("data.owner.name"), 0) + "/";

    // A title that cleans to nothing puts the files straight into the root; no empty path segment.
    paths.video_folder = paths.root + sanitize_name(task.get_text("data.title"), 1);
    while (paths.video_folder.size() > 1 && paths.video_folder.back() == '/') paths.video_folder.pop_back();

    const long long episode = number_at(task, "data.videos") == 1 ? 1 : number_at(task, "分集序号");
    const std::string stem =
        paths.video_folder + "/" + sanitize_name(task.get_text("视频part"), 0) + "S1E" + std::to_string(episode);
    paths.media_file = stem + ".mp4" + std::string(suffix);
    paths.ass_file = stem + ".ass";
    paths.xml_file = stem + ".xml";
    paths.cover_file = paths.video_folder + "/fanart.jpg";
    paths.nfo_file = paths.video_folder + "/tvshow.nfo";
    return paths;
}

bool create_library_folders(const LibraryPaths& paths) {
    std::error_code error;
    std::filesystem::create_directories(paths.video_folder, error);
    return std::filesystem::is_directory(paths.video_folder, error);
}

std::string merged_file_of(const std::string& media_file) {
    if (ends_with(media_file, kPictureSuffix) || ends_with(media_file, kSoundSuffix)) {
        return media_file.substr(0, media_file.size() - kPictureSuffix.size());
    }
    return media_file;
}

std::string partner_file_of(const std::string& media_file) {
    if (ends_with(media_file, kPictureSuffix)) return merged_file_of(media_file) + std::string(kSoundSuffix);
    if (ends_with(media_file, kSoundSuffix)) return merged_file_of(media_file) + std::string(kPictureSuffix);
    return {};
}

}  // namespace velmora
