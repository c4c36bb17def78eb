#pragma once
// The section 下载 of the settings file: how hard a transfer tries before it fails.
#include <string>

namespace velmora {

inline constexpr const char* kTransferSection = "下载";
inline constexpr const char* kTriesKey = "重试次数";
inline constexpr int kMostTries = 20;

// The requests per transfer the section names (1 to kMostTries), else the one given. The key is written with
// the value given when missing, so the user finds where to change it.
int load_transfer_tries(const std::string& settings_file, int tries);

}  // namespace velmora
