#include "cli/download_run.h"

#include "foundation/text.h"

#include <unistd.h>  // isatty

#include "cli/get_command.h"
#include "pipeline/command.h"
#include "pipeline/library_tool_titles.h"
#include "pipeline/task_store.h"
#include "words/problem_words.h"
#include "words/task_words.h"
#include "service/media_server.h"

namespace velmora {

DownloadRun::DownloadRun(HeadlessCore& core, bool json, std::FILE* out, std::FILE* err, bool quiet)
    : core_(core), json_(json), out_(out), err_(err), quiet_(quiet), printer_(err, isatty(fileno(err)) != 0) {
    observer_ = core_.session.observe([this](SessionEvent event, const DownloadTask& task) {
        std::unique_lock lock(mutex_);
        if (event == SessionEvent::Finished) {
            open_.erase(task.id);
            if (!concerns(task)) return;
            ended_.notify_all();
            if (!asked_.contains(task.bvid)) {
                held_.push_back(task);
                return;
            }
            const std::string line = take(task);
            lock.unlock();
            if (!line.empty()) {
                std::fprintf(out_, "%s\n", line.c_str());
                std::fflush(out_);
            }
            return;
        }
        if (event == SessionEvent::Added && is_final(task.state)) return;  // ended in an earlier run
        if (auto it = open_.find(task.id); it != open_.end()) {
            it->second.foreign = task.foreign;  // taken over from an owner that stopped
            ended_.notify_all();
        } else if (event == SessionEvent::Added) {
            open_.emplace(task.id, task);
        }
        const bool shown = concerns(task) && !quiet_;
        lock.unlock();
        if (shown) printer_.update(task, event != SessionEvent::Progress);
    });
    // The list of an earlier run that did not end (a kill, a crash) is finished first; its finished tasks
    // are shown by the window only.
    // Nobody is there to make room on a full disk: what cannot start then fails, so the command ends.
    core_.session.hold_when_full(false);
    const auto store_writes = [this](const std::string& problem) {
        store_failing_ = !problem.empty();
        if (problem.empty()) {
            std::fprintf(err_, "任务库又能写入了\n");
            return;
        }
        ++store_failures_;
        std::fprintf(err_, "任务库无法写入(%s)，下载列表的变化没有保存\n", problem.c_str());
    };
    if (const std::string notice = core_.session.keep_store(store_path(), store_writes); !notice.empty()) {
        std::fprintf(err_, "%s\n", notice.c_str());
    }
    const std::string ffmpeg = core_.settings.get().ffmpeg_program();
    if (!program_found(ffmpeg)) {
        std::fprintf(err_, "%s\n", problem_words({.kind = ProblemKind::FfmpegMissing, .detail = ffmpeg}).c_str());
    }
    // Each video starts as soon as it is queued, while the rest of a batch is still being read.
    core_.session.start_scheduler(std::chrono::milliseconds(100));
}

DownloadRun::~DownloadRun() { finish(); }


bool DownloadRun::queue(const std::string& bvid, std::optional<std::int64_t> stream) {
    {
        std::string lines;
        std::unique_lock lock(mutex_);
        if (asked_.insert(bvid).second) asked_order_.push_back(bvid);
        std::erase_if(held_, [&](DownloadTask& task) {
            if (task.bvid != bvid) return false;
            const std::string line = take(std::move(task));
            if (!line.empty()) lines += line + "\n";
            return true;
        });
        lock.unlock();
        if (!lines.empty()) {
            std::fputs(lines.c_str(), out_);
            std::fflush(out_);
        }
    }
    // Picture and sound apart, as the window's download button queues them; one file without a session.
    // A video the store brought back unfinished (or another process fetches) is finished as it is, and one
    // whose files are there already is not fetched again.
    if (core_.session.has_video(bvid)) {
        std::lock_guard lock(mutex_);
        present_.insert(bvid);
        return true;
    }
    return core_.session.queue_video(bvid, true, stream);
}

int DownloadRun::present_count() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(present_.size());
}

std::string DownloadRun::take(DownloadTask task) {
    std::string line = json_ ? finished_json(task) : std::string();
    finished_.push_back(std::move(task));
    return line;
}

std::vector<DownloadTask> DownloadRun::wait() {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] {
        for (const auto& [id, task] : open_) {
            if (concerns(task)) return false;
        }
        return true;
    });
    std::vector<DownloadTask> finished;
    finished.swap(finished_);
    return finished;
}

int DownloadRun::report_failures(const std::vector<DownloadTask>& finished) const {
    int failed = 0;
    for (const DownloadTask& task : finished) {
        if (is_complete(task.state)) continue;
        ++failed;
        // The state's word says the short reason; all of it follows when there is more to it.
        const std::string why = task_reason(task);
        const bool told = why == problem_short_words(task.problem);
        std::fprintf(err_, "失败: %s%s\n", progress_line(task).c_str(), told ? "" : ("(" + why + ")").c_str());
    }
    return failed;
}

std::string DownloadRun::summary(const std::vector<DownloadTask>& finished) const {
    int done = 0;
    int present = 0;
    int failed = 0;
    for (const std::string& bvid : asked_order_) {
        bool any = false;
        bool failure = false;
        bool fetched = false;
        for (const DownloadTask& task : finished) {
            if (task.bvid != bvid) continue;
            any = true;
            failure = failure || !is_complete(task.state);
            fetched = fetched || task.state == TaskState::Done || task.state == TaskState::Merged;
        }
        if (!any && !present_.contains(bvid)) continue;  // still in another process's hands
        if (failure) {
            ++failed;
        } else if (fetched) {
            ++done;
        } else {
            ++present;
        }
    }
    return "完成 " + std::to_string(done) + ", 已存在 " + std::to_string(present) + ", 失败 " + std::to_string(failed);
}

void DownloadRun::finish() {
    if (finished_run_) return;
    finished_run_ = true;
    core_.session.stop_scheduler();
    core_.session.unobserve(observer_);
    printer_.finish();
}

void refresh_media_server_after(HeadlessCore& core, std::FILE* err) {
    // New episodes show in the media server at once, not at its next scheduled scan.
    const Settings settings = core.settings.get();
    const MediaServer server = settings.media_server_access();
    if (!settings.refresh_media_server || !media_server_configured(server)) return;
    if (const std::optional<ServerProblem> problem = refresh_media_library(server))
        std::fprintf(err, "emby媒体库刷新失败: %s\n", server_problem_text(*problem).c_str());
    else
        std::fprintf(err, "已请emby扫描媒体库\n");
}

bool download_folder_missing(const Settings& settings, std::FILE* err) {
    if (settings.download_folder.empty() || directory_exists(settings.download_folder)) return false;
    std::fprintf(err, "velmora-cli: 设置的下载路径不存在: %s(建立它,或用 --folder 指定)\n",
                 settings.download_folder.c_str());
    return true;
}

}  // namespace velmora
