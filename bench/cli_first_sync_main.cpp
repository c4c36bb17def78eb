// The first sync of a new subscription to a whole space against `velmora-cli get` of the same space: the time from
// the command's start to its first stream request and to the moment every video is queued (in the store of its
// home folder), each command in a fresh home, against the same local fake service in today's form (signed space
// listing), at the same pace.
//   cli_first_sync [VIDEOS [PACE]] [--first-stream] [VELMORA_CLI]
// Defaults: 1,000 videos of one part each, unpaced (PACE requests a second otherwise: listing pages, lookups and
// stream lists alike), the velmora-cli built beside this program. --first-stream ends each command at its first
// stream request, for paced runs of a big space, whose queueing takes many minutes.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.h"
#include "pipeline/store_file.h"
#include "pipeline/task_store.h"
#include "support/fake_service.h"
#include "support/listing_fixture.h"
#include "support/temp_home.h"
#include "support/video_fixture.h"
#include "support/wbi_fixture.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

// The videos in the store so far; 0 while there is none to read.
long long stored_videos() {
    if (!std::filesystem::exists(store_path())) return 0;
    sqlite3* db = nullptr;
    long long count = 0;
    if (sqlite3_open_v2(store_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        try {
            Statement rows(db, "SELECT count(*) FROM videos");
            if (rows.step()) count = rows.number(0);
        } catch (const StoreError&) {
        }
    }
    sqlite3_close(db);
    return count;
}

struct Timings {
    double first_stream = -1;  // seconds; negative: none came
    double all_queued = -1;
};

// Runs the command in a fresh home until every video is queued, or its first stream request when that is all
// that is timed (or until ten minutes have passed). A sync first subscribes to the link, which is not timed.
Timings time_command(const std::string& cli, const std::string& command, const std::string& link,
                     const std::string& base_url, int pace, long long videos, bool first_stream_only,
                     std::atomic<long long>& first_stream_ns) {
    TempHome home;
    write_cli_settings(base_url, pace, kCurrentFormWord);
    Timings timings;
    if (command == "sync" && finish_cli(start_cli({cli, "subscribe", link})) != 0) return timings;
    first_stream_ns = 0;
    const auto start = Clock::now();
    std::vector<std::string> args{cli, command};
    if (command == "get") args.push_back(link);
    const pid_t pid = start_cli(args);
    if (pid == 0) return timings;
    while (Clock::now() - start < std::chrono::minutes(10)) {
        if (first_stream_only && first_stream_ns.load() != 0) break;
        if (!first_stream_only && stored_videos() >= videos) {
            timings.all_queued = std::chrono::duration<double>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (const long long at = first_stream_ns.load(); at != 0) {
        timings.first_stream = std::chrono::duration<double>(Clock::duration(at) - start.time_since_epoch()).count();
    }
    kill_cli(pid);
    return timings;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> numbers;
    std::string cli = (std::filesystem::path(argv[0]).parent_path().parent_path() / "velmora-cli").string();
    bool first_stream_only = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--first-stream") {
            first_stream_only = true;
        } else if (std::atoi(argv[i]) > 0 || std::string(argv[i]) == "0") {
            numbers.push_back(argv[i]);
        } else {
            cli = argv[i];
        }
    }
    const int videos = !numbers.empty() ? std::atoi(numbers[0].c_str()) : 1000;
    const int pace = numbers.size() > 1 ? std::atoi(numbers[1].c_str()) : 0;

    constexpr int kSpace = 321;
    FakeService service;
    VideoFixture fixture(service);
    ListingFixture listings(service);
    WbiFixture wbi(service);
    const std::vector<std::string> bvids = numbered_bvids(1, videos);
    serve_listed_videos(fixture, service, bvids);
    listings.serve_space(kSpace, {.bvids = bvids});
    wbi.serve_signed("/x/space/wbi/arc/search", listings.space_handler());
    // The stream lists are refused: what is timed is the queueing, and the first request for one.
    std::atomic<long long> first_stream_ns{0};
    for (const char* path : {"/x/player/playurl", "/x/player/wbi/playurl"}) {
        service.handle("GET", path, [&first_stream_ns](const RecordedRequest&) {
            long long none = 0;
            first_stream_ns.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
            return FakeService::Answer{.body = R"({"code":-404,"message":"啥都木有","ttl":1})",
                                       .content_type = "application/json; charset=utf-8"};
        });
    }
    const std::string link = service.base_url() + "/" + std::to_string(kSpace);
    std::printf("%s, %d videos, %s\n", cli.c_str(), videos,
                pace == 0 ? "unpaced" : (std::to_string(pace) + " requests a second").c_str());
    for (const char* command : {"get", "sync"}) {
        const Timings timings =
            time_command(cli, command, link, service.base_url(), pace, videos, first_stream_only, first_stream_ns);
        std::printf("%-5s first stream request %6.2f s, all queued %6.2f s\n", command, timings.first_stream,
                    timings.all_queued);
    }
    return 0;
}
