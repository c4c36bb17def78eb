#pragma once
// The section 服务 of the settings file: the base addresses of the video service's hosts.
#include <string>

#include "net/service_hosts.h"

namespace velmora {

// Keys of the section, in the order they are written.
inline constexpr const char* kServiceSection = "服务";
inline constexpr const char* kMainSiteKey = "主站";
inline constexpr const char* kApiKey = "接口";
inline constexpr const char* kPassportKey = "通行证";
inline constexpr const char* kCommentKey = "弹幕";
inline constexpr const char* kSpaceKey = "空间";

// Reads the section over the hosts given. A missing file or key, or a value that is not a base address, keeps
// the address given. Keys that were missing are then written with the addresses in use, so
// the user finds them in the file; other sections stay untouched. Returns the hosts now in use.
ServiceHosts load_service_settings(const std::string& settings_file, ServiceHosts hosts = {});

}  // namespace velmora
