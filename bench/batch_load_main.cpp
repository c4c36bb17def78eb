// A whole space queued from the window: the space's listing pages and every video's lookup come from a local
// fake service at full speed, the rows reach the download list of the real main window (offscreen), and the
// GUI thread's longest stall, the wall time and the peak memory are measured.
//   QT_QPA_PLATFORM=offscreen batch_load [VIDEOS]
// Default: 1,000 videos of one part each, picture and sound apart: 34 listing pages, 1,000 lookups, 2,000 rows.
// The service runs in a child process, so the memory figures are the program's own.
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/core.h"
#include "app/start_up.h"
#include "foundation/run_detached.h"
#include "gui/download_list_view.h"
#include "gui/main_window.h"
#include "gui/qt_desktop.h"
#include "pipeline/task_store.h"
#include "forked_service.h"
#include "process_status.h"
#include "space_service.h"
#include "support/fake_service.h"
#include "support/temp_home.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
    const int videos = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 1000;

    // The child starts before any thread of this process does: every video with its page and details answer,
    // the space listing them newest first.
    const std::vector<std::string> bvids = numbered_bvids(1, videos);
    const ForkedService service([&bvids](FakeService& fake, const std::function<void()>& serve) {
        serve_bench_space(fake, bvids, serve);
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
    core->session.keep_store(store_path());  // as the program does: the list is kept on disk
    MainWindow window(*core);
    QtDesktop desktop(&window, core->menus);
    core->desktop.install(&desktop);
    window.show();
    core->settings.update([&](Settings& s) {
        s.hosts = ServiceHosts{base, base, base, base, base};
        s.hosts.form = ApiForm::Original;  // the listing fixture speaks the original, unsigned form
        s.hosts.requests_per_second = 0;   // full speed: what is measured is the program, not the pacing
        s.cookies = "SESSDATA=bench";  // a session: picture and sound apart, two rows per video
        s.split_streams = true;
    });
    core->form.set_text(control::编辑框_解析下载, base + "/" + std::to_string(kBenchSpace));
    QApplication::processEvents();
    window.binder().flush();
    QApplication::processEvents();
    const long rss_before = status_kib("VmRSS");
    const auto* list = window.findChild<DownloadListView*>(download_list);
    auto* button = window.findChild<QPushButton*>(control::按钮_解析下载);
    if (!list || !button) return 1;
    const int rows_expected = 2 * videos;

    // The GUI thread's stalls: the gaps between the ticks of a 1 ms timer, less the period itself.
    std::vector<double> gaps;
    gaps.reserve(200000);
    auto last_tick = Clock::now();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        gaps.push_back(std::chrono::duration<double, std::milli>(now - last_tick).count());
        last_tick = now;
    });

    const auto start = Clock::now();
    Clock::time_point queued_at{};
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const bool batch_ended = core->busy[kBusyBatch] == 0 && detached_running() == 0;
        if (batch_ended && queued_at == Clock::time_point{}) queued_at = Clock::now();
        const bool shown = list->list_model()->rowCount() >= rows_expected && !window.binder().pending();
        if ((batch_ended && shown) || Clock::now() - start > std::chrono::minutes(10)) QCoreApplication::exit(0);
    });
    last_tick = Clock::now();
    ticker.start();
    watch.start();
    button->click();  // the real button, as the user clicks it
    app.exec();
    const auto end = Clock::now();
    ticker.stop();
    watch.stop();

    std::sort(gaps.begin(), gaps.end());
    const auto over = [&](double ms) { return std::count_if(gaps.begin(), gaps.end(), [ms](double g) { return g > ms; }); };
    const double p99 = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];
    const double longest = gaps.empty() ? 0 : gaps.back();
    const long peak = status_kib("VmHWM");
    const long rss_after = status_kib("VmRSS");
    const int rows = list->list_model()->rowCount();

    std::printf("videos              %d (%d listing pages)\n", videos, videos / 30 + 1);
    std::printf("rows shown          %d of %d; tasks %zu\n", rows, rows_expected, core->session.tasks().size());
    std::printf("wall                %.2f s to the last row shown (%.2f s to the batch's end)\n",
                std::chrono::duration<double>(end - start).count(),
                std::chrono::duration<double>((queued_at == Clock::time_point{} ? end : queued_at) - start).count());
    std::printf("GUI thread stall    longest %.1f ms, 99th percentile %.1f ms, %ld gaps over 16 ms, %ld over 50 ms\n",
                longest, p99, static_cast<long>(over(16)), static_cast<long>(over(50)));
    std::printf("memory              peak %.1f MiB; resident %.1f MiB before the click, %.1f MiB after "
                "(%.1f KiB per row)\n",
                peak / 1024.0, rss_before / 1024.0, rss_after / 1024.0,
                rows > 0 ? static_cast<double>(rss_after - rss_before) / rows : 0.0);

    core->desktop.install(nullptr);
    return rows == rows_expected ? 0 : 1;
}
