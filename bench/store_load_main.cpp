// The task store under a space's worth of videos, headless, each figure taken in a process of its own:
//   store_load [VIDEOS] [RESTORED]
// 1. VIDEOS videos (default 1,000, picture and sound apart: 2,000 tasks) queued from a local fake service at
//    full speed, with the store as the program keeps it and with no store at all: wall time, bytes written to
//    disk (/proc/self/io write_bytes) and the store's size at the end.
// 2. RESTORED tasks (default 10,000) restored at start: the wall time of keep_store and the resident memory at
//    idle afterwards.
// The service runs in a child process, so the figures are the program's own.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "forked_service.h"
#include "foundation/home_folder.h"
#include "pipeline/download_session.h"
#include "pipeline/task_store.h"
#include "process_status.h"
#include "store_bench.h"
#include "space_service.h"
#include "support/demo_catalogue.h"
#include "support/listing_fixture.h"
#include "support/temp_home.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

long long written_bytes() {
    std::ifstream in("/proc/self/io");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("write_bytes:")) return std::atoll(line.c_str() + 12);
    }
    return -1;
}

// Runs the figure in a child, so each starts with a fresh process and its own counters.
template <typename Figure>
void in_child(const Figure& figure) {
    const pid_t pid = fork();
    if (pid == 0) {
        figure();
        std::fflush(stdout);
        std::_Exit(0);
    }
    waitpid(pid, nullptr, 0);
}

void queue_space(const std::string& base, const std::vector<std::string>& bvids, bool keep) {
    TempHome home;
    ensure_home_folders();
    SettingsStore settings;
    settings.update([&](Settings& s) {
        use_bench_service(s, base);
        s.split_streams = true;
    });
    ServiceGate gate;
    auto session = std::make_unique<DownloadSession>(settings, gate);
    const long long written_before = written_bytes();
    const auto start = Clock::now();
    if (keep) session->keep_store(store_path());
    for (const std::string& bvid : bvids) session->queue_video(bvid);
    session->flush_store();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    // The written bytes include what the kernel has not put on disk yet: the figure counts what the program asked.
    ::sync();
    const long long written = written_bytes() - written_before;
    std::printf("queue %-12s %zu tasks in %.3f s; %.1f MiB written; store %.1f MiB\n", keep ? "with store" : "no store",
                session->tasks().size(), wall, written / 1048576.0, store_bytes() / 1048576.0);
}

void restore(int tasks) {
    TempHome home;
    ensure_home_folders();
    {
        // Made beforehand in this process; the restore below is what a start does.
        StoreOpening opening = TaskStore::open(store_path());
        for (int i = 0; i < tasks / 2; ++i) {
            const std::string bvid = "BV" + std::to_string(1000000 + i);
            auto document = std::make_shared<const Video>(read_video(
                demo_details_answer({.bvid = bvid, .title = "视频 " + bvid, .parts = {"正片"}}, "http://127.0.0.1")));
            std::vector<DownloadTask> pair(2);
            for (int k = 0; k < 2; ++k) {
                pair[k].id = k + 1;
                pair[k].partner = 2 - k;
                pair[k].bvid = bvid;
                pair[k].title = "视频 " + bvid;
                pair[k].part = "正片";
                pair[k].cid = std::to_string(70001 + i);
                pair[k].episode = 1;
                pair[k].split = true;
                pair[k].kind = k == 0 ? TaskKind::Picture : TaskKind::Sound;
                pair[k].state = i % 10 == 0 ? TaskState::Waiting : TaskState::Merged;
                pair[k].video = document;
            }
            opening.store->add_video(pair);
        }
    }
    in_child([tasks] {
        SettingsStore settings;
        ServiceGate gate;
        const long rss_start = status_kib("VmRSS");
        const auto start = Clock::now();
        DownloadSession session(settings, gate);
        session.keep_store(store_path());
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("restore %d tasks   %.3f s (%zu back); store %.1f MiB; resident %.1f MiB at start, %.1f MiB "
                    "at idle after\n",
                    tasks, wall, session.tasks().size(), store_bytes() / 1048576.0, rss_start / 1024.0,
                    status_kib("VmRSS") / 1024.0);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const int videos = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 1000;
    const int restored = argc > 2 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 10000;
    const std::vector<std::string> bvids = numbered_bvids(1, videos);
    const ForkedService service([&bvids](FakeService& fake, const std::function<void()>& serve) {
        serve_bench_space(fake, bvids, serve);
    });
    if (service.base_url().empty()) {
        std::printf("the service did not start\n");
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    in_child([&] { queue_space(service.base_url(), bvids, false); });
    in_child([&] { queue_space(service.base_url(), bvids, true); });
    in_child([&] { restore(restored); });
    return 0;
}
