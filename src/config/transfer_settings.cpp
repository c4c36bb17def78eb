#include "config/transfer_settings.h"

#include <charconv>

namespace velmora {

namespace {

// The key's whole number when it lies within the bounds, else the fallback.
int read_bounded(const IniFile& file, const char* key, int least, int most, int fallback) {
    const auto value = file.value(kTransferSection, key);
    if (!value) return fallback;
    int read = 0;
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), read);
    if (error == std::errc() && end == value->data() + value->size() && read >= least && read <= most) return read;
    return fallback;
}

}  // namespace

int read_transfer_tries(const IniFile& file, int tries) { return read_bounded(file, kTriesKey, 1, kMostTries, tries); }

int read_stall_seconds(const IniFile& file, int seconds) { return read_bounded(file, kStallKey, 1, 3600, seconds); }

}  // namespace velmora
