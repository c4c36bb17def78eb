// `velmora-cli get` of a whole space: the time from the command's start to its first stream request, with the
// lookups at full speed and at a paced 3 a second.
//   cli_first_stream [VIDEOS] [VELMORA_CLI]
// Default: 1,000 videos of one part each, the velmora-cli built beside this program.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.h"
#include "support/fake_service.h"
#include "support/listing_fixture.h"
#include "support/temp_home.h"
#include "support/video_fixture.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

// Seconds from the start of the command to the first stream request; negative when none came within a minute.
double first_stream(FakeService& service, const std::string& cli, const std::string& link, int pace) {
    TempHome home;
    write_cli_settings(service.base_url(), pace, kOriginalFormWord);
    service.clear_requests();
    const auto start = Clock::now();
    const pid_t pid = start_cli({cli, "get", link});
    if (pid == 0) return -1;
    double seconds = -1;
    while (Clock::now() - start < std::chrono::minutes(1)) {
        bool seen = false;
        for (const RecordedRequest& request : service.requests()) seen = seen || asks_streams(request);
        if (seen) {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill_cli(pid);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int videos = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 1000;
    const std::string cli = argc > 2 ? argv[2]
                                     : (std::filesystem::path(argv[0]).parent_path().parent_path() / "velmora-cli").string();
    constexpr int kSpace = 321;
    FakeService service;
    VideoFixture fixture(service);
    ListingFixture listings(service);
    const std::vector<std::string> bvids = numbered_bvids(1, videos);
    serve_listed_videos(fixture, service, bvids);
    listings.serve_space(kSpace, {.bvids = bvids});
    const std::string link = service.base_url() + "/" + std::to_string(kSpace);
    std::printf("%s, %d videos\n", cli.c_str(), videos);
    for (const int pace : {0, 3}) {
        const double seconds = first_stream(service, cli, link, pace);
        std::printf("first stream request  %s: %.2f s\n", pace == 0 ? "full speed     " : "3 lookups a second", seconds);
    }
    return 0;
}
