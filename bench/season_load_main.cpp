// A bangumi season of many episodes queued as velmora-cli get queues its link, headless, with the store as the
// program keeps it: season_load [EPISODES] (default 10,000). The service answers in the original form and refuses
// every episode's stream list, so nothing is fetched: the figures are the queueing's own. Printed: the wall time,
// the peak resident size (VmHWM) and the store's size (with its WAL) at the end.
// The service runs in a process of its own, so the figures are the program's.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "forked_service.h"
#include "foundation/home_folder.h"
#include "pipeline/download_session.h"
#include "pipeline/task_store.h"
#include "process_status.h"
#include "store_bench.h"
#include "service/batch_source.h"
#include "support/season_fixture.h"
#include "support/temp_home.h"

namespace {

using namespace velmora;

void queue_season(const std::string& base, int episodes) {
    TempHome home;
    ensure_home_folders();
    SettingsStore settings;
    settings.update([&](Settings& s) {
        use_bench_service(s, base);
    });
    const ServiceHosts hosts = settings.get().hosts;
    ServiceGate gate;
    auto session = std::make_unique<DownloadSession>(settings, gate);
    const auto start = std::chrono::steady_clock::now();
    session->keep_store(store_path());
    const BatchOutcome outcome =
        queue_batch_link(classify_batch_link(base + "/bangumi/play/ss4501", hosts), hosts, gate, "SESSDATA=bench",
                         [&session](const std::string& key) { return session->queue_video(key); });
    session->flush_store();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("season of %d episodes: %d queued, %zu tasks in %.1f s; peak resident %.1f MiB; store %.1f MiB\n",
                episodes, outcome.queued, session->tasks().size(), wall, status_kib("VmHWM") / 1024.0,
                store_bytes() / 1048576.0);
}

}  // namespace

int main(int argc, char** argv) {
    const int episodes = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 10000;
    const ForkedService service([episodes](FakeService& fake, const std::function<void()>& serve) {
        SeasonFixture seasons(fake);
        seasons.serve_season({.episodes = demo_episodes(1, episodes)});
        seasons.refuse_streams(4501, -10403, "抱歉您所在地区不可观看！");
        serve();
    });
    if (service.base_url().empty()) {
        std::printf("the service did not start\n");
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // In a child of its own, so the peak is the queueing's alone.
    const pid_t pid = fork();
    if (pid == 0) {
        queue_season(service.base_url(), episodes);
        std::fflush(stdout);
        std::_Exit(0);
    }
    waitpid(pid, nullptr, 0);
    return 0;
}
