#include "config/transfer_settings.h"

namespace velmora {

int read_transfer_tries(const IniFile& file, int tries) {
    return file.number(kTransferSection, kTriesKey, 1, kMostTries, tries);
}

}  // namespace velmora
