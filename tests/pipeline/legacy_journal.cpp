/*
 * Builds journal text in the older download list layout from a list of tasks, for the tests of its
 * import. Each task becomes one object whose values are all JSON strings, numbers and flags
 * included. Its video field indexes a trailing videos array, or is "-1" when the task has none.
 * Distinct Video objects are numbered in first-seen order, and each document is written once.
 */
#include "legacy_journal.h"

#include <map>

#include "foundation/text.h"

namespace velmora {

std::string legacy_journal_text(const std::vector<DownloadTask>& tasks) {
    // Every video's document once, however many tasks share it.
    std::map<const Video*, std::size_t> video_index;
    std::vector<const Video*> videos;
    std::string out = "{\"tasks\":[";
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const DownloadTask& t = tasks[i];
        std::string video = "-1";
        if (t.video) {
            // emplace keys on the Video's address, so tasks sharing a pointer get the same index.
            // For videos A, B, A the indexes are 0, 1, 0, and only A and B are appended.
            auto [it, added] = video_index.emplace(t.video.get(), videos.size());
            if (added) videos.push_back(t.video.get());
            video = std::to_string(it->second);
        }
        out += i == 0 ? "\n" : ",\n";
        // Flags are written as 真 or 假, and an absent chosen stream as an empty string.
        out += "{\"id\":" + json_quote(std::to_string(t.id)) + ",\"bvid\":" + json_quote(t.bvid) +
               ",\"title\":" + json_quote(t.title) + ",\"part\":" + json_quote(t.part) +
               ",\"height\":" + json_quote(t.height) + ",\"cid\":" + json_quote(t.cid) +
               ",\"episode\":" + json_quote(std::to_string(t.episode)) + ",\"kind\":" + json_quote(kind_word(t.kind)) +
               ",\"split\":" + json_quote(t.split ? "真" : "假") +
               ",\"chosen\":" + json_quote(t.chosen_stream ? std::to_string(*t.chosen_stream) : "") +
               ",\"partner\":" + json_quote(std::to_string(t.partner)) +
               ",\"state\":" + json_quote(state_name(t.state)) +
               ",\"message\":" + json_quote(t.note) + ",\"path\":" + json_quote(t.media_path) +
               ",\"recorded\":" + json_quote(t.recorded ? "真" : "假") +
               ",\"total\":" + json_quote(std::to_string(t.total)) + ",\"done\":" + json_quote(std::to_string(t.done)) +
               ",\"video\":" + json_quote(video) + "}";
    }
    out += "],\n\"videos\":[";
    // Documents go out in index order, so position i in videos matches the index written into the
    // tasks.
    for (std::size_t i = 0; i < videos.size(); ++i) out += (i == 0 ? "\n" : ",\n") + json_quote(videos[i]->document);
    return out + "]}\n";
}

}  // namespace velmora
