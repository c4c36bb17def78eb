/*
 * Reads the service section of the settings file into a ServiceHosts, starting from the values
 * passed in. section_keys pairs each key with a reader and a writer: five address fields through
 * member pointers, then the API form, the pace and the user agent. A value that fails to parse
 * leaves the incoming value in place. Keys missing from the file are written with the values now
 * held, and the file is saved. When the file fails to load, the incoming hosts are returned
 * unchanged and nothing is written.
 */
#include "app/service_settings.h"

#include <array>
#include <charconv>
#include <functional>
#include <optional>
#include <utility>

#include "app/ini_file.h"
#include "net/http_text.h"

namespace velmora {
namespace {

using Field = std::string ServiceHosts::*;

// Member pointers let one loop in section_keys build the reader and writer for all five address
// fields.
constexpr std::array<std::pair<const char*, Field>, 5> kFields{{
    {kMainSiteKey, &ServiceHosts::main_site},
    {kApiKey, &ServiceHosts::api},
    {kPassportKey, &ServiceHosts::passport},
    {kCommentKey, &ServiceHosts::comment},
    {kSpaceKey, &ServiceHosts::space},
}};

std::string form_word(ApiForm form) {
    return form == ApiForm::Original ? kOriginalFormWord : kCurrentFormWord;
}

// Any other word gives nullopt, so the reader keeps the form already held.
std::optional<ApiForm> read_form(const std::string& word) {
    if (word == kCurrentFormWord) return ApiForm::Current;
    if (word == kOriginalFormWord) return ApiForm::Original;
    return std::nullopt;
}

// The whole text must be a number from 0 to 100. "30" gives 30, while "101", "-5", "12abc", " 12"
// and "" all give nullopt, because from_chars neither skips spaces nor stops the check at trailing
// text.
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
    std::function<void(const std::string&, ServiceHosts&)> read;
    std::function<std::string(const ServiceHosts&)> write;
};

std::vector<Key> section_keys() {
    std::vector<Key> keys;
    for (const auto& [name, field] : kFields) {
        keys.push_back({name,
                        [field](const std::string& value, ServiceHosts& hosts) {
                            // When normalize_base_address returns empty, the address already held
                            // is kept.
                            if (std::string address = normalize_base_address(value); !address.empty()) {
                                hosts.*field = address;
                            }
                        },
                        [field](const ServiceHosts& hosts) { return hosts.*field; }});
    }
    keys.push_back({kApiFormKey,
                    [](const std::string& value, ServiceHosts& hosts) {
                        if (const auto form = read_form(value)) hosts.form = *form;
                    },
                    [](const ServiceHosts& hosts) { return form_word(hosts.form); }});
    keys.push_back({kPaceKey,
                    [](const std::string& value, ServiceHosts& hosts) {
                        if (const auto pace = read_pace(value)) hosts.requests_per_second = *pace;
                    },
                    [](const ServiceHosts& hosts) { return std::to_string(hosts.requests_per_second); }});
    keys.push_back({kUserAgentKey,
                    [](const std::string& value, ServiceHosts& hosts) { hosts.user_agent = single_line(value); },
                    [](const ServiceHosts& hosts) { return hosts.user_agent; }});
    return keys;
}

}  // namespace

ServiceHosts load_service_settings(const std::string& settings_file, ServiceHosts hosts) {
    IniFile file;
    if (!file.load(settings_file)) return hosts;

    const std::vector<Key> keys = section_keys();
    // Tracked so that the file is rewritten only when at least one key is absent.
    bool missing = false;
    for (const Key& key : keys) {
        if (const auto value = file.value(kServiceSection, key.name)) {
            key.read(*value, hosts);
        } else {
            missing = true;
        }
    }
    if (missing) {
        for (const Key& key : keys) {
            // Only absent keys are written. A key that is present but unparsable, such as a pace
            // of "abc", keeps its text in the file, while hosts holds the incoming value.
            if (!file.value(kServiceSection, key.name))
                file.set_value(kServiceSection, key.name, key.write(hosts));
        }
        file.save(settings_file);
    }
    return hosts;
}

}  // namespace velmora
