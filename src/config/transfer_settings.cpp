#include "config/transfer_settings.h"

#include <charconv>

namespace velmora {

int read_transfer_tries(const IniFile& file, int tries) {
    const auto value = file.value(kTransferSection, kTriesKey);
    if (!value) return tries;
    int read = 0;
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), read);
    if (error == std::errc() && end == value->data() + value->size() && read >= 1 && read <= kMostTries) return read;
    return tries;
}

}  // namespace velmora
