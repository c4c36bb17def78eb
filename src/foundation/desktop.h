#pragma once
// Everything of the desktop that is not control state: notices, menus, opening things, clipboard, folder chooser,
// the window's visibility, hot key, autostart, pictures, ending the program. The Qt side implements it; tests
// use a recording fake.
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class Desktop {
public:
    virtual ~Desktop() = default;

    // Slide-in notice; kind "完成" shows a tick, "失败" a cross, anything else no icon. Any thread.
    virtual void show_notice(const std::string& text, const std::string& kind) = 0;
    // Pops up a menu of the given items at the pointer; the choice comes back through on_menu_command.
    virtual void pop_up_menu(const std::vector<std::string>& items, int width) = 0;
    // Opens a file, folder or web address with the desktop's default handler.
    virtual bool open(const std::string& path_or_address) = 0;
    // Opens the folder holding the path, with the file selected where the desktop can.
    virtual bool reveal(const std::string& path) = 0;
    virtual std::string clipboard_text() = 0;
    virtual void set_clipboard_text(const std::string& text) = 0;
    // Blocks until the user has chosen; empty when cancelled. Opens at start_folder when it is one. Callable
    // from any thread.
    virtual std::string choose_folder(const std::string& title, const std::string& start_folder) = 0;
    virtual void show_window() = 0;  // shows, restores and raises
    virtual void hide_window() = 0;
    virtual bool window_visible() = 0;
    // key: "F1".."F12". False when no grab is possible.
    virtual bool register_hot_key(const std::string& key) = 0;
    virtual bool autostart_enabled() = 0;
    virtual bool set_autostart(bool on) = 0;
    // The image scaled to fit width x height, as PNG bytes; empty when it cannot be decoded.
    virtual std::string thumbnail_png(const std::string& bytes, int width, int height) = 0;
    // A notification of the desktop, seen outside the window; nothing where the desktop runs no notification
    // service. Any thread, never waits.
    virtual void notify(const std::string& title, const std::string& body) = 0;
    // Asks a question that the user answers yes or no in a dialog over the window; true for yes. Blocks until
    // answered; any thread.
    virtual bool confirm(const std::string& question) = 0;
    // Ends the program at once with the code.
    virtual void end_program(int code) = 0;
};

}  // namespace velmora
