#include "foundation/window_state.h"

#include <cstdlib>

namespace velmora {

namespace {

// Stands in until the real desktop is installed, so an early call is harmless instead of a crash.
class QuietDesktop final : public Desktop {
public:
    void show_notice(const std::string&, const std::string&) override {}
    void pop_up_menu(const std::vector<std::string>&, int) override {}
    bool open(const std::string&) override { return false; }
    bool reveal(const std::string&) override { return false; }
    std::string clipboard_text() override { return {}; }
    void set_clipboard_text(const std::string&) override {}
    std::string choose_folder(const std::string&) override { return {}; }
    void show_window() override {}
    void hide_window() override {}
    bool window_visible() override { return false; }
    bool register_hot_key(const std::string&) override { return false; }
    bool autostart_enabled() override { return false; }
    bool set_autostart(bool) override { return false; }
    std::string thumbnail_png(const std::string&, int, int) override { return {}; }
    // std::_Exit ends the process without running exit handlers or static destructors.
    void end_program(int code) override { std::_Exit(code); }
};

// The atomic lets one thread install the desktop while another looks it up.
std::atomic<Desktop*>& installed_desktop() {
    static std::atomic<Desktop*> instance{nullptr};
    return instance;
}

}  // namespace

Form& form() {
    static auto* instance = new Form;  // outlives detached threads still writing at exit
    return *instance;
}

Desktop& desktop() {
    static QuietDesktop quiet;
    Desktop* installed = installed_desktop().load();
    return installed ? *installed : quiet;
}

// The pointer is stored as given and is never deleted here.
void install_desktop(Desktop* desktop) { installed_desktop().store(desktop); }

std::mutex& list_lock() {
    static auto* instance = new std::mutex;
    return *instance;
}

BusyFlags& busy_flags() {
    static auto* instance = new BusyFlags;
    return *instance;
}

std::atomic<std::uint32_t>& scheme_text_colour() {
    static std::atomic<std::uint32_t> instance{0};
    return instance;
}

void set_window_title(const std::string& text) {
    // Empty text gives "Velmora"; "Tasks" gives "Velmora - Tasks".
    form().set_text("窗口EX1", text.empty() ? std::string("Velmora") : "Velmora - " + text);
}

}  // namespace velmora
