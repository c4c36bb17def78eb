/*
 * Wires the settings page's controls to small actions on `Core`: folders, addresses, hot key,
 * autostart and colour scheme. The scheme and hot key routines are also called at start, where
 * they read the saved combo selections rather than an event. The folder choice and any scheme
 * change after start save the settings straight away through `settings_saver`.
 */
#include "app/settings_page_handlers.h"

#include <string>

#include "app/control_names.h"
#include "app/controls.h"
#include "app/core.h"
#include "app/open_target.h"
#include "app/scheme.h"
#include "library/danmaku.h"
#include "library/layout.h"

namespace velmora {
namespace {

// Ticked: the entry is written, then looked for; unticked: removed, then looked for. The box ends as the entry
// is, and the notice says whether the wish was met.
void on_autostart_clicked(Core& core) {
    const bool wanted = core.form.checked(control::选择框_开机启动);
    // The tick shows whether the entry really exists after the attempt, not what was asked for. A
    // failed set or removal therefore shows the real state along with a failure notice.
    core.desktop.set_autostart(wanted);
    const bool exists = core.desktop.autostart_enabled();
    core.form.set_checked(control::选择框_开机启动, exists);
    if (wanted) {
        core.desktop.show_notice(exists ? "开机启动设置成功" : "开机启动设置失败", exists ? "完成" : "失败");
    } else {
        core.desktop.show_notice(exists ? "开机启动取消失败" : "开机启动取消完成", exists ? "失败" : "完成");
    }
}

void on_change_folder(Core& core) {
    // A cancelled chooser leaves the folder as it was.
    const std::string folder =
        core.desktop.choose_folder("选择下载目录", download_root(core.form.text(control::编辑框_下载路径)));
    if (!folder.empty()) core.form.set_text(control::编辑框_下载路径, folder);
    // Saves even after a cancelled chooser.
    core.settings_saver.save();
}

void on_hot_key_pressed(Core& core) {
    if (core.desktop.window_visible()) {
        core.desktop.hide_window();
    } else {
        core.desktop.show_window();
    }
}

}  // namespace

void apply_scheme(Core& core, int scheme, bool at_start) {
    if (at_start) {
        // The combo index is zero-based and schemes start at 1, so item 0 gives scheme 1. A
        // selection with no colour for its scheme falls back to 1.
        scheme = core.form.selected(control::下拉框_皮肤) + 1;
        if (scheme_colour(scheme) == 0) scheme = 1;
    } else {
        core.settings_saver.save();
    }
    apply_scheme_colours(core.form, core.scheme_text_colour, scheme);
    // Rows being written keep their colours until the list is idle again.
    if (!at_start) core.list_presenter.recolour_rows_when_idle();
}

bool register_chosen_hot_key(Core& core, bool at_start) {
    const int chosen = core.form.selected(control::下拉框_热键);
    // A selection outside the item list gives an empty key, which is handled the same way as
    // choosing no hot key.
    const std::string key = chosen >= 0 && chosen < core.form.combo_count(control::下拉框_热键)
                                ? core.form.combo_item(control::下拉框_热键, chosen).title
                                : std::string();
    if (key == kNoHotKey || key.empty()) {
        // At start there is no earlier key to release and no label to reset.
        if (at_start) return false;
        core.desktop.register_hot_key("");  // lets the key chosen before go
        core.form.set_text(control::标签_呼出快捷键, "呼出窗口热键");
        return false;
    }
    const bool registered = core.desktop.register_hot_key(key);
    // A success is reported only when the user changes the key. A failure is reported at start
    // too.
    if (!registered || !at_start) {
        core.form.set_text(control::标签_呼出快捷键, registered ? "热键注册成功" : "热键注册失败");
    }
    return registered;
}

void install_settings_page_handlers(Core& core) {
    Actions& actions = core.actions;
    actions.set_handler(control::按钮_更改目录, UiEvent::Click, [&core](int, int) { on_change_folder(core); });
    actions.set_handler(control::标签_默认下载目录, UiEvent::Click, [&core](int, int) {
        open_or_explain(core.desktop, download_root(core.settings.get().download_folder), OpenWhat::Folder);
    });
    actions.set_handler(control::按钮_访问emby, UiEvent::Click,
                        [&core](int, int) {
                            open_or_explain(core.desktop, core.form.text(control::编辑框_emby_url), OpenWhat::Address);
                        });
    actions.set_handler(control::按钮_初始化, UiEvent::Click,
                        [&core](int, int) { core.form.set_text(control::编辑框_弹幕样式, kDefaultDanmakuStyle); });
    actions.set_handler(control::下拉框_热键, UiEvent::Selected,
                        [&core](int, int) { register_chosen_hot_key(core, false); });
    actions.set_handler(control::热键标签, UiEvent::Click, [&core](int, int) { on_hot_key_pressed(core); });
    actions.set_handler(control::选择框_开机启动, UiEvent::Click, [&core](int, int) { on_autostart_clicked(core); });
    actions.set_handler(control::下拉框_皮肤, UiEvent::Selected,
                        [&core](int index, int) { apply_scheme(core, index + 1, false); });
}

}  // namespace velmora
