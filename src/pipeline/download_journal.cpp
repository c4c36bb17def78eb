/*
 * Turns the JSON text of the old download list into tasks. The "videos" array is read first into
 * shared Video objects, and each task's "video" field is an index into that array, so tasks of one
 * video share one object. Numbers are stored as text and flags as the word "真". A task with a
 * missing or zero id, an unknown kind or state, or a video index past the array is skipped and
 * counted in left_out; the rest keep the text's order.
 */
#include "pipeline/download_journal.h"

#include <charconv>
#include <memory>
#include <optional>
#include <utility>

#include "foundation/json.h"

namespace velmora {
namespace {

// Missing or non-numeric text leaves 0, and only leading digits count: "12x" gives 12.
std::int64_t read_number(const Json& json, const std::string& path) {
    const std::string text = json.get_text(path);
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Compared against kind_word of each kind, so only words the program itself writes are accepted.
bool read_kind(const std::string& word, TaskKind& kind) {
    for (const TaskKind each : {TaskKind::Picture, TaskKind::Sound, TaskKind::Whole}) {
        if (word == kind_word(each)) {
            kind = each;
            return true;
        }
    }
    return false;
}

bool read_state(const std::string& name, TaskState& state) {
    const std::optional<TaskState> read = state_from_name(name);
    if (read) state = *read;
    return read.has_value();
}

}  // namespace

JournalReading read_journal(const std::string& text) {
    Json journal;
    JournalReading reading;
    if (!journal.parse(text)) return reading;
    reading.readable = true;
    std::vector<DownloadTask>& tasks = reading.tasks;
    std::vector<std::shared_ptr<const Video>> videos;
    for (std::size_t i = 0; i < journal.count("videos"); ++i) {
        videos.push_back(std::make_shared<const Video>(read_video(journal.get_text("videos[" + std::to_string(i) + "]"))));
    }
    for (std::size_t i = 0; i < journal.count("tasks"); ++i) {
        const std::string at = "tasks[" + std::to_string(i) + "].";
        DownloadTask t;
        t.id = read_number(journal, at + "id");
        const std::int64_t video = read_number(journal, at + "video");
        // A negative video index passes this check and leaves the task with no video; only an
        // index past the array is refused.
        if (t.id <= 0 || !read_kind(journal.get_text(at + "kind"), t.kind) ||
            !read_state(journal.get_text(at + "state"), t.state) || video >= static_cast<std::int64_t>(videos.size())) {
            ++reading.left_out;
            continue;
        }
        t.bvid = journal.get_text(at + "bvid");
        t.title = journal.get_text(at + "title");
        t.part = journal.get_text(at + "part");
        t.height = journal.get_text(at + "height");
        t.cid = journal.get_text(at + "cid");
        t.episode = static_cast<int>(read_number(journal, at + "episode"));
        t.split = journal.get_text(at + "split") == "真";
        // Set only when the field has text, so an absent choice stays unset rather than becoming
        // stream 0.
        if (const std::string chosen = journal.get_text(at + "chosen"); !chosen.empty()) {
            t.chosen_stream = read_number(journal, at + "chosen");
        }
        t.partner = read_number(journal, at + "partner");
        // The journal kept a failure's reason as words only.
        if (std::string message = journal.get_text(at + "message"); is_failure(t.state)) {
            t.problem = {.kind = ProblemKind::Earlier, .detail = std::move(message)};
        } else {
            t.note = std::move(message);
        }
        t.media_path = journal.get_text(at + "path");
        t.recorded = journal.get_text(at + "recorded") == "真";
        t.total = read_number(journal, at + "total");
        t.done = read_number(journal, at + "done");
        // The index was checked against the array's size above, so only the negative case needs
        // testing here.
        if (video >= 0) t.video = videos[static_cast<std::size_t>(video)];
        tasks.push_back(std::move(t));
    }
    return reading;
}

}  // namespace velmora
