// One pass over the tasks of a 200-part video: what each task costs the worker before its transfer (its
// library paths) and the list when it copies the record. Counters: the record text made per pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/json.h"
#include "foundation/memory_reuse.h"
#include "library/layout.h"
#include "pipeline/download_task.h"

namespace velmora {
namespace {

constexpr int kParts = 200;

// A details document of kParts parts, shaped like the service's answer.
std::string details_document() {
    std::string text =
        R"({"code":0,"message":"0","ttl":1,"data":{"bvid":"BV1xx411c7mD","aid":170001,"videos":200,"tid":17,)"
        R"("tname":"单机游戏","copyright":1,"pic":"https://img.example.com/archive/cover.jpg",)"
        R"("title":"【合集】一个很长的视频标题 Part \"1\" \/ 全集","pubdate":1600000000,"ctime":1600000000,)"
        R"("desc":"简介第一行\n简介第二行 \u0041\u4e2d\t链接: https:\/\/www.example.com\/","duration":123456,)"
        R"("owner":{"mid":42,"name":"某个UP主","face":"https://img.example.com/face/abc.jpg"},)"
        R"("stat":{"aid":170001,"view":1234567,"danmaku":23456,"reply":3456,"favorite":4567,"coin":5678,)"
        R"("share":678,"now_rank":0,"his_rank":0,"like":78901,"dislike":0},)"
        R"("dimension":{"width":1920,"height":1080,"rotate":0},"pages":[)";
    for (int i = 1; i <= kParts; ++i) {
        if (i > 1) text += ',';
        text += R"({"cid":)" + std::to_string(200000000 + i * 7) + R"(,"page":)" + std::to_string(i) +
                R"(,"from":"vupload","part":"第)" + std::to_string(i) + R"(集 标题与说明 episode )" +
                std::to_string(i) + R"(","duration":)" + std::to_string(600 + i % 900) +
                R"(,"vid":"","weblink":"","dimension":{"width":1920,"height":1080,"rotate":0},)"
                R"("first_frame":"https://img.example.com/frame/)" + std::to_string(i) +
                R"(.jpg","ratio":1.7777777777777777})";
    }
    text += R"(],"staff":[{"mid":42,"title":"UP主","name":"某个UP主","face":"https://img.example.com/f.jpg"}],)"
            R"("subtitle":{"allow_submit":false,"list":[]}}})";
    return text;
}

// The video's tasks as queueing makes them: one per part, fetched as one file, laid out once.
const std::vector<DownloadTask>& tasks() {
    static const std::vector<DownloadTask> made = [] {
        Json document;
        document.parse(details_document());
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
