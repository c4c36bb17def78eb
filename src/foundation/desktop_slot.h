/*
 * A Desktop that forwards every call to another Desktop held through an atomic pointer, so code
 * can keep one object from start-up onward while the front end is installed later or swapped. Each
 * forwarder loads the pointer once and calls through that copy, so an install running at the same
 * moment cannot split one call between two desktops. With nothing installed, void calls do
 * nothing, queries answer false or an empty string, confirm answers true and end_program exits the
 * process. The slot stores a raw pointer and never deletes it; installing nullptr returns it to
 * the no-op behaviour.
 */
#pragma once
// The desktop a program's code talks to before, while and after a front end is installed: calls go to the
// installed desktop, and are harmless no-ops while none is.
#include <atomic>

#include "foundation/desktop.h"

namespace velmora {

class DesktopSlot final : public Desktop {
  public:
    // Nothing here keeps the desktop alive: it must outlive its installation and any call already
    // forwarded to it.
    void install(Desktop* desktop) { installed_.store(desktop); }

    void show_notice(const std::string& text, const std::string& kind) override {
        if (Desktop* d = installed_.load()) d->show_notice(text, kind);
    }
    void pop_up_menu(const std::vector<std::string>& items, int width) override {
        if (Desktop* d = installed_.load()) d->pop_up_menu(items, width);
    }
    bool open(const std::string& target) override {
        // Loaded once into a local, so the null check and the call see the same desktop.
        Desktop* d = installed_.load();
        return d != nullptr && d->open(target);
    }
    bool reveal(const std::string& path) override {
        Desktop* d = installed_.load();
        return d != nullptr && d->reveal(path);
    }
    std::string clipboard_text() override {
        Desktop* d = installed_.load();
        return d != nullptr ? d->clipboard_text() : std::string();
    }
    void set_clipboard_text(const std::string& text) override {
        if (Desktop* d = installed_.load()) d->set_clipboard_text(text);
    }
    std::string choose_folder(const std::string& title, const std::string& start_folder) override {
        Desktop* d = installed_.load();
        return d != nullptr ? d->choose_folder(title, start_folder) : std::string();
    }
    void show_window() override {
        if (Desktop* d = installed_.load()) d->show_window();
    }
    void hide_window() override {
        if (Desktop* d = installed_.load()) d->hide_window();
    }
    bool window_visible() override {
        Desktop* d = installed_.load();
        return d != nullptr && d->window_visible();
    }
    void notify(const std::string& title, const std::string& body) override {
        if (Desktop* d = installed_.load()) d->notify(title, body);
    }
    // Without a window nobody can say no.
    bool confirm(const std::string& question) override {
        Desktop* d = installed_.load();
        return d == nullptr || d->confirm(question);
    }
    bool register_hot_key(const std::string& key) override {
        Desktop* d = installed_.load();
        return d != nullptr && d->register_hot_key(key);
    }
    bool autostart_enabled() override {
        Desktop* d = installed_.load();
        return d != nullptr && d->autostart_enabled();
    }
    bool set_autostart(bool on) override {
        Desktop* d = installed_.load();
        return d != nullptr && d->set_autostart(on);
    }
    std::string thumbnail_png(const std::string& bytes, int width, int height) override {
        Desktop* d = installed_.load();
        return d != nullptr ? d->thumbnail_png(bytes, width, height) : std::string();
    }
    // Without a front end the program still ends when asked to.
    void end_program(int code) override;

  private:
    // Starts empty, so every call before install takes the no-desktop branch.
    std::atomic<Desktop*> installed_{nullptr};
};

}  // namespace velmora
