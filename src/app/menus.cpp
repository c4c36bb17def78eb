/*
 * Holds the state of the one open menu under a single mutex. open records the menu's name, build
 * numbers its items, and the desktop pops the texts up. on_command maps the chosen number back to
 * its text and calls the handler registered under the menu's name. The exit menu bypasses the
 * handler table and calls end_program directly.
 */
#include "app/menus.h"

#include <utility>

namespace velmora {

Menus::Menus(Desktop& desktop, std::function<void()> end_program)
    : desktop_(desktop), end_program_(std::move(end_program)) {}

// Numbering carries on from next_number_ across builds. A first menu of two items gets 1 and 2,
// and the next one gets 3 and 4, so a late choice of 2 finds no entry.
void Menus::build(const std::vector<std::string>& items, int /*width: the desktop sizes the menu it pops up*/) {
    if (items.empty()) return;
    std::lock_guard lock(mutex_);
    items_.clear();
    for (const auto& text : items) items_.push_back({text, next_number_++});
}

std::vector<MenuEntry> Menus::items() const {
    std::lock_guard lock(mutex_);
    return items_;
}

std::string Menus::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

int Menus::target() const {
    std::lock_guard lock(mutex_);
    return target_;
}

void Menus::set_target(int target) {
    std::lock_guard lock(mutex_);
    target_ = target;
}

void Menus::open(const std::string& name, const std::vector<std::string>& items, int width) {
    {
        // The name is set in its own scope because build takes the same non-recursive mutex
        // itself.
        std::lock_guard lock(mutex_);
        name_ = name;
    }
    build(items, width);
    if (!items.empty()) desktop_.pop_up_menu(items, width);
}

void Menus::open_exit_menu(int width) { open("退出程序", {"退出程序"}, width); }

void Menus::on_command(MenuEvent event, int item_number) {
    if (event != MenuEvent::ItemChosen) return;
    std::string name;
    std::string item;
    int target = -1;
    MenuHandler handler;
    {
        std::lock_guard lock(mutex_);
        bool found = false;
        for (const auto& entry : items_) {
            if (entry.number == item_number) {
                item = entry.text;
                found = true;
                break;
            }
        }
        if (!found) return;
        name = name_;
        target = target_;
        auto it = handlers_.find(name);
        if (it != handlers_.end()) handler = it->second;
    }
    if (name == "退出程序") {
        // Does nothing when no end_program was given.
        if (item == "退出程序" && end_program_) end_program_();
        return;
    }
    if (handler) handler(item, target);
}

void Menus::set_handler(const std::string& name, MenuHandler handler) {
    std::lock_guard lock(mutex_);
    // An empty handler removes the menu's entry instead of storing it.
    if (handler)
        handlers_[name] = std::move(handler);
    else
        handlers_.erase(name);
}

}  // namespace velmora
