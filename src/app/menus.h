#pragma once
// Pop-up menus: one routine builds every menu from its item texts, and every choice comes back through one command
// handler that dispatches by the name of the menu last opened and the chosen item's text.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/desktop.h"

namespace velmora {

struct MenuEntry {
    std::string text;
    int number = 0;  // unique across menus, so a choice from a menu that was replaced matches nothing
};

// What the desktop reports of an open menu: only a chosen item acts; a menu closed without a choice changes
// nothing.
enum class MenuEvent { ItemChosen, Dismissed };

// The actions of a named menu ("列表菜单", "文件菜单"): gets the chosen item's text and the menu's target.
using MenuHandler = std::function<void(const std::string& item, int target)>;

class Menus {
  public:
    // end_program: what "退出程序" of the exit menu does.
    Menus(Desktop& desktop, std::function<void()> end_program);

    // Replaces the menu table with one entry per text; an empty list leaves the previous table as it is.
    void build(const std::vector<std::string>& items, int width);
    std::vector<MenuEntry> items() const;
    std::string name() const;
    int target() const;
    void set_target(int target);

    // The common opening steps: name the menu, build it and pop it up at the pointer. Only one menu exists at a
    // time.
    void open(const std::string& name, const std::vector<std::string>& items, int width);
    // The page tabs' and tray's menu with the single item "退出程序".
    void open_exit_menu(int width);

    // Called by the desktop for every menu event.
    void on_command(MenuEvent event, int item_number);

    void set_handler(const std::string& name, MenuHandler handler);

  private:
    Desktop& desktop_;
    std::function<void()> end_program_;
    mutable std::mutex mutex_;
    std::vector<MenuEntry> items_;
    std::string name_;
    int target_ = -1;
    int next_number_ = 1;
    std::map<std::string, MenuHandler> handlers_;
};

}  // namespace velmora
