/*
 * Wraps a tray icon whose context menu has one item that calls shut_down, and whose left click
 * (Trigger) calls show_window; other activations do nothing here.
 */
#include "gui/tray_icon.h"

namespace velmora {

TrayIcon::TrayIcon(const QIcon& icon, std::function<void()> show_window, std::function<void()> shut_down,
                   QObject* parent)
    : QObject(parent), icon_(icon) {
    icon_.setToolTip(QStringLiteral("Velmora"));
    menu_.setMinimumWidth(80);
    connect(menu_.addAction(QStringLiteral("退出程序")), &QAction::triggered, this, std::move(shut_down));
    icon_.setContextMenu(&menu_);
    connect(&icon_, &QSystemTrayIcon::activated, this, [show_window = std::move(show_window)](auto reason) {
        if (reason == QSystemTrayIcon::Trigger) show_window();
    });
}

// Without a tray, returns false and adds no icon.
bool TrayIcon::show() {
    if (!available()) return false;
    icon_.show();
    return true;
}

}  // namespace velmora
