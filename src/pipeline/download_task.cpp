#include "pipeline/download_task.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "foundation/json.h"
#include "foundation/text.h"
#include "pipeline/enum_names.h"

namespace velmora {

const char* kind_word(TaskKind kind) {
    switch (kind) {
        case TaskKind::Picture: return "视频";
        case TaskKind::Sound: return "音频";
        case TaskKind::Whole: return "单文件";
    }
    return "";
}

namespace {

constexpr std::string_view kRecordKeys[] = {"\"cid序号\"", "\"视频part\"", "\"任务id\"", "\"分集序号\"",
                                            "\"音视分离\"", "\"音视状态\"", "\"自定义源\"", "\"视频路径\""};

// True when the document may already hold one of the task's keys, which set_text would then replace in place.
bool may_hold_record_keys(std::string_view document) {
    // Quotes are everywhere in a document: a skipping search passes over it several times faster than find.
    for (const std::string_view key : kRecordKeys) {
        const std::boyer_moore_horspool_searcher searcher(key.begin(), key.end());
        if (std::search(document.begin(), document.end(), searcher) != document.end()) return true;
    }
    return false;
}

// The task's keys, set in the record's order.
void set_task_keys(Json& record, const DownloadTask& task) {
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
}

}  // namespace

std::string task_record(const DownloadTask& task) {
    Json keys;
    set_task_keys(keys, task);
    std::string added = keys.serialize();
    if (!task.video) return added;

    // The stored document is serialize's own text of an object: the keys follow its members, as set_text adds
    // them, without reading the whole document again.
    const std::string& document = task.video->document;
    if (document.size() >= 2 && document.front() == '{' && document.back() == '}' && !may_hold_record_keys(document)) {
        if (document == "{}") return added;
        std::string record;
        record.reserve(document.size() + added.size());
        record.append(document, 0, document.size() - 1).append(",").append(added, 1);
        return record;
    }
    Json record;
    record.parse(document);
    set_task_keys(record, task);
    return record.serialize();
}

namespace {

// States by name, so a stored list still reads when states are added.
constexpr std::pair<TaskState, const char*> kStateNames[] = {
    {TaskState::Waiting, "waiting"},
    {TaskState::Repeat, "repeat"},
    {TaskState::LookupFailed, "lookup-failed"},
    {TaskState::ServiceRefused, "service-refused"},
    {TaskState::InPictureFile, "in-picture-file"},
    {TaskState::Exists, "exists"},
    {TaskState::StartFailed, "start-failed"},
    {TaskState::WriteFailed, "write-failed"},
    {TaskState::Started, "started"},
    {TaskState::Running, "running"},
    {TaskState::Retrying, "retrying"},
    {TaskState::DiskFull, "disk-full"},
    {TaskState::Done, "done"},
    {TaskState::Failed, "failed"},
    {TaskState::Merging, "merging"},
    {TaskState::Merged, "merged"},
    {TaskState::MergeFailed, "merge-failed"},
};

constexpr std::pair<TaskKind, const char*> kKindNames[] = {
    {TaskKind::Picture, "picture"},
    {TaskKind::Sound, "sound"},
    {TaskKind::Whole, "whole"},
};

}  // namespace

const char* state_name(TaskState state) { return name_of(kStateNames, state); }
std::optional<TaskState> state_from_name(std::string_view name) { return value_of(kStateNames, name); }
const char* kind_name(TaskKind kind) { return name_of(kKindNames, kind); }
std::optional<TaskKind> kind_from_name(std::string_view name) { return value_of(kKindNames, name); }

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

bool is_transport_failure(const DownloadTask& task) {
    if (task.state != TaskState::Failed && task.state != TaskState::StartFailed) return false;
    return task.problem.kind == ProblemKind::Transport ||
           (task.problem.kind == ProblemKind::HttpStatus && task.problem.code >= 500);
}

bool is_failure(TaskState state) { return is_final(state) && !is_complete(state); }

bool is_complete(TaskState state) {
    return state == TaskState::Done || state == TaskState::Exists || state == TaskState::Merged ||
           state == TaskState::InPictureFile;
}

}  // namespace velmora
