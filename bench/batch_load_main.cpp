// A whole space queued from the window and downloaded: the space's listing pages, every video's lookup and its
// small streams come from a local fake service, the rows reach the download list of the real main window
// (offscreen), the transfers run as the scheduler starts them, pairs are merged by ffmpeg, and the download list
// is kept in the store of the temporary home as the program keeps it.
//   QT_QPA_PLATFORM=offscreen /usr/bin/time -v batch_load [VIDEOS [TRANSFERS [SECONDS]]] [--no-store] [--single]
// Defaults: 1,000 videos of one part each, picture and sound apart (2,000 transfers, 1,000 merges), at most 50
// transfers at once, each stream sent over about 2 seconds. --no-store keeps nothing on disk but the files;
// --single fetches one file per video (no session, no merge).
// Figures: the wall time to the batch's end and to the last task's end, the GUI thread's longest stall while
// the space is queued (and 50 transfers run) and over the whole run, the bytes the process and its ffmpeg
// children wrote (/proc/self/io) beside the files' and the store's final sizes, and the peak memory. The service
// runs in a process of its own that is not this one's child, so /usr/bin/time's peak is the program's (and its
// ffmpeg runs').
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/controls.h"
#include "app/core.h"
#include "app/start_up.h"
#include "foundation/run_detached.h"
#include "gui/download_list_view.h"
#include "gui/main_window.h"
#include "gui/qt_desktop.h"
#include "pipeline/merge.h"
#include "pipeline/task_store.h"
#include "pipeline/test_media.h"
#include "forked_service.h"
#include "process_status.h"
#include "space_service.h"
#include "support/demo_catalogue.h"
#include "support/fake_service.h"
#include "support/read_bytes.h"
#include "support/temp_home.h"
#include "words/task_words.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Each stream server answers a handful of transfers at once (the test server has a small pool of threads).
constexpr int kTransfersPerServer = 5;

struct Options {
    int videos = 1000;
    int transfers = 50;
    int seconds = 2;
    bool store = true;
    bool split = true;
};

Options read_options(int argc, char** argv) {
    Options options;
    int position = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-store") == 0) {
            options.store = false;
        } else if (std::strcmp(argv[i], "--single") == 0) {
            options.split = false;
        } else if (const int value = std::atoi(argv[i]); value > 0) {
            int* fields[] = {&options.videos, &options.transfers, &options.seconds};
            if (position < 3) *fields[position++] = value;
        }
    }
    return options;
}

long long written_bytes() {
    std::ifstream in("/proc/self/io");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("write_bytes:")) return std::atoll(line.c_str() + 12);
    }
    return -1;
}

long long folder_bytes(const std::string& folder) {
    long long size = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error)) size += static_cast<long long>(it->file_size(error));
    }
    return size;
}

long long store_bytes() {
    long long size = 0;
    std::error_code error;
    for (const char* tail : {"", "-wal", "-shm"}) {
        const auto bytes = fs::file_size(store_path() + tail, error);
        if (!error) size += static_cast<long long>(bytes);
    }
    return size;
}

// The streams of every video, spread over servers of their own and sent slowly, in pieces; the stream lists
// name the server of each cid. Called in the service's process, before it serves.
void serve_streams(FakeService& site, std::vector<std::unique_ptr<FakeService>>& servers, int videos, int transfers,
                   int seconds) {
    const TestMedia& made = test_media();
    DemoMedia media{read_bytes(made.picture), read_bytes(made.sound), {}};
    const std::string single = fs::path(made.picture).parent_path().string() + "/single.mp4";
    if (!merge_files(made.picture, made.sound, single, "ffmpeg")) media.single = read_bytes(single);
    std::error_code error;
    fs::remove_all(fs::path(made.picture).parent_path(), error);

    for (int i = 0; i < (transfers + kTransfersPerServer - 1) / kTransfersPerServer; ++i) {
        servers.push_back(std::make_unique<FakeService>());
    }
    constexpr int kPieces = 10;
    for (int i = 0; i < videos; ++i) {
        const std::string cid = std::to_string(70001 + i);
        FakeService& server = *servers[static_cast<std::size_t>(i) % servers.size()];
        for (const auto& [name, body, type] : demo_stream_files(media)) {
            server.answer("GET", "/streams/" + cid + name,
                          {.body = body, .content_type = type, .headers = {{"ETag", "\"" + cid + name + "\""}},
                           .chunk_size = std::max<std::size_t>(1, body.size() / kPieces),
                           .pause = std::chrono::milliseconds(seconds * 1000 / kPieces)});
        }
        site.answer("GET", "/" + cid + ".xml",
                    {.body = raw_deflate(demo_comment_document(70001 + i)), .content_type = "text/xml"});
    }
    std::vector<std::string> bases;
    for (const auto& server : servers) bases.push_back(server->base_url());
    const std::string dash = service_data_file("playurl_dash.json");
    const std::string one_file = service_data_file("playurl_single.json");
    site.handle("GET", "/x/player/playurl", [dash, one_file, bases](const RecordedRequest& request) {
        const std::string cid = query_value(request.target, "cid");
        FakeService::Answer answer{.body = R"({"code":-400,"message":"请求错误","ttl":1})",
                                   .content_type = "application/json; charset=utf-8"};
        const long long index = std::atoll(cid.c_str()) - 70001;
        if (index < 0) return answer;
        const std::string& base = bases[static_cast<std::size_t>(index) % bases.size()];
        const auto fill = [&](std::string text) {
            for (const auto& [key, value] : {std::pair{"{{base}}", base}, std::pair{"{{cid}}", cid}}) {
                for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
                    text.replace(at, std::strlen(key), value);
            }
            return text;
        };
        if (query_value(request.target, "fnval") == "16")
            answer.body = fill(dash);
        else if (query_value(request.target, "platform") == "html5")
            answer.body = fill(one_file);
        return answer;
    });
    VideoFixture(site).serve_pictures();
}

// The gaps between the ticks of a 1 ms timer on the GUI thread: its stalls, each with the thread's time on a CPU
// and its time waiting for one (on a loaded machine other programs take the CPUs), the rest blocked or asleep.
struct Gap {
    double wall = 0;
    ThreadTimes times;
    double own() const { return wall - times.waiting; }  // the stall but for the wait for a CPU
};
struct Stalls {
    std::vector<Gap> gaps;
    Gap longest() const {
        const auto it = std::max_element(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) { return a.wall < b.wall; });
        return it == gaps.end() ? Gap{} : *it;
    }
    double longest_own() const {
        double most = 0;
        for (const Gap& gap : gaps) most = std::max(most, gap.own());
        return most;
    }
    long over(double ms) const {
        return static_cast<long>(std::count_if(gaps.begin(), gaps.end(), [ms](const Gap& g) { return g.wall > ms; }));
    }
    double percentile(int p) const {
        if (gaps.empty()) return 0;
        std::vector<double> sorted;
        for (const Gap& gap : gaps) sorted.push_back(gap.wall);
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() * static_cast<std::size_t>(p) / 100];
    }
    void print(const char* name) const {
        const Gap most = longest();
        std::printf("GUI stall, %-9slongest %.1f ms (%.1f on a CPU, %.1f waiting for one, %.1f blocked or asleep), "
                    "99th percentile %.1f ms, %ld gaps over 16 ms, %ld over 50 ms; longest but for the waits for a "
                    "CPU %.1f ms\n",
                    name, most.wall, most.times.running, most.times.waiting,
                    std::max(0.0, most.wall - most.times.running - most.times.waiting), percentile(99), over(16), over(50),
                    longest_own());
    }
};

}  // namespace

int main(int argc, char** argv) {
    const Options options = read_options(argc, argv);

    // The service's process starts before any thread of this one does: every video with its page, details
    // answer, stream lists, streams, comments and pictures, the space listing them newest first.
    const std::vector<std::string> bvids = numbered_bvids(1, options.videos);
    const ForkedService service([&](FakeService& fake, const std::function<void()>& serve) {
        serve_bench_space(fake, bvids, [&] {
            std::vector<std::unique_ptr<FakeService>> servers;
            serve_streams(fake, servers, options.videos, options.transfers, options.seconds);
            serve();
        });
    });
    const std::string& base = service.base_url();
    if (base.empty()) {
        std::printf("the service did not start\n");
        return 1;
    }

    TempHome home;
    QApplication app(argc, argv);
    QApplication::setApplicationName("Velmora");
    auto core = std::make_unique<Core>();
    prepare_program_state(*core);
    MainWindow window(*core);
    QtDesktop desktop(&window, core->menus);
    core->desktop.install(&desktop);
    window.show();
    // As the program does: the list is kept in the store of the home folder.
    if (options.store) {
        if (const std::string notice = core->session.keep_store(store_path()); !notice.empty()) {
            std::printf("%s\n", notice.c_str());
            return 1;
        }
    }
    core->settings.update([&](Settings& s) {
        s.hosts = ServiceHosts{base, base, base, base, base};
        s.hosts.form = ApiForm::Original;  // the listing fixture speaks the original, unsigned form
        s.hosts.requests_per_second = 0;   // full speed: what is measured is the program, not the pacing
        if (options.split) s.cookies = "SESSDATA=bench";  // a session: picture and sound apart, two rows a video
        s.split_streams = options.split;
        s.max_threads = options.transfers;
    });
    core->form.set_text(control::编辑框_解析下载, base + "/" + std::to_string(kBenchSpace));
    QApplication::processEvents();
    window.binder().flush();
    QApplication::processEvents();
    const auto* list = window.findChild<DownloadListView*>(download_list);
    auto* button = window.findChild<QPushButton*>(control::按钮_解析下载);
    if (!list || !button) return 1;
    const int rows_expected = (options.split ? 2 : 1) * options.videos;

    // The window's own clock starts one worker a second: 2,000 small transfers would take over half an hour.
    // A 20 ms clock has the transfers at their limit while the space is still being queued.
    core->session.start_scheduler(std::chrono::milliseconds(20));

    Stalls queueing;  // from the click to the batch's end
    Stalls whole;     // from the click to the last task's end
    queueing.gaps.reserve(100000);
    whole.gaps.reserve(1000000);
    auto last_tick = Clock::now();
    ThreadTimes last_times;
    std::atomic<bool> batch_ended{false};
    std::atomic<int> running_while_queueing{0};
    std::atomic<int> running_peak{0};
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        const ThreadTimes times = thread_times();
        const Gap gap{std::chrono::duration<double, std::milli>(now - last_tick).count(),
                      {times.running - last_times.running, times.waiting - last_times.waiting}};
        whole.gaps.push_back(gap);
        if (!batch_ended) queueing.gaps.push_back(gap);
        last_tick = now;
        last_times = times;
    });

    const long long written_before = written_bytes();
    const auto start = Clock::now();
    // The session is watched from a thread of its own: its lock is not taken on the GUI thread more than the
    // window takes it. The GUI thread only looks at its list.
    std::atomic<bool> watching{true};
    std::atomic<bool> session_ended{false};
    std::atomic<long long> queued_ns{0};
    const auto watch_session = [&] {
        while (watching) {
            const int running = core->session.counts().running;
            running_peak = std::max(running_peak.load(), running);
            if (queued_ns == 0) running_while_queueing = std::max(running_while_queueing.load(), running);
            if (queued_ns == 0 && core->busy[kBusyBatch] == 0) {
                queued_ns = (Clock::now() - start).count();
                batch_ended = true;
            }
            session_ended = queued_ns != 0 && core->session.idle() && detached_running() == 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    Clock::time_point shown_at{};
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const bool shown = list->list_model()->rowCount() >= rows_expected && !window.binder().pending();
        if (shown && shown_at == Clock::time_point{}) shown_at = Clock::now();
        if ((session_ended && shown) || Clock::now() - start > std::chrono::minutes(30)) QCoreApplication::exit(0);
    });
    last_tick = Clock::now();
    last_times = thread_times();
    ticker.start();
    watch.start();
    button->click();  // the real button, as the user clicks it; the batch is under way when it returns
    std::thread watcher(watch_session);
    app.exec();
    const auto end = Clock::now();
    ticker.stop();
    watch.stop();
    watching = false;
    watcher.join();
    const Clock::time_point queued_at = queued_ns == 0 ? end : start + Clock::duration(queued_ns.load());
    core->session.stop_scheduler();
    core->session.flush_store();
    const long long written = written_bytes() - written_before;

    int complete = 0;
    int unfinished = 0;  // the first few are named
    long long fetched = 0;
    const std::vector<DownloadTask> tasks = core->session.tasks();
    for (const DownloadTask& task : tasks) {
        fetched += task.done;
        if (is_complete(task.state)) {
            ++complete;
        } else if (++unfinished <= 10) {
            std::printf("unfinished          %s part %d %s: %s\n", task.bvid.c_str(), task.episode,
                        state_name(task.state), task_reason(task).c_str());
        }
    }
    const long long files = folder_bytes(home.path() + "/下载");
    const long long store = options.store ? store_bytes() : 0;
    const auto seconds_since = [&](Clock::time_point at) {
        return std::chrono::duration<double>((at == Clock::time_point{} ? end : at) - start).count();
    };

    std::printf("videos              %d (%d listing pages), %s, store %s\n", options.videos, options.videos / 30 + 1,
                options.split ? "picture and sound apart" : "one file each", options.store ? "kept" : "off");
    std::printf("tasks               %zu (%d expected), %d complete; %d rows shown\n", tasks.size(), rows_expected,
                complete, list->list_model()->rowCount());
    std::printf("transfers           at most %d at once (%d running before the batch's end)\n", running_peak.load(),
                running_while_queueing.load());
    std::printf("wall                %.2f s to the batch's end, %.2f s to the last row shown, %.2f s to the end\n",
                seconds_since(queued_at), seconds_since(shown_at), seconds_since(end));
    queueing.print("queueing");
    whole.print("whole");
    // Pairs are written twice (the streams, then the merged file, the streams removed); one file is renamed.
    const long long beyond = written - files - (options.split ? fetched : 0);
    std::printf("written             %.1f MiB by this process and its ffmpeg runs: %.1f MiB fetched, files %.1f MiB "
                "at the end;\n                    %.1f MiB beyond the files and the merged streams, %.1f× the "
                "store's final %.2f MiB\n",
                written / 1048576.0, fetched / 1048576.0, files / 1048576.0, beyond / 1048576.0,
                store > 0 ? static_cast<double>(beyond) / static_cast<double>(store) : 0.0, store / 1048576.0);
    std::printf("memory              peak %.1f MiB (VmHWM of this process)\n", status_kib("VmHWM") / 1024.0);

    core->desktop.install(nullptr);
    return complete == rows_expected && static_cast<int>(tasks.size()) == rows_expected ? 0 : 1;
}
