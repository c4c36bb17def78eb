// Json::parse and Json::serialize on a details answer with a long parts list, beside nlohmann::json and
// simdjson on the same text when they are available. Parsing runs on 1 MiB and on 50 MB: throughput should not
// fall with the size. The allocator is set up as the program's main sets it; --default-allocator leaves it as
// the C library sets it, to show what that costs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "details_answer.h"
#include "foundation/json.h"
#include "foundation/memory_reuse.h"

#ifdef VELMORA_HAVE_NLOHMANN
#include <nlohmann/json.hpp>
#endif
#ifdef VELMORA_HAVE_SIMDJSON
#include <simdjson.h>
#endif

namespace {

// A details answer whose data.pages array makes it about `target` bytes long.
std::string details_answer(std::size_t target) {
    return velmora::details_answer(0, [target](int, std::size_t size) { return size < target; });
}

const std::string& document() {
    static const std::string text = details_answer(1 << 20);
    return text;
}

const std::string& large_document() {
    static const std::string text = details_answer(50 << 20);
    return text;
}

// Arg: the document's size in MB (1: 1 MiB, 50: 50 MiB).
const std::string& sized_document(std::int64_t megabytes) { return megabytes == 1 ? document() : large_document(); }

// The large document is made before any run, so that no run counts its making.
void sizes(benchmark::internal::Benchmark* b) { b->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(2); }

void BM_JsonParse(benchmark::State& state) {
    const std::string& text = sized_document(state.range(0));
    for (auto _ : state) {
        velmora::Json json;
        benchmark::DoNotOptimize(json.parse(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonParse)->Apply(sizes);

void BM_JsonSerialize(benchmark::State& state) {
    velmora::Json json;
    json.parse(document());
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = json.serialize();
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_JsonSerialize)->Unit(benchmark::kMillisecond);

// Reading every part as the callers do: count, then indexed paths.
void BM_JsonReadPages(benchmark::State& state) {
    velmora::Json json;
    json.parse(document());
    for (auto _ : state) {
        const std::size_t count = json.count("data.pages");
        for (std::size_t i = 0; i < count; ++i) {
            const std::string head = "data.pages[" + std::to_string(i) + "]";
            benchmark::DoNotOptimize(json.serialize_at(head + ".cid"));
            benchmark::DoNotOptimize(json.get_text(head + ".part"));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_JsonReadPages)->Unit(benchmark::kMillisecond);

#ifdef VELMORA_HAVE_NLOHMANN
// ordered_json keeps the members in text order, as Json does; the plain json is measured beside it.
template <typename Document>
void BM_NlohmannParse(benchmark::State& state) {
    const std::string& text = sized_document(state.range(0));
    for (auto _ : state) {
        auto json = Document::parse(text, nullptr, false);
        benchmark::DoNotOptimize(json.is_discarded());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParse<nlohmann::json>)->Apply(sizes);
BENCHMARK(BM_NlohmannParse<nlohmann::ordered_json>)->Apply(sizes);

void BM_NlohmannSerialize(benchmark::State& state) {
    const auto json = nlohmann::ordered_json::parse(document());
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = json.dump();
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_NlohmannSerialize)->Unit(benchmark::kMillisecond);
#endif

#ifdef VELMORA_HAVE_SIMDJSON
// A fresh parser for each document, as each Json is fresh: its buffers are part of the cost.
void BM_SimdjsonParse(benchmark::State& state) {
    const simdjson::padded_string text(sized_document(state.range(0)));
    for (auto _ : state) {
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        benchmark::DoNotOptimize(parser.parse(text).get(root));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SimdjsonParse)->Apply(sizes);
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--default-allocator") != 0) {
        velmora::keep_freed_memory();
    } else {
        --argc;
        ++argv;
        argv[0] = argv[-1];
    }
    large_document();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
