#pragma once
// The desktop on Qt: notices in the main window, pop-up menus, the desktop's default handlers, clipboard, folder
// chooser, the window's visibility and picture scaling. Callable from any thread: what must run on the GUI thread
// is carried there (blocking where an answer is needed).
#include <QPointer>
#include <QMenu>

#include <functional>

#include "app/menus.h"
#include "foundation/desktop.h"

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
    // The hot key and autostart live in their own facilities, not yet part of this desktop: both report failure.
    bool register_hot_key(const std::string& key) override;
    bool autostart_enabled() override;
    bool set_autostart(bool on) override;
    std::string thumbnail_png(const std::string& bytes, int width, int height) override;
    void end_program(int code) override;

    // The menu popped up last, while it is open.
    QMenu* current_menu() const { return menu_; }

private:
    // Runs on the GUI thread and waits for it; directly when already there.
    void on_gui(const std::function<void()>& work);
    void pop_up(const std::vector<std::string>& items, int width);

    MainWindow* window_;
    Menus& menus_;
    QPointer<QMenu> menu_;
};

}  // namespace velmora
