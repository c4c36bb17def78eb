#include "cli/get_command.h"

#include <unistd.h>  // isatty

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "cli/progress_printer.h"
#include "foundation/text.h"
#include "library/layout.h"
#include "pipeline/batch_queue.h"
#include "pipeline/library_tool_titles.h"
#include "pipeline/task_store.h"
#include "pipeline/task_words.h"
#include "service/batch_source.h"
#include "service/media_server.h"
#include "service/video_document.h"

namespace velmora {

std::string finished_json(const DownloadTask& task) {
    const std::string path = task.state == TaskState::Merged ? merged_file_of(task.media_path) : task.media_path;
    return "{\"bvid\":" + json_quote(task.bvid) + ",\"part\":" + std::to_string(task.episode) +
           ",\"kind\":" + json_quote(kind_word(task.kind)) + ",\"state\":" + json_quote(state_name(task.state)) +
           ",\"label\":" + json_quote(state_word(task)) + ",\"path\":" + json_quote(path) +
           ",\"host\":" + json_quote(task.host) + ",\"reason\":" + json_quote(task.message) + "}";
}

int run_get(HeadlessCore& core, const GetOptions& options, std::FILE* out, std::FILE* err) {
    core.settings.update([&options](Settings& s) {
        if (options.threads) s.max_threads = *options.threads;
        if (options.folder) s.download_folder = *options.folder;
        if (options.codec) s.codec = *options.codec;
    });
    const std::optional<std::int64_t> stream = chosen_stream(options, core.settings.get().codec);

    ProgressPrinter printer(err, isatty(fileno(err)) != 0);
    std::mutex mutex;
    std::condition_variable ended;
    // The tasks this run waits for: its own, and those of its links that another process fetches.
    std::set<std::string> asked;
    std::map<TaskId, DownloadTask> open;
    std::vector<DownloadTask> finished;
    const auto concerns = [&asked](const DownloadTask& task) { return !task.foreign || asked.contains(task.bvid); };
    const int observer = core.session.observe([&](SessionEvent event, const DownloadTask& task) {
        std::unique_lock lock(mutex);
        if (event == SessionEvent::Finished) {
            open.erase(task.id);
            if (!concerns(task)) return;
            finished.push_back(task);
            ended.notify_all();
            lock.unlock();
            if (options.json) {
                std::fprintf(out, "%s\n", finished_json(task).c_str());
                std::fflush(out);
            }
            return;
        }
        if (event == SessionEvent::Added && is_final(task.state)) return;  // ended in an earlier run
        if (auto it = open.find(task.id); it != open.end()) {
            it->second.foreign = task.foreign;  // taken over from an owner that stopped
            ended.notify_all();
        } else if (event == SessionEvent::Added) {
            open.emplace(task.id, task);
        }
        const bool shown = concerns(task);
        lock.unlock();
        if (shown) printer.update(task, event != SessionEvent::Progress);
    });

    // The list of an earlier run that did not end (a kill, a crash) is finished first; its finished tasks
    // are shown by the window only.
    // Nobody is there to make room on a full disk: what cannot start then fails, so the command ends.
    core.session.hold_when_full(false);
    if (const std::string notice = core.session.keep_store(store_path()); !notice.empty()) {
        std::fprintf(err, "%s\n", notice.c_str());
    }

    // Each video starts as soon as it is queued, while the rest of a batch is still being read.
    core.session.start_scheduler(std::chrono::milliseconds(100));
    int unreadable_links = 0;
    const ServiceHosts hosts = core.settings.get().hosts;
    for (const std::string& link : options.links) {
        // A video, a space, a listing page, a space search or a favourites list, as the window's batch box.
        const BatchLink batch = classify_batch_link(link, hosts);
        if (batch.kind == BatchKind::Unknown) {
            std::fprintf(err, "无法解析链接: %s\n", link.c_str());
            ++unreadable_links;
            continue;
        }
        // Picture and sound apart, as the window's download button queues them; one file without a session.
        // A video the store brought back unfinished (or another process fetches) is finished as it is, and one
        // whose files are there already is not fetched again.
        const BatchOutcome outcome =
            queue_batch_link(batch, hosts, core.service_gate, core.settings.get().cookies, [&](const std::string& bvid) {
                {
                    std::lock_guard lock(mutex);
                    asked.insert(bvid);
                }
                return core.session.has_video(bvid) || core.session.queue_video(bvid, true, stream);
            });
        if (batch.kind == BatchKind::Video) continue;
        std::fprintf(err, "%s: %s\n", batch_completion_text(batch.kind, outcome).c_str(), batch.link.c_str());
        if (outcome.listing_failed) ++unreadable_links;
    }

    {
        std::unique_lock lock(mutex);
        const auto all_ended = [&] {
            for (const auto& [id, task] : open) {
                if (concerns(task)) return false;
            }
            return true;
        };
        ended.wait(lock, all_ended);
    }
    core.session.stop_scheduler();
    core.session.unobserve(observer);
    printer.finish();

    int failed = unreadable_links;
    for (const DownloadTask& task : finished) {
        if (is_complete(task.state)) continue;
        ++failed;
        std::fprintf(err, "失败: %s\n", progress_line(task).c_str());
    }
    // New episodes show in the media server at once, not at its next scheduled scan.
    const Settings settings = core.settings.get();
    const MediaServer server = settings.media_server_access();
    if (static_cast<int>(finished.size()) > failed - unreadable_links && settings.refresh_media_server &&
        media_server_configured(server)) {
        if (const std::optional<ServerProblem> problem = refresh_media_library(server))
            std::fprintf(err, "emby媒体库刷新失败: %s\n", server_problem_text(*problem).c_str());
        else
            std::fprintf(err, "已请emby扫描媒体库\n");
    }
    return failed == 0 ? 0 : 1;
}

}  // namespace velmora
