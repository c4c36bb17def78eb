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

void QueueEndWatch::tick() {
    const bool idle = core_.session.idle();
    int complete = 0;
    int failed = 0;
    {
        std::lock_guard lock(mutex_);
        if (!idle) {
            busy_ = true;
            return;
        }
        // Counted by part, as the user asked for them: a pair's two halves are one, and a part whose file was
        // there already was not downloaded now.
        struct Part {
            bool fetched = false;
            bool failed = false;
        };
        std::map<std::pair<std::string, int>, Part> parts;
        std::set<TaskId> ended;
        for (const DownloadTask& task : core_.session.tasks()) {
            if (!is_final(task.state)) continue;
            ended.insert(task.id);
            if (ended_before_.contains(task.id)) continue;
            Part& part = parts[{task.bvid, task.episode}];
            part.failed = part.failed || !is_complete(task.state);
            part.fetched = part.fetched || task.state == TaskState::Done || task.state == TaskState::Merged;
        }
        for (const auto& [key, part] : parts) {
            if (part.failed) ++failed;
            else if (part.fetched) ++complete;
        }
        ended_before_ = std::move(ended);
        if (!busy_) return;
        busy_ = false;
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
