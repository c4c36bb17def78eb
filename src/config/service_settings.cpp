/*
 * Reads section 服务 into a ServiceHosts through a list of Key entries, each pairing a key name with
 * a parser that updates one field. The six host keys share one parser, built from kFields' member
 * pointers; the other keys carry their own. read_service_settings runs each key whose value is
 * present. It records a problem line only when a parser returns false, and only host keys do that.
 */
#include "config/service_settings.h"

#include <array>
#include <charconv>
#include <functional>
#include <optional>
#include <utility>

#include "net/http_text.h"

namespace velmora {
namespace {

using Field = std::string ServiceHosts::*;

constexpr std::array<std::pair<const char*, Field>, 6> kFields{{
    {kMainSiteKey, &ServiceHosts::main_site},
    {kApiKey, &ServiceHosts::api},
    {kPassportKey, &ServiceHosts::passport},
    {kCommentKey, &ServiceHosts::comment},
    {kSpaceKey, &ServiceHosts::space},
    {kShortLinkKey, &ServiceHosts::short_link},
}};

std::optional<ApiForm> read_form(const std::string& word) {
    if (word == kCurrentFormWord) return ApiForm::Current;
    if (word == kOriginalFormWord) return ApiForm::Original;
    return std::nullopt;
}

// Takes only a whole string from 0 to 100: "50" gives 50, while "50x" (parsing stops short of the
// end), "101" and "-1" give nothing.
std::optional<int> read_pace(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 100)
        return std::nullopt;
    return value;
}

// Every key of the section: how its value is read into the hosts, and how it is written from them.
struct Key {
    const char* name;
    // False when the value is not one the key takes.
    std::function<bool(const std::string&, ServiceHosts&)> read;
};

std::vector<Key> section_keys() {
    std::vector<Key> keys;
    for (const auto& [name, field] : kFields) {
        keys.push_back({name, [field](const std::string& value, ServiceHosts& hosts) {
                            // An empty normalized address marks a value that is not a base
                            // address: the raw value is stored anyway, and false reports it.
                            const std::string address = normalize_base_address(value);
                            hosts.*field = address.empty() ? value : address;
                            return !address.empty();
                        }});
    }
    keys.push_back({kApiFormKey, [](const std::string& value, ServiceHosts& hosts) {
                        // An unknown word keeps the form given and still counts as accepted, so it
                        // is never reported.
                        if (const auto form = read_form(value)) hosts.form = *form;
                        return true;
                    }});
    keys.push_back({kPaceKey, [](const std::string& value, ServiceHosts& hosts) {
                        if (const auto pace = read_pace(value)) hosts.requests_per_second = *pace;
                        return true;
                    }});
    keys.push_back({kUserAgentKey, [](const std::string& value, ServiceHosts& hosts) {
                        hosts.user_agent = single_line(value);
                        return true;
                    }});
    keys.push_back({kRenewalKeyKey, [](const std::string& value, ServiceHosts& hosts) {
                        // An empty value leaves the renewal key that was given, unlike the user
                        // agent, where an empty value is stored.
                        if (!value.empty()) hosts.renewal_key = single_line(value);
                        return true;
                    }});
    return keys;
}

}  // namespace

ServiceHosts read_service_settings(const IniFile& file, ServiceHosts hosts, std::vector<std::string>& problems) {
    for (const Key& key : section_keys()) {
        const auto value = file.value(kServiceSection, key.name);
        if (value && !key.read(*value, hosts)) {
            problems.push_back(std::string("[") + kServiceSection + "] " + key.name + "=" + *value + " 不是有效的地址");
        }
    }
    return hosts;
}

}  // namespace velmora
