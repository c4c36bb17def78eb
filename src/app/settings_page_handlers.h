#pragma once
// The small handlers of the settings page: the folder and emby buttons, the danmaku style's reset, the hot key's
// choice and press, the autostart switch and the colour scheme.
namespace velmora {

class Core;

void install_settings_page_handlers(Core& core);

// Sets the colour scheme (1 "黑色", 2 "白色"). At start the scheme is the one saved in 下拉框_皮肤 (the dark one
// when neither is chosen) and the scheme argument is not used; otherwise the settings are saved first, and an
// idle download list takes the new colours.
void apply_scheme(Core& core, int scheme, bool at_start);

// Registers the key chosen in 下拉框_热键 (items F1 to F12). 标签_呼出快捷键 then says "热键注册成功" or
// "热键注册失败"; at start only a failure is told. False when the key cannot be had.
bool register_chosen_hot_key(Core& core, bool at_start);

}  // namespace velmora
