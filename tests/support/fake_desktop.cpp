#include "support/fake_desktop.h"

#include <utility>

namespace velmora {

void FakeDesktop::answer_clipboard(std::string text) {
    std::lock_guard lock(mutex_);
    clipboard_ = std::move(text);
}

void FakeDesktop::answer_folders(std::vector<std::string> folders) {
    std::lock_guard lock(mutex_);
    folder_answers_ = std::move(folders);
}

void FakeDesktop::answer_open(bool result) {
    std::lock_guard lock(mutex_);
    open_result_ = result;
}

void FakeDesktop::answer_hot_key(bool result) {
    std::lock_guard lock(mutex_);
    hot_key_result_ = result;
}

void FakeDesktop::answer_autostart(bool result) {
    std::lock_guard lock(mutex_);
    autostart_result_ = result;
}

void FakeDesktop::answer_thumbnail(std::string png) {
    std::lock_guard lock(mutex_);
    thumbnail_ = std::move(png);
}

// Each reader copies under the lock, so the test holds a snapshot that later calls cannot change.
std::vector<FakeDesktop::Notice> FakeDesktop::notices() const {
    std::lock_guard lock(mutex_);
    return notices_;
}

std::vector<FakeDesktop::Menu> FakeDesktop::menus() const {
    std::lock_guard lock(mutex_);
    return menus_;
}

std::vector<std::string> FakeDesktop::opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

std::vector<std::string> FakeDesktop::folder_starts() const {
    std::lock_guard lock(mutex_);
    return folder_starts_;
}

std::vector<std::string> FakeDesktop::folder_titles() const {
    std::lock_guard lock(mutex_);
    return folder_titles_;
}

std::vector<std::string> FakeDesktop::hot_keys() const {
    std::lock_guard lock(mutex_);
    return hot_keys_;
}

std::vector<int> FakeDesktop::end_codes() const {
    std::lock_guard lock(mutex_);
    return end_codes_;
}

std::string FakeDesktop::clipboard() const {
    std::lock_guard lock(mutex_);
    return clipboard_;
}

bool FakeDesktop::visible() const {
    std::lock_guard lock(mutex_);
    return visible_;
}

int FakeDesktop::shows() const {
    std::lock_guard lock(mutex_);
    return shows_;
}

int FakeDesktop::hides() const {
    std::lock_guard lock(mutex_);
    return hides_;
}

void FakeDesktop::show_notice(const std::string& text, const std::string& kind) {
    std::lock_guard lock(mutex_);
    notices_.push_back({text, kind});
}

void FakeDesktop::pop_up_menu(const std::vector<std::string>& items, int width) {
    std::lock_guard lock(mutex_);
    menus_.push_back({items, width});
}

bool FakeDesktop::open(const std::string& path_or_address) {
    std::lock_guard lock(mutex_);
    opened_.push_back(path_or_address);
    return open_result_;
}

// Shares the opened_ log with open so a test sees both kinds of call in one order, and shares
// open's scripted result.
bool FakeDesktop::reveal(const std::string& path) {
    std::lock_guard lock(mutex_);
    opened_.push_back("reveal:" + path);
    return open_result_;
}

// Reads the same field that answer_clipboard and set_clipboard_text both write, so a write by the
// code under test replaces the scripted text.
std::string FakeDesktop::clipboard_text() {
    std::lock_guard lock(mutex_);
    return clipboard_;
}

void FakeDesktop::set_clipboard_text(const std::string& text) {
    std::lock_guard lock(mutex_);
    clipboard_ = text;
}

// The title and start folder are logged even when no answer is left. The queue is first in, first
// out: after answer_folders({"/a", "/b"}) three calls return "/a", "/b", then "".
std::string FakeDesktop::choose_folder(const std::string& title, const std::string& start_folder) {
    std::lock_guard lock(mutex_);
    folder_titles_.push_back(title);
    folder_starts_.push_back(start_folder);
    if (folder_answers_.empty()) return {};
    std::string answer = folder_answers_.front();
    folder_answers_.erase(folder_answers_.begin());
    return answer;
}

// The counters rise even when the state does not change: two show_window calls give shows() == 2
// while visible_ just stays true, its starting value.
void FakeDesktop::show_window() {
    std::lock_guard lock(mutex_);
    visible_ = true;
    ++shows_;
}

void FakeDesktop::hide_window() {
    std::lock_guard lock(mutex_);
    visible_ = false;
    ++hides_;
}

bool FakeDesktop::window_visible() {
    std::lock_guard lock(mutex_);
    return visible_;
}

// Every key is logged, whether or not the scripted answer is a refusal.
bool FakeDesktop::register_hot_key(const std::string& key) {
    std::lock_guard lock(mutex_);
    hot_keys_.push_back(key);
    return hot_key_result_;
}

bool FakeDesktop::autostart_enabled() {
    std::lock_guard lock(mutex_);
    return autostart_;
}

// On a scripted failure the state is kept: after answer_autostart(false), set_autostart(true)
// returns false and autostart_enabled() stays false.
bool FakeDesktop::set_autostart(bool on) {
    std::lock_guard lock(mutex_);
    if (autostart_result_) autostart_ = on;
    return autostart_result_;
}

// The image bytes and size are ignored; every call returns the same scripted string, empty until
// answer_thumbnail is called.
std::string FakeDesktop::thumbnail_png(const std::string&, int, int) {
    std::lock_guard lock(mutex_);
    return thumbnail_;
}

void FakeDesktop::end_program(int code) {
    std::lock_guard lock(mutex_);
    end_codes_.push_back(code);
}

void FakeDesktop::answer_confirm(bool yes) {
    std::lock_guard lock(mutex_);
    confirm_answer_ = yes;
}

std::vector<FakeDesktop::Notice> FakeDesktop::notifications() const {
    std::lock_guard lock(mutex_);
    return notifications_;
}

std::vector<std::string> FakeDesktop::questions() const {
    std::lock_guard lock(mutex_);
    return questions_;
}

// Kept apart from notices_ so a test can tell notify calls from show_notice calls.
void FakeDesktop::notify(const std::string& title, const std::string& body) {
    std::lock_guard lock(mutex_);
    notifications_.push_back({title, body});
}

// With no scripted answer this returns true, from confirm_answer_'s initial value.
bool FakeDesktop::confirm(const std::string& question) {
    std::lock_guard lock(mutex_);
    questions_.push_back(question);
    return confirm_answer_;
}

}  // namespace velmora
