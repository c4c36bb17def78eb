#include "app/service_settings.h"

#include <array>
#include <utility>

#include "app/ini_file.h"

namespace velmora {
namespace {

using Field = std::string ServiceHosts::*;

constexpr std::array<std::pair<const char*, Field>, 5> kFields{{
    {kMainSiteKey, &ServiceHosts::main_site},
    {kApiKey, &ServiceHosts::api},
    {kPassportKey, &ServiceHosts::passport},
    {kCommentKey, &ServiceHosts::comment},
    {kSpaceKey, &ServiceHosts::space},
}};

}  // namespace

ServiceHosts load_service_settings(const std::string& settings_file, ServiceHosts hosts) {
    IniFile file;
    if (!file.load(settings_file)) return hosts;

    bool missing = false;
    for (const auto& [key, field] : kFields) {
        const auto value = file.value(kServiceSection, key);
        if (!value) {
            missing = true;
            continue;
        }
        if (std::string address = normalize_base_address(*value); !address.empty()) hosts.*field = address;
    }
    if (missing) {
        for (const auto& [key, field] : kFields) {
            if (!file.value(kServiceSection, key)) file.set_value(kServiceSection, key, hosts.*field);
        }
        file.save(settings_file);
    }
    return hosts;
}

}  // namespace velmora
