#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTimer>
#include <QTranslator>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>  // getenv

#include "app/control_names.h"
#include "app/core.h"
#include "app/start_up.h"
#include "foundation/memory_reuse.h"
#include "gui/main_window.h"
#include "gui/qt_desktop.h"
#include "gui/screenshots.h"
#include "gui/single_instance.h"
#include "gui/tray_icon.h"
#include "pipeline/task_store.h"

int main(int argc, char** argv) {
    // Answered before Qt starts, so that they work without a display; Qt's own options pass through.
    CLI::App options("velmora: downloads videos into a media library. Without options it opens its window, or "
                     "shows the window of the copy already running.",
                     "velmora");
    options.set_version_flag("--version", std::string("velmora ") + VELMORA_VERSION);
    options.allow_extras();
    try {
        options.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return options.exit(error) == 0 ? 0 : 2;
    }

    velmora::keep_freed_memory();
    QApplication app(argc, argv);
    // Qt has taken its own options out; anything left is a mistake of the user's, not a reason to start silently.
    if (const QStringList left = QCoreApplication::arguments(); left.size() > 1) {
        std::fprintf(stderr, "velmora: unknown option: %s\n%s", left.at(1).toLocal8Bit().constData(),
                     options.help().c_str());
        return 2;
    }
    QApplication::setApplicationName("Velmora");
    // Ties the window to its menu entry and icon, under X11 and Wayland alike.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.velmora.Velmora"));
    // Qt's own dialogs (the folder chooser, the question before quitting) speak the program's Chinese.
    QTranslator qt_texts;
    if (qt_texts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qt_texts);
    }
    // The program ends only through shut_down; a window hidden in the tray is no reason to end.
    QApplication::setQuitOnLastWindowClosed(false);

    using namespace velmora;
    SingleInstance instance;
    if (instance.ask_running_copy()) return 0;

    // Never destroyed: the program ends through shut_down, without waiting for running downloads.
    auto* core = new Core;
    prepare_program_state(*core);

    MainWindow window(*core);
    QtDesktop desktop(&window, core->menus);
    desktop.on_hot_key([core] { core->actions.click(control::热键标签); });
    core->desktop.install(&desktop);
    TrayIcon tray(QIcon(QStringLiteral(":/velmora.svg")), [&desktop] { desktop.show_window(); },
                  [core] { core->request_quit(); });
    window.set_tray(tray.show());
    instance.listen([&desktop] { desktop.show_window(); });
    desktop.on_end([&tray, &instance] {
        tray.hide();
        instance.close();
    });
    window.show();
    finish_start_up(*core);
    show_start_notices(*core);
    // The list of the last run, as it was: a crash or a kill loses no task.
    const auto store_writes = [desktop = &core->desktop](const std::string& problem) {
        if (problem.empty()) {
            desktop->show_notice("任务库又能写入了", "完成");
        } else {
            desktop->show_notice("任务库无法写入(" + problem + ")，下载列表的变化没有保存", "失败");
        }
    };
    if (const std::string notice = core->session.keep_store(store_path(), store_writes); !notice.empty()) {
        core->desktop.show_notice(notice, "失败");
    }
    // What failed on its way (the network, a server) is tried again now and later by itself; the rest waits for
    // the user.
    core->session.retry_transport_failures();
    core->session.start_scheduler();
    core->subscriptions.show_rows();

    if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR"); folder && *folder) {
        const QString target = QString::fromLocal8Bit(folder);
        const QString size = qEnvironmentVariable("VELMORA_SCREENSHOT_SIZE");
        if (size == QStringLiteral("max")) {
            // Maximised as a window manager would do it; a bare X server has none to ask.
            window.setGeometry(window.screen()->availableGeometry());
            window.showMaximized();
        } else if (const QStringList sides = size.split('x'); sides.size() == 2) {
            window.resize(sides[0].toInt(), sides[1].toInt());
        }
        QTimer::singleShot(200, &window, [&window, target] {
            const int written = take_screenshots(window, target);
            QCoreApplication::exit(written > 0 ? 0 : 1);
        });
    }
    const int code = app.exec();
    instance.close();
    core->desktop.install(nullptr);
    std::_Exit(code);
}
