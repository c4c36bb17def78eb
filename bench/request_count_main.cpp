// Requests per video, counted by endpoint on the demo service: a one-part video, a ten-part video and a
// 12-episode season, each downloaded whole with picture and sound apart (two tasks per part) by the headless
// core, in a home of its own.
//   request_count
// Prints, per case, every path the service was asked and how often (the stream files together); the stream
// lists are the figure to watch (one per part).
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "foundation/run_detached.h"
#include "pipeline/batch_queue.h"
#include "pipeline/headless_core.h"
#include "pipeline/test_media.h"
#include "support/demo_catalogue.h"
#include "support/fake_service.h"
#include "support/season_fixture.h"
#include "support/temp_home.h"
#include "support/video_fixture.h"

namespace {

using namespace velmora;

bool run_until_done(HeadlessCore& core) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    for (;;) {
        bool done = true;
        for (const DownloadTask& task : core.session.tasks()) done = done && is_complete(task.state);
        const SessionCounts counts = core.session.counts();
        if (done && counts.preparing == 0 && counts.running == 0 && counts.transfers == 0) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        core.session.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Downloads what queue queues into a fresh home against a fresh service set up by serve, and prints the
// requests by path.
void count(const char* name, const std::function<void(FakeService&, VideoFixture&)>& serve,
           const std::function<void(HeadlessCore&, const ServiceHosts&)>& queue) {
    TempHome home;
    FakeService service;
    VideoFixture fixture(service);
    serve(service, fixture);
    {
        HeadlessCore core;
        core.load_settings();
        core.settings.update([&fixture](Settings& s) {
            s.hosts = fixture.hosts();
            s.cookies = "SESSDATA=bench";
            s.max_threads = 4;
            s.subtitles = false;
        });
        queue(core, fixture.hosts());
        const std::size_t tasks = core.session.tasks().size();
        const bool done = run_until_done(core);
        wait_until_idle(std::chrono::seconds(60));
        std::map<std::string, int> by_path;
        for (const RecordedRequest& request : service.requests()) {
            // The stream files are counted together: one GET and one size probe each.
            const std::string path = request.path().starts_with("/streams/") ? "/streams/*" : request.path();
            ++by_path[request.method + " " + path];
        }
        std::printf("%s: %zu tasks%s\n", name, tasks, done ? "" : " (not all ended)");
        for (const auto& [path, n] : by_path) std::printf("  %5d  %s\n", n, path.c_str());
    }
}

}  // namespace

int main() {
    if (demo_media().picture.empty()) {
        std::fprintf(stderr, "ffmpeg could not make the test media\n");
        return 1;
    }
    for (const int parts : {1, 10}) {
        DemoVideo video;
        video.parts.clear();
        for (int i = 1; i <= parts; ++i) video.parts.push_back("第" + std::to_string(i) + "部分");
        count((std::to_string(parts) + "-part video").c_str(),
              [&video](FakeService& service, VideoFixture& fixture) {
                  serve_demo_video(fixture, service, video, demo_media());
              },
              [&video](HeadlessCore& core, const ServiceHosts&) { core.session.queue_video(video.bvid, true, 80); });
    }
    std::unique_ptr<SeasonFixture> seasons;
    count("12-episode season",
          [&seasons](FakeService& service, VideoFixture&) {
              seasons = std::make_unique<SeasonFixture>(service);
              const DemoSeason season{.episodes = demo_episodes(1, 12)};
              seasons->serve_season(season);
              serve_season_files(service, season, demo_media());
          },
          [](HeadlessCore& core, const ServiceHosts& hosts) {
              queue_batch(core, classify_batch_link(hosts.main_site + "/bangumi/play/ss4501", hosts), true);
          });
    return 0;
}
