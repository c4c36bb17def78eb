// The library page under a large library: 5,000 video folders (NFO and a 1280x720 fanart.jpg each, every cover
// a picture of its own) loaded into the card grid of the real main window (offscreen), then scrolled page by
// page from the first card to the last. The library is written by a child process, and every file's pages are
// dropped from the page cache once on disk, so the program reads a cold library as after a restart, and this
// process's memory figures are the program's alone. Measured: the time from the click to the filled grid (every
// card in the view, the first screen's covers decoded), the GUI thread's longest stall while scrolling, peak
// and resident memory, and how many cards hold a picture at the end.
//   QT_QPA_PLATFORM=offscreen library_load [VIDEOS]
#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "gui/card_view.h"
#include "gui/main_window.h"
#include "gui/qt_desktop.h"
#include "process_status.h"
#include "support/read_bytes.h"
#include "support/temp_home.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A picture with some detail, so that a cover's JPEG is of a usual size and its decoding of a usual cost.
QImage base_picture(int seed) {
    QImage picture(1280, 720, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QColor((seed * 37) % 256, (seed * 91) % 256, (seed * 53) % 256));
    for (int i = 0; i < 60; ++i) {
        painter.setPen(QColor((i * 41 + seed) % 256, (i * 17) % 256, (i * 29 + seed) % 256));
        painter.drawLine(0, i * 12, 1280, 720 - i * 12);
        painter.drawText(20 + (i % 10) * 120, 30 + (i / 10) * 110, QString("Velmora %1").arg(i + seed));
    }
    return picture;
}

// Video n's cover: one of the base pictures with a panel of its own, so that no two covers are the same file.
std::string cover_jpeg(const std::vector<QImage>& bases, int n) {
    QImage picture = bases[static_cast<std::size_t>(n) % bases.size()];
    QPainter painter(&picture);
    painter.fillRect(40 + n % 7 * 150, 500, 360, 160, QColor((n * 13) % 256, (n * 7) % 256, (n * 3) % 256));
    painter.setPen(Qt::white);
    painter.drawText(60 + n % 7 * 150, 590, QString("视频 %1").arg(n));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 85);
    return bytes.toStdString();
}

// Writes the file, waits until it is on disk and drops its pages from the page cache (which needs no privilege,
// unlike dropping the whole cache, and leaves other programs' files alone).
void write_cold(const std::string& path, const std::string& bytes) {
    write_bytes(path, bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The library written by a child process, so that none of its making stays in this process.
bool write_library(const std::string& library, int videos, int argc, char** argv) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        QGuiApplication app(argc, argv);  // painting text needs fonts
        const std::vector<QImage> bases{base_picture(1), base_picture(2), base_picture(3), base_picture(4)};
        for (int i = 0; i < videos; ++i) {
            const std::string folder =
                library + "分类" + std::to_string(i % 10) + "/视频" + std::to_string(i) + "/";
            write_cold(folder + "tvshow.nfo",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n<movie>\r\n"
                       "  <plot>第" +
                           std::to_string(i) + "个视频的简介</plot>\r\n  <title>视频 " + std::to_string(i) +
                           "</title>\r\n  <id>BV1" + std::to_string(i) + "</id>\r\n</movie>\r\n");
            write_cold(folder + "fanart.jpg", cover_jpeg(bases, i));
        }
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int cards_with_pictures(const Core& core, int count) {
    int with = 0;
    for (int i = 0; i < count; ++i) with += core.form.card(library_cards, i).picture.empty() ? 0 : 1;
    return with;
}

}  // namespace

int main(int argc, char** argv) {
    const int videos = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 5000;
    TempHome home;
    const std::string library = home.path() + "/下载/";
    if (!write_library(library, videos, argc, argv)) return 1;
    QApplication app(argc, argv);
    QApplication::setApplicationName("Velmora");

    auto core = std::make_unique<Core>();
    prepare_program_state(*core);
    MainWindow window(*core);
    QtDesktop desktop(&window, core->menus);
    core->desktop.install(&desktop);
    window.show();
    core->form.set_tab_page(main_tabs, 2);
    core->form.set_text(control::编辑框_文件管理, library);
    QApplication::processEvents();
    window.binder().flush();
    QApplication::processEvents();
    auto* grid = window.findChild<CardView*>(library_cards);
    auto* button = window.findChild<QPushButton*>(control::按钮_文件管理);
    if (!grid || !button) return 1;
    const long rss_before = status_kib("VmRSS");

    std::vector<double> gaps;
    gaps.reserve(400000);
    bool scrolling = false;
    auto last_tick = Clock::now();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        if (scrolling) gaps.push_back(std::chrono::duration<double, std::milli>(now - last_tick).count());
        last_tick = now;
    });

    const auto start = Clock::now();
    double cards_ms = -1;
    double filled_ms = -1;
    Clock::time_point scroll_start{};
    double scroll_ms = -1;
    long rss_filled = 0;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (Clock::now() - start > std::chrono::minutes(10)) QCoreApplication::exit(1);
        if (cards_ms < 0) {
            if (grid->model()->rowCount() == videos && core->busy[kBusyLibrary] == 0)
                cards_ms = ms_since(start);
            return;
        }
        if (filled_ms < 0) {
            if (!core->form.card(library_cards, 0).picture.empty()) {
                filled_ms = ms_since(start);
                rss_filled = status_kib("VmRSS");
                scrolling = true;
                scroll_start = Clock::now();
                last_tick = Clock::now();
            }
            return;
        }
        if (scroll_ms < 0) {
            // A page every 16 ms, as a held-down Page Down scrolls.
            QScrollBar* bar = grid->verticalScrollBar();
            static auto last_step = Clock::now();
            if (Clock::now() - last_step >= std::chrono::milliseconds(16)) {
                last_step = Clock::now();
                bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
            }
            if (bar->value() == bar->maximum() &&
                !core->form.card(library_cards, videos - 1).picture.empty()) {
                scroll_ms = ms_since(scroll_start);
                scrolling = false;
                QCoreApplication::exit(0);
            }
        }
    });
    ticker.start();
    watch.start();
    button->click();
    const int code = app.exec();
    ticker.stop();
    watch.stop();
    wait_until_idle();

    std::sort(gaps.begin(), gaps.end());
    const auto over = [&](double ms) {
        return std::count_if(gaps.begin(), gaps.end(), [ms](double g) { return g > ms; });
    };
    std::printf("videos              %d\n", videos);
    std::printf("click to all cards  %.0f ms; to the first screen's covers %.0f ms (title: %s)\n", cards_ms,
                filled_ms, core->form.text(window_frame).c_str());
    std::printf(
        "scroll to the end   %.0f ms; GUI stall longest %.1f ms, 99th percentile %.1f ms, %ld over 16 ms, "
        "%ld over 50 ms\n",
        scroll_ms, gaps.empty() ? 0 : gaps.back(), gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100],
        static_cast<long>(over(16)), static_cast<long>(over(50)));
    std::printf(
        "memory              peak %.1f MiB; resident %.1f MiB before the click, %.1f MiB with the grid "
        "filled, "
        "%.1f MiB at the end\n",
        status_kib("VmHWM") / 1024.0, rss_before / 1024.0, rss_filled / 1024.0, status_kib("VmRSS") / 1024.0);
    std::printf("cards with pictures %d of %d at the end; heap in use %.1f MiB\n",
                cards_with_pictures(*core, videos), videos,
                static_cast<double>(mallinfo2().uordblks) / (1024 * 1024));
    core->desktop.install(nullptr);
    return code;
}
