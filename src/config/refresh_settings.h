#pragma once
// The section 刷新 of the settings file: how a refresh of the library judges a new comment document.
#include "config/ini_file.h"

namespace velmora {

inline constexpr const char* kRefreshSection = "刷新";
inline constexpr const char* kKeepShareKey = "弹幕最少保留";

// The share (percent, 0 to 100) of the old document's comments a new one must hold to replace it, as the section
// names it, else the one given.
int read_keep_share(const IniFile& file, int share);

}  // namespace velmora
