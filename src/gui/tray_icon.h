#pragma once
// The icon in the desktop's notification area: a left click shows and raises the window; a right click offers
// "退出程序". Absent where the desktop has no tray.
#include <QMenu>
#include <QSystemTrayIcon>

#include <functional>

namespace velmora {

class TrayIcon final : public QObject {
    Q_OBJECT
public:
    TrayIcon(const QIcon& icon, std::function<void()> show_window, std::function<void()> shut_down,
             QObject* parent = nullptr);

    static bool available() { return QSystemTrayIcon::isSystemTrayAvailable(); }
    // Adds the icon when the desktop has a tray; false otherwise.
    bool show();
    void hide() { icon_.hide(); }
    QMenu& menu() { return menu_; }

private:
    QSystemTrayIcon icon_;
    QMenu menu_;
};

}  // namespace velmora
