// Regex on the two large inputs of the program: the state line of a video page and a danmaku document.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/regex.h"

namespace {

// About 2 MB of page: markup lines before and after one long state line.
const std::string& video_page() {
    // Built once on first use and kept for the process, so the benchmark loop below only times the
    // search, not the making of the page.
    static const std::string page = [] {
        std::string text = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>视频标题</title>\n";
        // The loop tests the size before each append, so this part ends just past 600,000 bytes.
        for (int i = 0; text.size() < 600'000; ++i)
            text += "<link rel=\"stylesheet\" href=\"//s1.example.com/css/" + std::to_string(i) +
                    ".css\"><script>var w" + std::to_string(i) + "=function(){return " + std::to_string(i) +
                    ";};</script>\n";
        text += "<script>window.__INITIAL_STATE__={\"aid\":170001,\"bvid\":\"BV1xx411c7mD\",\"videoData\":{\"pages\":[";
        // Page entries stretch the single state line until the text reaches about 1,400,000 bytes,
        // so the line is about 800 KB long.
        for (int i = 1; text.size() < 1'400'000; ++i)
            text += "{\"cid\":" + std::to_string(200000000 + i) + ",\"page\":" + std::to_string(i) +
                    ",\"part\":\"第" + std::to_string(i) + "集\",\"duration\":612},";
        text += "{}]}};(function(){var s;(s=document.currentScript||document.scripts[document.scripts.length-1])"
                ".parentNode.removeChild(s);}());</script>\n";
        // Trailing markup up to about 2,000,000 bytes, so the search has input after the state
        // line too.
        for (int i = 0; text.size() < 2'000'000; ++i)
            text += "<div class=\"item\" data-i=\"" + std::to_string(i) + "\"><span>推荐视频 " + std::to_string(i) +
                    "</span></div><script>function f" + std::to_string(i) + "(){}</script>\n";
        return text;
    }();
    return page;
}

// About 10 MB of danmaku document, all on one line as the service sends it.
const std::string& danmaku_document() {
    // Built once and shared like the page, so the iterations measure only the search.
    static const std::string document = [] {
        std::string text =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i><chatserver>chat.example.com</chatserver>"
            "<chatid>200000001</chatid><mission>0</mission><maxlimit>3000</maxlimit><state>0</state>"
            "<real_name>0</real_name><source>k-v</source>";
        // No newline is ever added, so the whole document stays one line of about 10,000,000
        // bytes.
        for (int i = 0; text.size() < 10'000'000; ++i)
            text += "<d p=\"" + std::to_string(i % 1400) + "." + std::to_string(i % 1000) + "," + std::to_string(1 + i % 5) +
                    ",25," + std::to_string(16777215 - i % 4096) + "," + std::to_string(1600000000 + i) +
                    ",0,a1b2c3d4," + std::to_string(40000000000000000LL + i) + ",10\">弹幕 " + std::to_string(i) +
                    " 哈哈哈哈 233</d>";
        text += "</i>";
        return text;
    }();
    return document;
}

void BM_RegexStateLine(benchmark::State& state) {
    const std::string& page = video_page();
    velmora::Regex regex;
    for (auto _ : state) {
        regex.execute("window.__INITIAL_STATE__=.+function()", page);
        // Every iteration checks the count, so a pattern that stops matching shows as an error
        // rather than a fast time.
        if (regex.count() != 1) state.SkipWithError("the state line was not found");
    }
    // Reports throughput as the page size times the iterations.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_RegexStateLine)->Unit(benchmark::kMillisecond);

void BM_RegexDanmaku(benchmark::State& state) {
    const std::string& document = danmaku_document();
    velmora::Regex regex;
    for (auto _ : state) {
        regex.execute("<d p=#引号(.+?),(.+?),(.+?),(.+?),(.+?),(.+?),(.+?),(.+?),(.+?)#引号>(.+?)</d>", document, {},
                      {}, {}, true);
        if (regex.count() == 0) state.SkipWithError("no danmaku entry was found");
        // DoNotOptimize keeps the submatch read, so the result is used and the search cannot be
        // optimized away.
        benchmark::DoNotOptimize(regex.submatch(regex.count(), 10));
    }
    // Takes the match count of the last iteration.
    state.counters["entries"] = regex.count();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_RegexDanmaku)->Unit(benchmark::kMillisecond);

}  // namespace

// Provides main, which runs both registered benchmarks.
BENCHMARK_MAIN();
