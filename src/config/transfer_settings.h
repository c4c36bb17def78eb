#pragma once
// The section 下载 of the settings file: how hard a transfer tries before it fails.
#include <string>

#include "config/ini_file.h"

namespace velmora {

inline constexpr const char* kTransferSection = "下载";
inline constexpr const char* kTriesKey = "重试次数";
inline constexpr int kMostTries = 20;

// The requests per transfer the section names (1 to kMostTries), else the one given.
int read_transfer_tries(const IniFile& file, int tries);

}  // namespace velmora
