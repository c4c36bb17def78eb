// The window under load: many downloads from a throttled local server report into the download list while the
// real main window runs, and the GUI thread's CPU time is measured against the wall time.
//   QT_QPA_PLATFORM=offscreen gui_load [TRANSFERS [SECONDS [MEBIBYTES]]]
// Defaults: 50 transfers of 4 MiB, each throttled to last about 15 seconds.
#include <QApplication>
#include <QTimer>

#include <time.h>    // clock_gettime
#include <unistd.h>  // sysconf

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/start_up.h"
#include "foundation/run_detached.h"
#include "foundation/window_state.h"
#include "gui/main_window.h"
#include "gui/qt_desktop.h"
#include "net/file_transfer.h"
#include "pipeline/download_list.h"
#include "pipeline/progress.h"
#include "support/fake_service.h"
#include "support/temp_home.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The calling thread's user and system time in seconds, as the kernel accounts them (clock ticks).
std::pair<double, double> thread_user_system_seconds() {
    std::ifstream in("/proc/thread-self/stat");
    std::string line;
    std::getline(in, line);
    // The fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return {0.0, 0.0};
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    double user = 0;
    double system = 0;
    for (int number = 3; fields >> field; ++number) {
        if (number == 14) user = std::atof(field.c_str());
        if (number == 15) {
            system = std::atof(field.c_str());
            break;
        }
    }
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return {user / ticks, system / ticks};
}

int argument(int argc, char** argv, int index, int fallback) {
    if (argc <= index) return fallback;
    const int value = std::atoi(argv[index]);
    return value > 0 ? value : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const int transfers = argument(argc, argv, 1, 50);
    const int seconds = argument(argc, argv, 2, 15);
    const int mebibytes = argument(argc, argv, 3, 4);

    // Settings, folders and downloads go to a home folder of our own, removed at the end.
    TempHome home;
    QApplication app(argc, argv);
    QApplication::setApplicationName("Velmora");

    // The start-up sequence of the program itself.
    prepare_program_state();
    MainWindow window(form());
    QtDesktop desktop(&window);
    install_desktop(&desktop);
    window.show();

    // The test server answers from a small fixed pool of threads, so the transfers are spread over several
    // instances to have every one of them running at the same time.
    constexpr int transfers_per_service = 5;
    const std::size_t chunk = 16 * 1024;
    const std::string body(static_cast<std::size_t>(mebibytes) * 1024 * 1024, 'v');
    const auto pieces = static_cast<long long>((body.size() + chunk - 1) / chunk);
    const auto pause = std::chrono::milliseconds(std::max<long long>(1, seconds * 1000LL / pieces));
    std::vector<std::unique_ptr<FakeService>> services;
    for (int i = 0; i < (transfers + transfers_per_service - 1) / transfers_per_service; ++i) {
        services.push_back(std::make_unique<FakeService>());
        services.back()->answer("GET", "/file.bin",
                                {.body = body, .content_type = "application/octet-stream", .chunk_size = chunk,
                                 .pause = pause});
    }

    const std::string folder = home.path() + "/下载";
    std::filesystem::create_directories(folder);
    {
        std::lock_guard lock(list_lock());
        form().delete_all_rows(kDownloadList);
        for (int i = 0; i < transfers; ++i) form().add_row(kDownloadList);
    }
    QApplication::processEvents();
    window.binder().flush();
    QApplication::processEvents();

    std::atomic<long long> list_changes{0};
    std::atomic<long long> all_changes{0};
    const int observer = form().observe([&](const std::string& control, Change) {
        all_changes.fetch_add(1, std::memory_order_relaxed);
        if (control == kDownloadList) list_changes.fetch_add(1, std::memory_order_relaxed);
    });
    window.binder().reset_counters();

    // Every run measures the GUI thread from here on: the transfers' starts, their reports and the last refresh.
    const auto wall_start = Clock::now();
    const double cpu_start = thread_cpu_seconds();
    const auto [user_start, system_start] = thread_user_system_seconds();
    // One start every 20 ms, from the event loop: the test server drops some of many connections that arrive in
    // the same instant, and the whole second of starts is short beside the transfers' own length.
    int started = 0;
    int next_row = 0;
    QTimer starter;
    starter.setInterval(20);
    QObject::connect(&starter, &QTimer::timeout, [&] {
        if (next_row >= transfers) {
            starter.stop();
            return;
        }
        const int row = next_row++;
        const std::string url = services[row / transfers_per_service]->base_url() + "/file.bin";
        const std::string path = folder + "/" + std::to_string(row) + ".bin";
        started += start_transfer(url, path, on_transfer_progress, row, "") == 1 ? 1 : 0;
    });
    starter.start();

    // The watch itself stays cheap: it is measured with everything else on the GUI thread.
    int peak_running = 0;
    QTimer watch;
    watch.setInterval(100);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        peak_running = std::max(peak_running, running_transfers().load());
        const bool timed_out = Clock::now() - wall_start > std::chrono::seconds(seconds * 10 + 60);
        const bool all_ended = next_row >= transfers && detached_running() == 0 && !window.binder().pending();
        if (all_ended || timed_out) QCoreApplication::exit(0);
    });
    watch.start();
    app.exec();
    watch.stop();
    const double cpu = thread_cpu_seconds() - cpu_start;
    const auto [user_end, system_end] = thread_user_system_seconds();
    const double wall = std::chrono::duration<double>(Clock::now() - wall_start).count();
    form().unobserve(observer);

    int done = 0;
    int ended = 0;
    for (int row = 0; row < transfers; ++row) {
        const std::string state = form().cell(kDownloadList, row, kStateColumn);
        done += state == kStateDone ? 1 : 0;
        ended += !state.empty() && state != "开始下载" && state != "正在下载" ? 1 : 0;
        if (state != kStateDone) {
            const std::string path = folder + "/" + std::to_string(row) + ".bin";
            std::error_code error;
            const auto size = std::filesystem::file_size(path, error);
            std::printf("row %d ended \"%s\", file %s; its server saw %zu requests\n", row, state.c_str(),
                        error ? "missing" : std::to_string(size).c_str(),
                        services[row / transfers_per_service]->request_count());
        }
    }

    std::printf("transfers           %d started, %d ended, %d 完成, at most %d running at once\n", started, ended,
                done, peak_running);
    std::printf("wall                %.2f s\n", wall);
    std::printf("GUI thread CPU      %.3f s\n", cpu);
    std::printf("GUI CPU of one core %.2f %%\n", wall > 0 ? 100.0 * cpu / wall : 0.0);
    std::printf("  of which          %.2f s user, %.2f s system\n", user_end - user_start, system_end - system_start);
    std::printf("form changes        %lld (download list %lld)\n", all_changes.load(), list_changes.load());
    std::printf("refreshes           %d (download list %d) in %d frames, %d off the GUI thread\n",
                window.binder().refreshes(), window.binder().refreshes_of(kDownloadList), window.binder().frames(),
                window.binder().refreshes_off_thread());

    install_desktop(nullptr);
    services.clear();
    return started == transfers && done == transfers ? 0 : 1;
}
