// One pass over the tasks of a 200-part video: what each task costs the worker before its transfer (its
// library paths) and the list when it copies the record. Counters: the record text made per pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "details_answer.h"
#include "foundation/json.h"
#include "foundation/memory_reuse.h"
#include "library/layout.h"
#include "pipeline/download_task.h"

namespace velmora {
namespace {

constexpr int kParts = 200;

// The video's tasks as queueing makes them: one per part, fetched as one file, laid out once.
const std::vector<DownloadTask>& tasks() {
    static const std::vector<DownloadTask> made = [] {
        Json document;
        document.parse(details_answer(kParts, [](int i, std::size_t) { return i <= kParts; }));
        auto shared = std::make_shared<const Video>(read_video(document, document.serialize()));
        std::vector<DownloadTask> list;
        for (int i = 1; i <= kParts; ++i) {
            const std::string at = "data.pages[" + std::to_string(i - 1) + "]";
            DownloadTask task;
            task.id = i;
            task.bvid = "BV1xx411c7mD";
            task.title = document.get_text("data.title");
            task.part = document.get_text(at + ".part");
            task.cid = document.serialize_at(at + ".cid");
            task.episode = i;
            task.video = shared;
            task.media_path = "/home/u/下载/合集/" + task.part + "S1E" + std::to_string(i) + ".mp4";
            task.recorded = true;
            list.push_back(std::move(task));
        }
        return list;
    }();
    return made;
}

// What the worker reads of each task before its transfer: the part's paths, from the typed video. No record text
// is made.
void BM_WorkerPass(benchmark::State& state) {
    const LayoutSettings layout{"/nonexistent", false, false};
    std::size_t record_bytes = 0;
    for (auto _ : state) {
        record_bytes = 0;
        for (const DownloadTask& task : tasks()) {
            benchmark::DoNotOptimize(library_paths(*task.video, task.part, task.episode, "", layout));
        }
    }
    state.counters["record_MB"] = static_cast<double>(record_bytes) / 1e6;
}
BENCHMARK(BM_WorkerPass)->Unit(benchmark::kMillisecond);

// The record of every task, as "复制json" copies it.
void BM_RecordPass(benchmark::State& state) {
    std::size_t record_bytes = 0;
    for (auto _ : state) {
        record_bytes = 0;
        for (const DownloadTask& task : tasks()) record_bytes += task_record(task).size();
    }
    state.counters["record_MB"] = static_cast<double>(record_bytes) / 1e6;
}
BENCHMARK(BM_RecordPass)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
    velmora::keep_freed_memory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
