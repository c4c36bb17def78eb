#pragma once
// A desktop that records every call and answers from a script, so the window's actions run without a display.
#include <mutex>
#include <string>
#include <vector>

#include "foundation/desktop.h"

namespace velmora {

class FakeDesktop final : public Desktop {
public:
    struct Notice {
        std::string text;
        std::string kind;
    };
    struct Menu {
        std::vector<std::string> items;
        int width = 0;
    };

    // ---- Scripted answers ----
    void answer_clipboard(std::string text);
    // Answers of choose_folder, in order; once used up, every call answers empty (cancelled).
    void answer_folders(std::vector<std::string> folders);
    void answer_open(bool result);
    void answer_hot_key(bool result);
    void answer_autostart(bool result);  // what set_autostart returns; on success the state follows
    void answer_thumbnail(std::string png);
    void answer_confirm(bool yes);

    // ---- What was asked ----
    std::vector<Notice> notices() const;
    std::vector<Menu> menus() const;
    std::vector<std::string> opened() const;    // open and reveal, in order; reveal's entries start "reveal:"
    std::vector<std::string> folder_titles() const;
    std::vector<std::string> folder_starts() const;  // the start folder of each choose_folder call
    std::vector<std::string> hot_keys() const;
    std::vector<int> end_codes() const;         // end_program calls; the fake never ends the process
    std::vector<Notice> notifications() const;  // notify calls: title in text, body in kind
    std::vector<std::string> questions() const;
    std::string clipboard() const;
    bool visible() const;
    int shows() const;
    int hides() const;

    // ---- Desktop ----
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
    bool register_hot_key(const std::string& key) override;
    bool autostart_enabled() override;
    bool set_autostart(bool on) override;
    std::string thumbnail_png(const std::string& bytes, int width, int height) override;
    void notify(const std::string& title, const std::string& body) override;
    bool confirm(const std::string& question) override;
    void end_program(int code) override;

private:
    std::vector<Notice> notifications_;
    std::vector<std::string> questions_;
    bool confirm_answer_ = true;
    mutable std::mutex mutex_;
    std::vector<Notice> notices_;
    std::vector<Menu> menus_;
    std::vector<std::string> opened_;
    std::vector<std::string> folder_titles_;
    std::vector<std::string> folder_starts_;
    std::vector<std::string> folder_answers_;
    std::vector<std::string> hot_keys_;
    std::vector<int> end_codes_;
    std::string clipboard_;
    std::string thumbnail_;
    bool open_result_ = true;
    bool hot_key_result_ = true;
    bool autostart_result_ = true;
    bool autostart_ = false;
    bool visible_ = true;
    int shows_ = 0;
    int hides_ = 0;
};

}  // namespace velmora
