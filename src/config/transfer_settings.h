#pragma once
// The section 下载 of the settings file: how hard a transfer tries before it fails, and how long it waits for a
// byte before it counts a try as broken.
#include <string>

#include "config/ini_file.h"

namespace velmora {

inline constexpr const char* kTransferSection = "下载";
inline constexpr const char* kTriesKey = "重试次数";
inline constexpr int kMostTries = 20;
inline constexpr const char* kStallKey = "无数据超时(秒)";

// The requests per transfer the section names (1 to kMostTries), else the one given.
int read_transfer_tries(const IniFile& file, int tries);
// The seconds without a byte after which a try is cut (1 to 3600), else the ones given.
int read_stall_seconds(const IniFile& file, int seconds);

}  // namespace velmora
