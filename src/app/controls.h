#pragma once
// Every control of the main window, once: its name, kind, page, caption and layout default. The window is built
// from this table, the defaults are loaded from it, and the settings file saves the controls it marks persisted.
#include <string>
#include <string_view>
#include <vector>

#include "app/control_names.h"
#include "app/form.h"

namespace velmora {

enum class ControlKind {
    Window,       // the frame with the title bar (title text, badge picture)
    Tab,          // tab control; its items are the page titles
    GroupBox,
    Timer,        // interval in milliseconds
    Label,
    Edit,
    Button,
    SuperButton,  // picture-like button of the statistics bar
    CheckBox,
    Combo,
    Picture,
    List,         // list with columns and rows
    IconList,     // grid of cards
};

struct ControlEntry {
    std::string name;
    ControlKind kind = ControlKind::Label;
    // Page title the control sits on: "下载管理", "视频解析", "文件管理", "程序设置", or one of the settings pages
    // "设置", "弹幕", "emby", "登录", "关于"; empty for the controls outside the pages.
    std::string page;
    // Text of a label, button, check box or group box; for an edit or combo box the caption beside it.
    std::string caption;
    std::string text;                 // an edit box's default text
    std::vector<std::string> items;   // a combo's items, a tab control's page titles
    int selected = -1;                // a combo's chosen item
    bool persisted = false;           // kept in the settings file
    bool checked = false;             // a check box's default
    bool masked = false;              // shown as dots
    bool secret = false;              // a credential: sealed in the settings file
    bool multiline = false;
    bool download_folder = false;     // a folder box: empty stands for the home folder's 下载/, shown greyed
    bool shown = true;                // false: exists but never appears on a page
    int interval = 0;                 // a timer's period in milliseconds
    std::string tip;                  // shown while the pointer rests on the control
};

// The first item of 下拉框_热键: no hot key.
inline constexpr const char kNoHotKey[] = "无";

const std::vector<ControlEntry>& controls();
// Null when no control has the name.
const ControlEntry* find_control(std::string_view name);
// The settings-file section of the kind: "编辑框", "选择框", "组合框"; empty for kinds that are not saved.
std::string_view settings_section(ControlKind kind);

// The download list's ten columns; column 0 holds the task record and is practically hidden.
std::vector<ListColumn> download_list_columns();

// The subscription list's columns: 序号, 类型, 标题, 上次检查, 上次新增, 失败.
std::vector<ListColumn> subscription_list_columns();

// Writes every control's layout default into the form: texts, captions, combo items and selections, tab pages,
// the window title and the download list's columns.
void load_control_defaults(Form& form);

// Names of controls used from more than one place.
inline constexpr const char* window_frame = control::窗口EX1;
inline constexpr const char* main_tabs = control::选择夹_组件;
inline constexpr const char* settings_tabs = control::选择夹_设置;
inline constexpr const char* download_list = control::超级列表框_下载列表;
inline constexpr const char* subscription_list = control::超级列表框_订阅列表;
inline constexpr const char* library_cards = control::图标列表框_文件管理;
inline constexpr const char* notice_template = control::分组框_弹出提示;

}  // namespace velmora
