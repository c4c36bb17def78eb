/*
 * Reads how many requests a transfer makes from the settings file, and adds the key with the given
 * count when it is missing.
 */
#include "app/transfer_settings.h"

#include <charconv>

#include "app/ini_file.h"

namespace velmora {

int load_transfer_tries(const std::string& settings_file, int tries) {
    IniFile file;
    if (!file.load(settings_file)) return tries;
    if (const auto value = file.value(kTransferSection, kTriesKey)) {
        int read = 0;
        const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), read);
        // The whole text must be a number from 1 to kMostTries, so "3x", "0" or "21" give back the
        // given count and the file is not rewritten.
        if (error == std::errc() && end == value->data() + value->size() && read >= 1 && read <= kMostTries) {
            return read;
        }
        return tries;
    }
    if (file.set_value(kTransferSection, kTriesKey, std::to_string(tries))) file.save(settings_file);
    return tries;
}

}  // namespace velmora
