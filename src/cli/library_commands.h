#pragma once
// `velmora-cli refresh` and `velmora-cli upload-portraits`: the settings page's 刷新弹幕 and 上传头像 on a
// terminal, with the same rules, naming every file or person as it goes.
#include <cstdio>
#include <optional>
#include <string>

#include "pipeline/headless_core.h"

namespace velmora {

// Renews every ASS file under the folder with the settings' danmaku settings. 0 when none failed, 1 when any
// did or the folder does not exist.
int run_refresh(HeadlessCore& core, const std::string& folder, std::FILE* out, std::FILE* err);

// Uploads the portraits of the media server's persons. The server's address and key come from the settings;
// server (the --server option) and the environment's VELMORA_EMBY_API_KEY stand in for them when given, so
// the key never has to appear on a command line. 0 when the list was read and no upload was refused, else 1.
int run_upload_portraits(HeadlessCore& core, const std::optional<std::string>& server, std::FILE* out,
                         std::FILE* err);

}  // namespace velmora
