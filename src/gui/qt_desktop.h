#pragma once
// The desktop on Qt: notices in the main window, pop-up menus, the desktop's default handlers, clipboard, folder
// chooser, the window's visibility, the hot key, the autostart entry and picture scaling. Callable from any thread: what must run on the GUI thread
// is carried there (blocking where an answer is needed).
#include <QPointer>
#include <QMenu>

#include <functional>

#include "app/menus.h"
#include "foundation/desktop.h"
#include "gui/x11_hot_key.h"

namespace velmora {

class MainWindow;

class QtDesktop final : public Desktop {
public:
    // menus: where the choices of the menus it pops up go.
    QtDesktop(MainWindow* window, Menus& menus);

    void show_notice(const std::string& text, const std::string& kind) override;
    void pop_up_menu(const std::vector<std::string>& items, int width) override;
    bool open(const std::string& path_or_address) override;
    bool reveal(const std::string& path) override;
    std::string clipboard_text() override;
    void set_clipboard_text(const std::string& text) override;
    std::string choose_folder(const std::string& title, const std::string& start_folder) override;
    void show_window() override;
    void hide_window() override;
    bool window_visible() override;
    // An X11 key grab; false where there is no X11 or another client holds the key.
    bool register_hot_key(const std::string& key) override;
    bool autostart_enabled() override;
    bool set_autostart(bool on) override;
    std::string thumbnail_png(const std::string& bytes, int width, int height) override;
    // Through the freedesktop notification service on the session bus, when one runs.
    void notify(const std::string& title, const std::string& body) override;
    bool confirm(const std::string& question) override;
    void end_program(int code) override;

    // What a press of the registered hot key does.
    void on_hot_key(std::function<void()> pressed) { hot_key_pressed_ = std::move(pressed); }
    // What goes with the program when it ends (the tray icon, the single-instance socket), on the GUI thread.
    void on_end(std::function<void()> last) { last_ = std::move(last); }

    // The menu popped up last, while it is open.
    QMenu* current_menu() const { return menu_; }

private:
    // Runs on the GUI thread and waits for it; directly when already there.
    void on_gui(const std::function<void()>& work);
    void pop_up(const std::vector<std::string>& items, int width);

    MainWindow* window_;
    Menus& menus_;
    QPointer<QMenu> menu_;
    std::function<void()> hot_key_pressed_;
    std::function<void()> last_;
    X11HotKey hot_key_{[this] {
        if (hot_key_pressed_) hot_key_pressed_();
    }};
};

}  // namespace velmora
