#include "pipeline/merge.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "foundation/json.h"
#include "foundation/window_state.h"
#include "library/layout.h"
#include "pipeline/command.h"
#include "pipeline/download_list.h"
#include "pipeline/tool_paths.h"

namespace velmora {
namespace {

// ffmpeg reads "proto:..." as a protocol and "-..." as an option; an absolute path behind "file:" is neither.
std::string ffmpeg_file_argument(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return "file:" + (error ? path : absolute.string());
}

bool non_empty_file(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) > 0 && !error;
}

}  // namespace

bool merge_files(const std::string& picture, const std::string& sound, const std::string& merged) {
    std::error_code error;
    std::filesystem::remove(merged, error);
    const std::vector<std::string> arguments = {ffmpeg_program(), "-nostdin", "-hide_banner", "-loglevel", "error",
                                                "-y", "-i", ffmpeg_file_argument(picture), "-i",
                                                ffmpeg_file_argument(sound), "-c", "copy",
                                                ffmpeg_file_argument(merged)};
    // The output only needs draining; nothing in it decides the outcome.
    const CommandResult result = run_command(arguments, [](std::string_view) { return false; });
    if (result.started && result.exit_code == 0 && non_empty_file(merged)) return true;
    std::filesystem::remove(merged, error);
    return false;
}

void merge_streams(int row) {
    Form& f = form();
    Json record;
    record.parse(f.cell(kDownloadList, row, kRecordColumn));
    const std::string path = record.get_text("视频路径");
    const std::string partner_path = partner_file_of(path);

    bool merged = false;
    int partner = -1;
    if (!partner_path.empty()) {
        const bool is_sound = path.ends_with(kSoundSuffix);
        partner = is_sound ? row - 1 : row + 1;
        const std::string& picture = is_sound ? partner_path : path;
        const std::string& sound = is_sound ? path : partner_path;
        merged = merge_files(picture, sound, merged_file_of(path));
        if (merged) {
            std::error_code error;
            std::filesystem::remove(picture, error);
            std::filesystem::remove(sound, error);
        }
    }

    const char* state = merged ? "合并完成" : "合并失败";
    const Argb colour = merged ? kColourMerged : kColourFailed;
    std::lock_guard lock(list_lock());
    for (int r : {row, partner}) {
        if (r < 0) continue;
        f.set_cell(kDownloadList, r, kStateColumn, state);
        f.set_cell_colour(kDownloadList, r, kStateColumn, colour);
    }
}

}  // namespace velmora
