// The window under load: a video of many parts is queued in the download session and its parts are fetched at
// once from throttled local servers; their reports reach the download list of the real main window, and the GUI
// thread's CPU time is measured against the wall time. The download list is kept in the store of the temporary
// home, as the program keeps it.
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

#include "app/controls.h"
#include "app/core.h"
#include "app/start_up.h"
#include "foundation/run_detached.h"
#include "gui/main_window.h"
#include "gui/qt_desktop.h"
#include "pipeline/task_store.h"
#include "support/demo_catalogue.h"
#include "support/fake_service.h"
#include "support/temp_home.h"
#include "support/video_fixture.h"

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

    // The video: one part per transfer, each fetched as one file.
    DemoVideo video;
    video.parts.clear();
    for (int i = 1; i <= transfers; ++i) video.parts.push_back("第" + std::to_string(i) + "集");
    auto site = std::make_unique<FakeService>();
    VideoFixture fixture(*site);
    serve_demo_video(fixture, *site, video, {.picture = "p", .sound = "s", .single = "x"});

    // The test server answers from a small fixed pool of threads, so the parts' files are spread over several
    // instances to have every one of them running at the same time.
    constexpr int transfers_per_service = 5;
    const std::size_t chunk = 16 * 1024;
    const std::string body(static_cast<std::size_t>(mebibytes) * 1024 * 1024, 'v');
    const auto pieces = static_cast<long long>((body.size() + chunk - 1) / chunk);
    const auto pause = std::chrono::milliseconds(std::max<long long>(1, seconds * 1000LL / pieces));
    std::vector<std::unique_ptr<FakeService>> services;
    for (int i = 0; i < (transfers + transfers_per_service - 1) / transfers_per_service; ++i) {
        services.push_back(std::make_unique<FakeService>());
    }
    std::vector<std::string> part_files;
    for (int i = 0; i < transfers; ++i) {
        const std::string path = "/streams/" + std::to_string(video.first_cid + i) + "-single.mp4";
        FakeService& service = *services[static_cast<std::size_t>(i / transfers_per_service)];
        service.answer("GET", path,
                       {.body = body, .content_type = "video/mp4", .chunk_size = chunk, .pause = pause});
        part_files.push_back(service.base_url() + path);
    }
    const long long first_cid = video.first_cid;
    const std::string size = std::to_string(body.size());
    site->handle("GET", "/x/player/playurl", [&part_files, first_cid, size](const RecordedRequest& request) {
        const long long index = std::atoll(query_value(request.target, "cid").c_str()) - first_cid;
        if (index < 0 || index >= static_cast<long long>(part_files.size())) {
            return FakeService::Answer{.body = R"({"code":-400,"message":"请求错误","ttl":1})",
                                       .content_type = "application/json"};
        }
        return FakeService::Answer{
            .body = R"({"code":0,"message":"0","ttl":1,"data":{"quality":64,"format":"mp4","durl":[{"order":1,)"
                    R"("length":1000,"size":)" + size + R"(,"url":")" + part_files[static_cast<std::size_t>(index)] +
                    R"("}]}})",
            .content_type = "application/json"};
    });
    core->settings.update([&](Settings& s) {
        s.hosts = fixture.hosts();
        s.max_threads = transfers;
    });

    if (!core->session.queue_video(video.bvid, false)) {
        std::printf("the video could not be queued\n");
        return 1;
    }
    QApplication::processEvents();
    window.binder().flush();
    QApplication::processEvents();

    std::atomic<long long> list_changes{0};
    std::atomic<long long> all_changes{0};
    const int observer = core->form.observe([&](const std::string& control, Change) {
        all_changes.fetch_add(1, std::memory_order_relaxed);
        if (control == download_list) list_changes.fetch_add(1, std::memory_order_relaxed);
    });
    window.binder().reset_counters();

    // Every run measures the GUI thread from here on: the workers' starts, their reports and the last refresh.
    const auto wall_start = Clock::now();
    const double cpu_start = thread_cpu_seconds();
    const auto [user_start, system_start] = thread_user_system_seconds();
    // The session's own clock starts one worker every 20 ms: the test server drops some of many connections that
    // arrive in the same instant, and the whole second of starts is short beside the transfers' own length.
    core->session.start_scheduler(std::chrono::milliseconds(20));

    // The watch itself stays cheap: it is measured with everything else on the GUI thread.
    int peak_running = 0;
    QTimer watch;
    watch.setInterval(100);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        peak_running = std::max(peak_running, core->session.counts().running);
        const bool timed_out = Clock::now() - wall_start > std::chrono::seconds(seconds * 10 + 60);
        const bool all_ended = core->session.idle() && detached_running() == 0 && !window.binder().pending();
        if (all_ended || timed_out) QCoreApplication::exit(0);
    });
    watch.start();
    app.exec();
    watch.stop();
    const double cpu = thread_cpu_seconds() - cpu_start;
    const auto [user_end, system_end] = thread_user_system_seconds();
    const double wall = std::chrono::duration<double>(Clock::now() - wall_start).count();
    core->session.stop_scheduler();
    core->form.unobserve(observer);

    int done = 0;
    int ended = 0;
    int started = 0;
    const std::vector<DownloadTask> tasks = core->session.tasks();
    for (std::size_t row = 0; row < tasks.size(); ++row) {
        const DownloadTask& task = tasks[row];
        done += task.state == TaskState::Done ? 1 : 0;
        ended += is_final(task.state) ? 1 : 0;
        started += task.state != TaskState::Waiting && task.state != TaskState::StartFailed ? 1 : 0;
        const std::string shown = core->form.cell(download_list, static_cast<int>(row), kStateColumn);
        if (task.state != TaskState::Done || shown != "完成") {
            std::error_code error;
            const auto file_size = std::filesystem::file_size(task.media_path, error);
            std::printf("row %zu ended \"%s\", file %s; its server saw %zu requests\n", row, shown.c_str(),
                        error ? "missing" : std::to_string(file_size).c_str(),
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
                window.binder().refreshes(), window.binder().refreshes_of(download_list), window.binder().frames(),
                window.binder().refreshes_off_thread());

    core->session.flush_store();
    long long store_bytes = 0;
    for (const char* tail : {"", "-wal"}) {
        std::error_code error;
        const auto bytes = std::filesystem::file_size(store_path() + tail, error);
        if (!error) store_bytes += static_cast<long long>(bytes);
    }
    std::printf("store               %.1f KiB at the end (with its write-ahead log)\n", store_bytes / 1024.0);

    core->desktop.install(nullptr);
    // The servers go first, so that a transfer still running ends before the session that waits for it.
    services.clear();
    site.reset();
    const bool all_done = static_cast<int>(tasks.size()) == transfers && done == transfers;
    return all_done ? 0 : 1;
}
