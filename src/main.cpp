#include <QApplication>
#include <QTimer>

#include <cstdlib>  // getenv

#include "app/core.h"
#include "app/start_up.h"
#include "gui/main_window.h"
#include "gui/qt_desktop.h"
#include "gui/screenshots.h"
#include "pipeline/download_journal.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Velmora");

    using namespace velmora;
    // Never destroyed: the program ends through shut_down, without waiting for running downloads.
    auto* core = new Core;
    prepare_program_state(*core);

    MainWindow window(*core);
    QtDesktop desktop(&window, core->menus);
    core->desktop.install(&desktop);
    window.show();
    show_start_notices(*core);
    // The list of the last run, as it was: a crash or a kill loses no task.
    core->session.keep_journal(journal_path());
    core->session.start_scheduler();

    if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR"); folder && *folder) {
        const QString target = QString::fromLocal8Bit(folder);
        QTimer::singleShot(200, &window, [&window, target] {
            const int written = take_screenshots(window, target);
            QCoreApplication::exit(written > 0 ? 0 : 1);
        });
    }
    const int code = app.exec();
    core->desktop.install(nullptr);
    std::_Exit(code);
}
