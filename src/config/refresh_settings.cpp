/*
 * Reads 刷新's keep share through IniFile::number, with bounds 0 and 100.
 */
#include "config/refresh_settings.h"

namespace velmora {

int read_keep_share(const IniFile& file, int share) {
    return file.number(kRefreshSection, kKeepShareKey, 0, 100, share);
}

}  // namespace velmora
