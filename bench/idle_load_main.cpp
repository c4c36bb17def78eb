// The window on a large home at rest: a download list of TASKS finished tasks (default 10,000) is restored at
// start as the program does, then the window's clock runs on with nothing changing. The GUI thread's CPU time is
// sampled every 100 ms: the time until its last busy sample, and what the GUI thread and the whole process use
// in the seconds after the first, when nothing changes.
//   QT_QPA_PLATFORM=offscreen idle_load [TASKS [SECONDS]]
// Defaults: 10,000 tasks, 8 seconds.
#include <QApplication>
#include <QTimer>

#include <time.h>  // clock_gettime

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/core.h"
#include "app/start_up.h"
#include "foundation/home_folder.h"
#include "gui/main_window.h"
#include "gui/qt_desktop.h"
#include "pipeline/task_store.h"
#include "process_status.h"
#include "library/video.h"
#include "support/demo_catalogue.h"
#include "support/temp_home.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

double cpu_seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int argument(int argc, char** argv, int index, int fallback) {
    if (argc <= index) return fallback;
    const int value = std::atoi(argv[index]);
    return value > 0 ? value : fallback;
}

// A store of finished picture and sound pairs, as a long-used home holds them.
void write_store(int tasks) {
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
            pair[k].state = TaskState::Merged;
            pair[k].video = document;
        }
        opening.store->add_video(pair);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int tasks = argument(argc, argv, 1, 10000);
    const int seconds = argument(argc, argv, 2, 8);

    TempHome home;
    ensure_home_folders();
    write_store(tasks);

    // The start-up sequence of the program itself, timed from the application's creation.
    const auto start = Clock::now();
    const double gui_start = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    const double process_start = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Velmora");
    auto core = std::make_unique<Core>();
    prepare_program_state(*core);
    MainWindow window(*core);
    QtDesktop desktop(&window, core->menus);
    core->desktop.install(&desktop);
    window.show();
    if (const std::string notice = core->session.keep_store(store_path()); !notice.empty()) {
        std::printf("%s\n", notice.c_str());
        return 1;
    }
    core->session.start_scheduler();
    core->subscriptions.show_rows();
    const double started = std::chrono::duration<double>(Clock::now() - start).count();
    const double started_cpu = cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - gui_start;

    // Each sample: the GUI thread's CPU since the one before. The sampling itself is a few microseconds.
    struct Sample {
        double at;       // seconds since start
        double gui;      // GUI thread CPU in the sample, seconds
        double process;  // whole process CPU at its end, seconds since start
    };
    std::vector<Sample> samples;
    double gui_before = gui_start;
    QTimer sampler;
    sampler.setInterval(100);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const double at = std::chrono::duration<double>(Clock::now() - start).count();
        const double gui = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
        samples.push_back({at, gui - gui_before, cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process_start});
        gui_before = gui;
        if (at >= seconds) QCoreApplication::exit(0);
    });
    sampler.start();
    app.exec();
    sampler.stop();
    core->session.stop_scheduler();

    // Busy: a sample with more than a millisecond of GUI work in its 100 ms.
    constexpr double busy = 0.001;
    double busy_until = 0;
    int busy_later = 0;
    double gui_later = 0;
    double gui_idle = 0;  // from the second second on
    double process_at_two = 0;
    double process_at_one = 0;
    for (const Sample& sample : samples) {
        if (sample.gui > busy) busy_until = sample.at;
        if (sample.at <= 1.0) process_at_one = sample.process;
        if (sample.at <= 2.0) process_at_two = sample.process;
        if (sample.at > 2.0) gui_idle += sample.gui;
        if (sample.at > 1.0) {
            gui_later += sample.gui;
            busy_later += sample.gui > busy ? 1 : 0;
        }
    }
    const double later = samples.empty() ? 0 : samples.back().at - 1.0;
    const double process_later = samples.empty() ? 0 : samples.back().process - process_at_one;
    std::printf("tasks               %zu restored\n", core->session.tasks().size());
    std::printf("start-up sequence   %.2f s, GUI thread %.2f s CPU (store restored, window shown)\n", started,
                started_cpu);
    std::printf("busy until          %.2f s (last sample with > 1 ms of GUI work in 100 ms)\n", busy_until);
    std::printf("after the first s   %.1f s: GUI thread %.1f ms, process %.1f ms, %d busy samples\n", later,
                gui_later * 1000, process_later * 1000, busy_later);
    std::printf("after 2 s           %.1f s: GUI thread %.1f ms, process %.1f ms\n", samples.empty() ? 0 : samples.back().at - 2.0,
                gui_idle * 1000, (samples.empty() ? 0 : samples.back().process - process_at_two) * 1000);
    std::printf("resident            %.1f MiB\n", status_kib("VmRSS") / 1024.0);
    core->desktop.install(nullptr);
    return 0;
}
