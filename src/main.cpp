#include <QApplication>
#include <QTimer>

#include <cstdlib>  // getenv

#include "app/controls.h"
#include "app/scheme.h"
#include "app/service_settings.h"
#include "app/tool_settings.h"
#include "app/window_handlers.h"
#include "foundation/home_folder.h"
#include "foundation/window_state.h"
#include "gui/main_window.h"
#include "gui/qt_desktop.h"
#include "gui/screenshots.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Velmora");

    using namespace velmora;
    ensure_home_folders();
    const std::string settings_file = home_folder() + "/配置/Velmora配置.ini";
    load_service_settings(settings_file);
    load_tool_settings(settings_file);
    load_control_defaults(form());
    apply_scheme_colours(form(), 1);
    install_window_handlers();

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
