#include "pipeline/download_journal.h"

#include <charconv>
#include <map>
#include <memory>
#include <utility>

#include "foundation/home_folder.h"
#include "foundation/json.h"
#include "foundation/text.h"

namespace velmora {
namespace {

std::int64_t read_number(const Json& json, const std::string& path) {
    const std::string text = json.get_text(path);
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

bool read_kind(const std::string& word, TaskKind& kind) {
    for (const TaskKind each : {TaskKind::Picture, TaskKind::Sound, TaskKind::Whole}) {
        if (word == kind_word(each)) {
            kind = each;
            return true;
        }
    }
    return false;
}

// States by name, so a journal still reads when states are added.
constexpr std::pair<TaskState, const char*> kStateNames[] = {
    {TaskState::Waiting, "waiting"},       {TaskState::Repeat, "repeat"},
    {TaskState::LookupFailed, "lookup-failed"}, {TaskState::ServiceRefused, "service-refused"},
    {TaskState::InPictureFile, "in-picture-file"}, {TaskState::Exists, "exists"},
    {TaskState::StartFailed, "start-failed"}, {TaskState::WriteFailed, "write-failed"},
    {TaskState::Started, "started"},       {TaskState::Running, "running"},
    {TaskState::Retrying, "retrying"},     {TaskState::DiskFull, "disk-full"},
    {TaskState::Done, "done"},             {TaskState::Failed, "failed"},
    {TaskState::Merging, "merging"},       {TaskState::Merged, "merged"},
    {TaskState::MergeFailed, "merge-failed"},
};

const char* state_name(TaskState state) {
    for (const auto& [each, name] : kStateNames) {
        if (each == state) return name;
    }
    return "";
}

bool read_state(const std::string& name, TaskState& state) {
    for (const auto& [each, each_name] : kStateNames) {
        if (name == each_name) {
            state = each;
            return true;
        }
    }
    return false;
}

}  // namespace

std::string journal_path() { return home_folder() + "/配置/下载任务.json"; }

std::string journal_text(const std::vector<DownloadTask>& tasks) {
    // Every video's document once, however many tasks share it.
    std::map<const std::string*, std::size_t> video_index;
    std::vector<const std::string*> videos;
    std::string out = "{\"tasks\":[";
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const DownloadTask& t = tasks[i];
        std::string video = "-1";
        if (t.video) {
            auto [it, added] = video_index.emplace(t.video.get(), videos.size());
            if (added) videos.push_back(t.video.get());
            video = std::to_string(it->second);
        }
        out += i == 0 ? "\n" : ",\n";
        out += "{\"id\":" + json_quote(std::to_string(t.id)) + ",\"bvid\":" + json_quote(t.bvid) +
               ",\"title\":" + json_quote(t.title) + ",\"part\":" + json_quote(t.part) +
               ",\"height\":" + json_quote(t.height) + ",\"cid\":" + json_quote(t.cid) +
               ",\"episode\":" + json_quote(std::to_string(t.episode)) + ",\"kind\":" + json_quote(kind_word(t.kind)) +
               ",\"split\":" + json_quote(t.split ? "真" : "假") +
               ",\"chosen\":" + json_quote(t.chosen_stream ? std::to_string(*t.chosen_stream) : "") +
               ",\"partner\":" + json_quote(std::to_string(t.partner)) +
               ",\"state\":" + json_quote(state_name(t.state)) +
               ",\"message\":" + json_quote(t.message) + ",\"path\":" + json_quote(t.media_path) +
               ",\"recorded\":" + json_quote(t.recorded ? "真" : "假") +
               ",\"total\":" + json_quote(std::to_string(t.total)) + ",\"done\":" + json_quote(std::to_string(t.done)) +
               ",\"video\":" + json_quote(video) + "}";
    }
    out += "],\n\"videos\":[";
    for (std::size_t i = 0; i < videos.size(); ++i) out += (i == 0 ? "\n" : ",\n") + json_quote(*videos[i]);
    return out + "]}\n";
}

std::vector<DownloadTask> read_journal(const std::string& text) {
    Json journal;
    std::vector<DownloadTask> tasks;
    if (!journal.parse(text)) return tasks;
    std::vector<std::shared_ptr<const std::string>> videos;
    for (std::size_t i = 0; i < journal.count("videos"); ++i) {
        videos.push_back(std::make_shared<const std::string>(journal.get_text("videos[" + std::to_string(i) + "]")));
    }
    for (std::size_t i = 0; i < journal.count("tasks"); ++i) {
        const std::string at = "tasks[" + std::to_string(i) + "].";
        DownloadTask t;
        t.id = read_number(journal, at + "id");
        const std::int64_t video = read_number(journal, at + "video");
        if (t.id <= 0 || !read_kind(journal.get_text(at + "kind"), t.kind) ||
            !read_state(journal.get_text(at + "state"), t.state) || video >= static_cast<std::int64_t>(videos.size())) {
            continue;
        }
        t.bvid = journal.get_text(at + "bvid");
        t.title = journal.get_text(at + "title");
        t.part = journal.get_text(at + "part");
        t.height = journal.get_text(at + "height");
        t.cid = journal.get_text(at + "cid");
        t.episode = static_cast<int>(read_number(journal, at + "episode"));
        t.split = journal.get_text(at + "split") == "真";
        if (const std::string chosen = journal.get_text(at + "chosen"); !chosen.empty()) {
            t.chosen_stream = read_number(journal, at + "chosen");
        }
        t.partner = read_number(journal, at + "partner");
        t.message = journal.get_text(at + "message");
        t.media_path = journal.get_text(at + "path");
        t.recorded = journal.get_text(at + "recorded") == "真";
        t.total = read_number(journal, at + "total");
        t.done = read_number(journal, at + "done");
        if (video >= 0) t.video = videos[static_cast<std::size_t>(video)];
        tasks.push_back(std::move(t));
    }
    return tasks;
}

}  // namespace velmora
