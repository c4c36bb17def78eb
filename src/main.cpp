#include <QApplication>
#include <QTimer>

#include <cstdlib>  // getenv

#include "app/start_up.h"
#include "foundation/window_state.h"
#include "gui/main_window.h"
#include "gui/qt_desktop.h"
#include "gui/screenshots.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Velmora");

    using namespace velmora;
    prepare_program_state();

    MainWindow window(form());
    QtDesktop desktop(&window);
    install_desktop(&desktop);
    window.show();

    if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR"); folder && *folder) {
        const QString target = QString::fromLocal8Bit(folder);
        QTimer::singleShot(200, &window, [&window, target] {
            const int written = take_screenshots(window, target);
            QCoreApplication::exit(written > 0 ? 0 : 1);
        });
    }
    const int code = app.exec();
    install_desktop(nullptr);
    return code;
}
