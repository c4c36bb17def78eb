#include "app/queue_end.h"

#include <map>
#include <optional>
#include <string>

#include "app/core.h"
#include "foundation/run_detached.h"
#include "pipeline/library_tool_titles.h"
#include "service/media_server.h"

namespace velmora {

std::string queue_end_text(int complete, int failed) {
    std::string text = std::to_string(complete) + "个任务完成";
    if (failed > 0) text += ", " + std::to_string(failed) + "个失败";
    return text;
}

QueueEndWatch::QueueEndWatch(Core& core) : core_(core) {
    observer_ = core_.session.observe([this](SessionEvent event, const DownloadTask& task) { note(event, task); });
}

QueueEndWatch::~QueueEndWatch() { core_.session.unobserve(observer_); }

void QueueEndWatch::note(SessionEvent event, const DownloadTask& task) {
    std::lock_guard lock(mutex_);
    if (event == SessionEvent::Finished) ended_.insert(task.id);
    if (event == SessionEvent::Cleared) ended_.clear();
}

void QueueEndWatch::tick() {
    const bool idle = core_.session.idle();
    std::set<TaskId> ended;
    {
        std::lock_guard lock(mutex_);
        if (!idle) {
            busy_ = true;
            return;
        }
        // Ended while the queue stood still (restored, or refused at once): not the end of a run.
        ended.swap(ended_);
        if (!busy_) return;
        busy_ = false;
    }
    // Counted by part, as the user asked for them: a pair's two halves are one, and a part whose file was there
    // already was not downloaded now.
    struct Part {
        bool fetched = false;
        bool failed = false;
    };
    std::map<std::pair<std::string, int>, Part> parts;
    for (const TaskId id : ended) {
        // As it stands now: a task queued again and still under way counts at the end of its own run.
        const std::optional<DownloadTask> task = core_.session.task(id);
        if (!task || !is_final(task->state)) continue;
        Part& part = parts[{task->bvid, task->episode}];
        part.failed = part.failed || !is_complete(task->state);
        part.fetched = part.fetched || task->state == TaskState::Done || task->state == TaskState::Merged;
    }
    int complete = 0;
    int failed = 0;
    for (const auto& [key, part] : parts) {
        if (part.failed) ++failed;
        else if (part.fetched) ++complete;
    }
    if (complete + failed == 0) return;  // the list was cleared, only restored, or everything was there already
    core_.desktop.notify("下载完成", queue_end_text(complete, failed));

    const Settings settings = core_.settings.get();
    const MediaServer server = settings.media_server_access();
    if (complete == 0 || !settings.refresh_media_server || !media_server_configured(server)) return;
    run_detached([this, server] {
        if (const std::optional<ServerProblem> problem = refresh_media_library(server))
            core_.desktop.show_notice("emby媒体库刷新失败: " + server_problem_text(*problem), "失败");
    });
}

}  // namespace velmora
