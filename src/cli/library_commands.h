#pragma once
// `velmora-cli refresh` and `velmora-cli upload-portraits`: the settings page's 刷新弹幕 and 上传头像 on a
// terminal, with the same rules, naming every file or person as it goes.
#include <cstdio>
#include <optional>
#include <string>

#include "pipeline/headless_core.h"

namespace velmora {

// Renews every ASS file under the folder with the settings' danmaku settings and adds the part files an older
// library lacks (renew_nfo: and writes each tvshow.nfo anew). 0 when no subtitle failed, 1 when any did or the
// folder does not exist; a part file that could not be added is told, not counted.
int run_refresh(HeadlessCore& core, const std::string& folder, bool renew_nfo, std::FILE* out, std::FILE* err);

// Uploads the portraits of the media server's persons. The server's address and key come from the settings;
// server (the --server option) and the environment's VELMORA_EMBY_API_KEY stand in for them when given, so
// the key never has to appear on a command line. 0 when the list was read and no upload was refused, else 1.
int run_upload_portraits(HeadlessCore& core, const std::optional<std::string>& server, std::FILE* out,
                         std::FILE* err);

}  // namespace velmora
