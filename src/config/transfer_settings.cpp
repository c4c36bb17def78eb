/*
 * Reads the 下载 section's try count and stall seconds, each clamped to its range, with the given
 * value as fallback.
 */
#include "config/transfer_settings.h"

namespace velmora {

int read_transfer_tries(const IniFile& file, int tries) {
    return file.number(kTransferSection, kTriesKey, 1, kMostTries, tries);
}

int read_stall_seconds(const IniFile& file, int seconds) {
    return file.number(kTransferSection, kStallKey, 1, 3600, seconds);
}

}  // namespace velmora
