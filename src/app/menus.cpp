#include "app/menus.h"

#include <map>
#include <mutex>
#include <utility>

#include "app/shutdown.h"
#include "foundation/window_state.h"

namespace velmora {

namespace {

struct MenuState {
    std::mutex mutex;
    std::vector<MenuEntry> items;
    std::string name;
    int target = -1;
    int next_number = 1;
    std::map<std::string, MenuHandler> handlers;
};

MenuState& state() {
    static MenuState instance;
    return instance;
}

}  // namespace

void build_menu(const std::vector<std::string>& items, int /*width: the desktop sizes the menu it pops up*/) {
    if (items.empty()) return;
    MenuState& s = state();
    std::lock_guard lock(s.mutex);
    s.items.clear();
    for (const auto& text : items) s.items.push_back({text, s.next_number++});
}

std::vector<MenuEntry> menu_items() {
    MenuState& s = state();
    std::lock_guard lock(s.mutex);
    return s.items;
}

std::string menu_name() {
    MenuState& s = state();
    std::lock_guard lock(s.mutex);
    return s.name;
}

int menu_target() {
    MenuState& s = state();
    std::lock_guard lock(s.mutex);
    return s.target;
}

void set_menu_target(int target) {
    MenuState& s = state();
    std::lock_guard lock(s.mutex);
    s.target = target;
}

void open_menu(const std::string& name, const std::vector<std::string>& items, int width) {
    {
        MenuState& s = state();
        std::lock_guard lock(s.mutex);
        s.name = name;
    }
    build_menu(items, width);
    if (!items.empty()) desktop().pop_up_menu(items, width);
}

void open_exit_menu(int width) { open_menu("退出程序", {"退出程序"}, width); }

void on_menu_command(int event, int item_number) {
    if (event != menu_item_chosen) return;
    std::string name;
    std::string item;
    int target = -1;
    MenuHandler handler;
    {
        MenuState& s = state();
        std::lock_guard lock(s.mutex);
        bool found = false;
        for (const auto& entry : s.items) {
            if (entry.number == item_number) {
                item = entry.text;
                found = true;
                break;
            }
        }
        if (!found) return;
        name = s.name;
        target = s.target;
        auto it = s.handlers.find(name);
        if (it != s.handlers.end()) handler = it->second;
    }
    if (name == "退出程序") {
        if (item == "退出程序") shut_down();
        return;
    }
    if (handler) handler(item, target);
}

void set_menu_handler(const std::string& name, MenuHandler handler) {
    MenuState& s = state();
    std::lock_guard lock(s.mutex);
    if (handler)
        s.handlers[name] = std::move(handler);
    else
        s.handlers.erase(name);
}

}  // namespace velmora
