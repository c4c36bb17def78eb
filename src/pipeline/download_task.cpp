#include "pipeline/download_task.h"

#include "foundation/json.h"
#include "foundation/text.h"

namespace velmora {

const char* kind_word(TaskKind kind) {
    switch (kind) {
        case TaskKind::Picture: return "视频";
        case TaskKind::Sound: return "音频";
        case TaskKind::Whole: return "单文件";
    }
    return "";
}

std::string task_record(const DownloadTask& task) {
    Json record;
    if (task.video) record.parse(*task.video);
    record.set_text("cid序号", task.cid);
    record.set_text("视频part", task.part);
    record.set_text("任务id", std::to_string(task.id));
    record.set_text("分集序号", std::to_string(task.episode));
    record.set_text("音视分离", task.split ? "真" : "假");
    // A part fetched as one file is its picture stream, as far as the record goes.
    record.set_text("音视状态", task.kind == TaskKind::Sound ? "音频" : "视频");
    if (task.chosen_stream) record.set_text("自定义源", "自定义源");
    // The record stores texts verbatim; doubled backslashes make it a proper JSON string that reads back as
    // the path.
    if (!task.media_path.empty()) record.set_text("视频路径", escape_backslashes(task.media_path, 1));
    return record.serialize();
}

bool is_final(TaskState state) {
    switch (state) {
        case TaskState::LookupFailed:
        case TaskState::ServiceRefused:
        case TaskState::InPictureFile:
        case TaskState::Exists:
        case TaskState::StartFailed:
        case TaskState::WriteFailed:
        case TaskState::DiskFull:
        case TaskState::Done:
        case TaskState::Failed:
        case TaskState::Merged:
        case TaskState::MergeFailed:
            return true;
        default:
            return false;
    }
}

bool is_complete(TaskState state) {
    return state == TaskState::Done || state == TaskState::Exists || state == TaskState::Merged ||
           state == TaskState::InPictureFile;
}

}  // namespace velmora
