#pragma once
// The settings in the settings file: each setting under the name of the window's box that shows it (编辑框,
// 选择框, 组合框, in the boxes' own forms), the service's hosts in 服务, ffmpeg in 工具, the tries in 下载. The
// window and velmora-cli read them alike; each writes back only the settings it changed.
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "config/settings_file.h"

namespace velmora {

// The notice when the stored session cannot be opened (the user's key is gone or another): the sealed text stays
// in the file until a new login replaces it.
inline constexpr const char* kSessionUnreadable = "登录信息无法解密,请重新登录";

struct SettingsRead {
    Settings settings;
    // What the user must learn: an unreadable file (kept aside), a host that is no address, a sealed value that
    // cannot be opened. Each names what it is about.
    std::vector<std::string> problems;
};

// Reads the file over the settings given (the defaults); an empty or missing value keeps the one given. The values
// read are the base of later saves.
SettingsRead load_settings(SettingsFile& file, Settings settings = {});

// Writes the settings the program changed since they were read; settings another program stored since are taken
// into the store instead. False when the file could not be written.
bool save_settings(SettingsFile& file, SettingsStore& store);

// Whether the key holds a setting: the window keeps its own state under the other keys.
bool is_settings_key(std::string_view section, std::string_view key);

}  // namespace velmora
