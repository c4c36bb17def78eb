/*
 * Runs the refresh and upload-portraits commands on a terminal. run_refresh checks the folder,
 * then lets refresh_danmaku walk it. For each file it reports, the callback prints the outcome
 * and, when the file carries both identifiers, writes its subtitles anew and adds missing part
 * files through one LibraryRefresh built for the whole walk. run_upload_portraits takes the media
 * server's access from the settings, the option and the environment in that order of precedence,
 * prints each person's outcome as it comes, and ends with a title line.
 */
#include "cli/library_commands.h"

#include <cstdlib>

#include "foundation/text.h"
#include "library/whole_file.h"
#include "pipeline/library_refresh.h"
#include "pipeline/side_files.h"
#include "pipeline/library_tool_titles.h"

namespace velmora {
namespace {

const char* outcome_word(RefreshOutcome outcome) {
    switch (outcome) {
        case RefreshOutcome::rewritten:
            return "已刷新";
        case RefreshOutcome::skipped:
            return "跳过(没有弹幕标识)";
        case RefreshOutcome::failed:
            return "失败(保留原文件)";
        case RefreshOutcome::no_document:
            return "失败(收到的不是弹幕文档,保留原文件)";
        case RefreshOutcome::too_few:
            return "保留原文件(新的弹幕比原来的少太多)";
    }
    // Reached only for a value outside the listed outcomes.
    return "";
}

}  // namespace

int run_refresh(HeadlessCore& core, const std::string& folder, bool renew_nfo, std::FILE* out, std::FILE* err) {
    // An empty folder would mean the home folder, and a missing one nothing: both are mistakes on a terminal.
    if (folder.empty() || !directory_exists(folder)) {
        std::fprintf(err, "velmora-cli refresh: 文件夹不存在: %s\n", folder.c_str());
        return 1;
    }
    // A copy taken once, so the whole walk uses one set of settings.
    const Settings settings = core.settings.get();
    LibraryRefresh library(settings, core.service_gate, renew_nfo);
    const RefreshCounts counts = refresh_danmaku(
        folder, settings.danmaku(),
        [out, &settings, &core, &library](int done, int found, const std::string& file, RefreshOutcome outcome) {
            std::fprintf(out, "[%d/%d] %s: %s\n", done, found, outcome_word(outcome), file.c_str());
            // The part's subtitles are made anew beside it too; one that cannot be had is told, not counted.
            std::string text;
            // A file that cannot be read yields empty identifiers, so it gets its outcome line
            // only, with no subtitles or part files.
            const AssIdentifiers ids = read_whole_file(file, text) ? ass_identifiers(text) : AssIdentifiers{};
            if (!ids.bvid.empty() && !ids.cid.empty()) {
                LibraryPaths paths;
                paths.ass_file = file;
                const std::string why = write_subtitles(paths, ids.cid, ids.bvid, settings, core.service_gate, true);
                // An empty reason means the subtitles were written; otherwise the reason is
                // printed indented under the file's line.
                if (!why.empty()) std::fprintf(out, "    %s\n", why.c_str());
                for (const std::string& line : split_text(part_files_lines(library.add_part_files(file, ids)), "\n")) {
                    std::fprintf(out, "    %s\n", line.c_str());
                }
            }
            // Flushed per file so each line appears as it happens, even when out is a pipe.
            std::fflush(out);
        },
        library_comment_source(settings, core.service_gate));
    std::fprintf(out, "%s\n", refresh_end_title(counts).c_str());
    // Only the counted failures decide the status.
    return counts.failed == 0 ? 0 : 1;
}

int run_upload_portraits(HeadlessCore& core, const std::optional<std::string>& server, std::FILE* out,
                         std::FILE* err) {
    MediaServer access = core.settings.get().media_server_access();
    if (server) access.address = *server;
    // An unset or empty variable leaves the settings' key in place.
    if (const char* key = std::getenv("VELMORA_EMBY_API_KEY"); key != nullptr && *key != '\0')
        access.key = key;

    const UploadCounts counts =
        upload_person_images(access, [out](const Person& person, UploadOutcome outcome, long status) {
            switch (outcome) {
                case UploadOutcome::uploaded:
                    std::fprintf(out, "已上传: %s\n", person.name.c_str());
                    break;
                case UploadOutcome::missing:
                case UploadOutcome::refused:
                    std::fprintf(out, "未上传: %s (%s)\n", person.name.c_str(),
                                 upload_failure_reason(outcome, status).c_str());
                    break;
            }
            std::fflush(out);
        });
    const std::string title = upload_end_title(counts);
    // When the list was read the title goes to out; otherwise it goes to err as the failure.
    std::fprintf(counts.list_read ? out : err, "%s\n", title.c_str());
    return counts.list_read && counts.refused == 0 ? 0 : 1;
}

}  // namespace velmora
