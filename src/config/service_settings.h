#pragma once
// The section 服务 of the settings file: the base addresses of the video service's hosts, the form of its
// interface and the pace of listings and lookups.
#include <string>
#include <vector>

#include "config/ini_file.h"
#include "net/service_hosts.h"

namespace velmora {

// Keys of the section, in the order they are written.
inline constexpr const char* kServiceSection = "服务";
inline constexpr const char* kMainSiteKey = "主站";
inline constexpr const char* kApiKey = "接口";
inline constexpr const char* kPassportKey = "通行证";
inline constexpr const char* kCommentKey = "弹幕";
inline constexpr const char* kSpaceKey = "空间";
inline constexpr const char* kShortLinkKey = "短链接";
inline constexpr const char* kApiFormKey = "接口形式";
inline constexpr const char* kPaceKey = "每秒请求数";
inline constexpr const char* kUserAgentKey = "浏览器标识";  // empty: the browser name built in
inline constexpr const char* kRenewalKeyKey = "会话续期公钥";  // the base64 body of the PEM public key

// The words of 接口形式.
inline constexpr const char* kCurrentFormWord = "现行";
inline constexpr const char* kOriginalFormWord = "原始";

// Reads the section over the hosts given: a missing key, a form other than 现行 or 原始 or a pace that is not a
// whole number from 0 to 100 keeps what was given. A host that is not a base address is used as the user wrote
// it, so its requests fail rather than quietly going elsewhere, and is named in problems. Nothing is written.
ServiceHosts read_service_settings(const IniFile& file, ServiceHosts hosts, std::vector<std::string>& problems);

}  // namespace velmora
