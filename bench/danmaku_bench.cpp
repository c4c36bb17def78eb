// Converting comment documents to subtitles: generated documents like the service's (mostly scrolling comments,
// some top and bottom ones, texts of 1 to 40 characters, times over 24 minutes).
//
//   danmaku_bench                      Google Benchmark runs (conversion of 10,000 and 100,000 comments, inflate)
//   danmaku_bench --once 100000        one conversion in a fresh process: wall time and peak resident memory
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "library/danmaku.h"
#include "support/zlib_deflate.h"

namespace {

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string generate_document(int comments) {
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> mode_pick(0, 99);
    std::uniform_int_distribution<int> length_pick(1, 40);
    std::uniform_int_distribution<int> kind_pick(0, 2);
    std::uniform_int_distribution<int> han(0x4E00, 0x9FA5);
    std::uniform_int_distribution<int> ascii('a', 'z');
    std::uniform_int_distribution<int> time_pick(0, 24 * 60 * 100000 - 1);  // 24 minutes in 10-microsecond steps
    std::uniform_int_distribution<std::uint32_t> colour_pick(0, 0xFFFFFF);
    std::uniform_int_distribution<std::uint64_t> id_pick(10000000000000000ull, 99999999999999999ull);

    std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i><chatserver>chat.bilibili.com</chatserver><chatid>25802547"
        "</chatid><mission>0</mission><maxlimit>100000</maxlimit><state>0</state><real_name>0</real_name>"
        "<source>k-v</source>";
    doc.reserve(static_cast<std::size_t>(comments) * 110);
    char buffer[160];
    for (int i = 0; i < comments; ++i) {
        const int pick = mode_pick(random);
        const char* mode = pick < 88 ? "1" : pick < 94 ? "5" : "4";
        const int time = time_pick(random);
        const std::uint32_t colour = pick % 3 == 0 ? colour_pick(random) : 16777215;
        std::snprintf(buffer, sizeof buffer, "<d p=\"%d.%05d,%s,25,%u,%d,0,%08x,%llu,%d\">", time / 100000,
                      time % 100000, mode, colour, 1600000000 + i, static_cast<unsigned>(random()),
                      static_cast<unsigned long long>(id_pick(random)), i % 11);
        doc += buffer;
        const int length = length_pick(random);
        const int kind = kind_pick(random);  // Chinese, Latin, or both
        for (int c = 0; c < length; ++c) {
            if (kind == 0 || (kind == 2 && c % 2 == 0)) {
                append_utf8(doc, static_cast<char32_t>(han(random)));
            } else {
                append_utf8(doc, static_cast<char32_t>(ascii(random)));
            }
        }
        if (i % 50 == 0) doc += "&amp;";
        doc += "</d>";
    }
    doc += "</i>";
    return doc;
}

std::string raw_deflate(const std::string& bytes) {
    return velmora::zlib_raw_deflate(bytes, Z_DEFAULT_COMPRESSION);
}

void BM_DanmakuToAss(benchmark::State& state) {
    const std::string doc = generate_document(static_cast<int>(state.range(0)));
    const velmora::DanmakuSettings settings;
    std::size_t out = 0;
    for (auto _ : state) {
        const std::string ass = velmora::danmaku_to_ass(doc, "25802547", "BV1GJ411x7h7", settings);
        out = ass.size();
        benchmark::DoNotOptimize(ass.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(doc.size()));
    state.counters["input_MB"] = static_cast<double>(doc.size()) / 1e6;
    state.counters["output_MB"] = static_cast<double>(out) / 1e6;
}
BENCHMARK(BM_DanmakuToAss)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_InflateRaw(benchmark::State& state) {
    const std::string packed = raw_deflate(generate_document(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        const std::string doc = velmora::inflate_raw(packed);
        benchmark::DoNotOptimize(doc.data());
    }
    state.counters["packed_MB"] = static_cast<double>(packed.size()) / 1e6;
}
BENCHMARK(BM_InflateRaw)->Arg(100000)->Unit(benchmark::kMillisecond);

double max_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// One conversion in this process, for peak memory: the resident size before (the generated document alone) and
// the peak after.
int run_once(int comments) {
    const std::string doc = generate_document(comments);
    const double before = max_rss_mb();
    const double cpu_start = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    const std::string ass = velmora::danmaku_to_ass(doc, "25802547", "BV1GJ411x7h7", velmora::DanmakuSettings{});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double cpu = cpu_seconds() - cpu_start;
    std::printf("comments %d  input %.1f MB  output %.1f MB  conversion %.3f s wall, %.3f s CPU  peak RSS %.1f MB "
                "(%.1f MB before)\n",
                comments, static_cast<double>(doc.size()) / 1e6, static_cast<double>(ass.size()) / 1e6,
                took.count(), cpu, max_rss_mb(), before);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0) return run_once(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
