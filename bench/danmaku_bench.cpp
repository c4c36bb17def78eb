// Converting comment documents to subtitles: generated documents like the service's (mostly scrolling comments,
// some top and bottom ones, texts of 1 to 40 characters, times over 24 minutes), beside a plain byte scan of the
// same document (memchr over every tag), the least any reader of the comments does.
//
//   danmaku_bench                          Google Benchmark runs (conversion and scan of 3,600 to 100,000 comments,
//                                          inflate, and the same comments from four protobuf segments: decoded,
//                                          merged into the document and converted)
//   danmaku_bench --write 100000 FILE      writes a generated document of that many comments
//   danmaku_bench --once convert FILE OUT  reads the document and writes its subtitle, as the program does
//   danmaku_bench --once scan FILE         reads the document and scans it
//   danmaku_bench --write-deflated 100000 FILE  writes the document raw-deflated, as the service sends it
//   danmaku_bench --once path FILE DIR     the program's whole path from a deflated body: inflates it and writes
//                                          DIR/part.ass and DIR/part.xml, as a download's side files do
// The --once runs do one thing per process, so that /usr/bin/time gives the whole process's CPU and peak memory
// (bench/danmaku_compare.sh runs them side by side).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "danmaku_segment.pb.h"
#include "library/danmaku.h"
#include "service/comment_document.h"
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

// Comments like generate_document's, as the four six-minute segments of a 24-minute part.
std::vector<std::string> generate_segments(int comments) {
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> mode_pick(0, 99);
    std::uniform_int_distribution<int> length_pick(1, 40);
    std::uniform_int_distribution<int> han(0x4E00, 0x9FA5);
    std::uniform_int_distribution<int> time_pick(0, 24 * 60 * 1000 - 1);
    std::vector<velmora::segment::DmSegMobileReply> replies(4);
    for (int i = 0; i < comments; ++i) {
        const int time = time_pick(random);
        velmora::segment::DanmakuElem* elem = replies[static_cast<std::size_t>(time / 360000)].add_elems();
        const int pick = mode_pick(random);
        elem->set_id(10000000000000000ll + i);
        elem->set_progress(time);
        elem->set_mode(pick < 88 ? 1 : pick < 94 ? 5 : 4);
        elem->set_fontsize(25);
        elem->set_color(16777215);
        elem->set_ctime(1600000000 + i);
        elem->set_midhash("a1b2c3d4");
        std::string text;
        for (int c = length_pick(random); c > 0; --c) append_utf8(text, static_cast<char32_t>(han(random)));
        elem->set_content(text);
    }
    std::vector<std::string> segments;
    for (const auto& reply : replies) segments.push_back(reply.SerializeAsString());
    return segments;
}

std::string raw_deflate(const std::string& bytes) {
    return velmora::zlib_raw_deflate(bytes, Z_DEFAULT_COMPRESSION);
}

// Tags in the document, found by memchr: a scan that reads every byte once and stops at every entry.
std::size_t byte_scan(const std::string& doc) {
    std::size_t tags = 0;
    const char* p = doc.data();
    const char* end = p + doc.size();
    while (const void* lt = std::memchr(p, '<', static_cast<std::size_t>(end - p))) {
        ++tags;
        p = static_cast<const char*>(lt) + 1;
    }
    return tags;
}

void BM_DanmakuToAss(benchmark::State& state) {
    const std::string doc = generate_document(static_cast<int>(state.range(0)));
    const velmora::DanmakuSettings settings;
    std::size_t out = 0;
    const velmora::PieceWriter count = [&out](std::string_view piece) {
        out += piece.size();
        benchmark::DoNotOptimize(piece.data());
        return true;
    };
    for (auto _ : state) {
        out = 0;
        benchmark::DoNotOptimize(velmora::write_danmaku_ass(doc, "25802547", "BV1GJ411x7h7", settings, count));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(doc.size()));
    state.counters["input_MB"] = static_cast<double>(doc.size()) / 1e6;
    state.counters["output_MB"] = static_cast<double>(out) / 1e6;
}
BENCHMARK(BM_DanmakuToAss)->Arg(3600)->Arg(9600)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SegmentsToAss(benchmark::State& state) {
    const std::vector<std::string> segments = generate_segments(static_cast<int>(state.range(0)));
    const velmora::DanmakuSettings settings;
    const velmora::PieceWriter count = [](std::string_view piece) {
        benchmark::DoNotOptimize(piece.data());
        return true;
    };
    std::size_t bytes = 0;
    for (const std::string& segment : segments) bytes += segment.size();
    for (auto _ : state) {
        const std::string doc = velmora::merge_segments(segments.data(), segments.size(), "25802547");
        benchmark::DoNotOptimize(velmora::write_danmaku_ass(doc, "25802547", "BV1GJ411x7h7", settings, count));
    }
    state.counters["segments_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_SegmentsToAss)->Arg(3600)->Arg(9600)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ByteScan(benchmark::State& state) {
    const std::string doc = generate_document(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(byte_scan(doc));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(doc.size()));
}
BENCHMARK(BM_ByteScan)->Arg(3600)->Arg(9600)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_InflateRaw(benchmark::State& state) {
    const std::string packed = raw_deflate(generate_document(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        const std::string doc = velmora::inflate_raw(packed);
        benchmark::DoNotOptimize(doc.data());
    }
    state.counters["packed_MB"] = static_cast<double>(packed.size()) / 1e6;
}
BENCHMARK(BM_InflateRaw)->Arg(100000)->Unit(benchmark::kMillisecond);

// The file's bytes in a string of exactly its size, read once.
bool read_document(const char* path, std::string& doc) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (ok) doc.resize(static_cast<std::size_t>(info.st_size));
    for (std::size_t got = 0; ok && got < doc.size();) {
        const ssize_t n = ::read(fd, doc.data() + got, doc.size() - got);
        ok = n > 0;
        if (ok) got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ok;
}

int run_once(int argc, char** argv) {
    const std::string what = argv[2];
    std::string doc;
    if (!read_document(argv[3], doc)) {
        std::fprintf(stderr, "cannot read %s\n", argv[3]);
        return 1;
    }
    if (what == "scan") {
        std::printf("%zu tags\n", byte_scan(doc));
        return 0;
    }
    if (what == "path" && argc == 5) {
        const std::string document = velmora::inflate_raw(doc);
        doc = std::string();  // the body goes once inflated, as the fetch's answer does
        const std::string dir = argv[4];
        const bool saved = velmora::save_danmaku_ass(dir + "/part.ass", document, "25802547", "BV1GJ411x7h7",
                                                     velmora::DanmakuSettings{});
        return saved && velmora::write_whole_file(dir + "/part.xml", document) ? 0 : 1;
    }
    if (what == "convert" && argc == 5) {
        return velmora::save_danmaku_ass(argv[4], doc, "25802547", "BV1GJ411x7h7", velmora::DanmakuSettings{}) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: danmaku_bench --once convert FILE OUT | --once scan FILE | --once path FILE DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
        std::FILE* out = std::fopen(argv[3], "wb");
        const std::string doc = generate_document(std::atoi(argv[2]));
        const bool ok = out && std::fwrite(doc.data(), 1, doc.size(), out) == doc.size();
        return out && std::fclose(out) == 0 && ok ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "--write-deflated") == 0) {
        std::FILE* out = std::fopen(argv[3], "wb");
        const std::string packed = raw_deflate(generate_document(std::atoi(argv[2])));
        const bool ok = out && std::fwrite(packed.data(), 1, packed.size(), out) == packed.size();
        return out && std::fclose(out) == 0 && ok ? 0 : 1;
    }
    if (argc >= 4 && std::strcmp(argv[1], "--once") == 0) return run_once(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
