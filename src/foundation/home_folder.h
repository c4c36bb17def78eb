#pragma once
// The program's own folder for downloads, portraits and settings.
#include <string>

namespace velmora {

// $VELMORA_HOME when set, else $XDG_DATA_HOME/velmora, else ~/.local/share/velmora; no final "/".
// Read anew on every call, so a test can point it at a temporary folder.
std::string home_folder();

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config; no final "/".
std::string config_home();

// Creates the home folder with its 下载/, 头像/ and 配置/ folders where missing; false when one cannot be
// made.
bool ensure_home_folders();

}  // namespace velmora
