#pragma once
// What one running copy of Velmora owns without a window: the settings and their file, the gate of the service's
// requests and the download session. velmora-cli runs on this alone; the window's Core builds on it.
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/settings_file.h"
#include "pipeline/download_session.h"
#include "service/service_gate.h"

namespace velmora {

class HeadlessCore {
  public:
    HeadlessCore();
    ~HeadlessCore();
    HeadlessCore(const HeadlessCore&) = delete;
    HeadlessCore& operator=(const HeadlessCore&) = delete;

    // Makes the home folders and reads the settings file into the settings. Returns what the user must learn
    // about the file (see load_settings); the same is kept in start_problems.
    const std::vector<std::string>& load_settings();
    // Writes the settings changed since they were read; see save_settings.
    bool save_settings();

    SettingsFile settings_file;  // the home folder's, found when first read
    SettingsStore settings;
    ServiceGate service_gate;  // every request of the service in the current form
    DownloadSession session{settings, service_gate};
    std::vector<std::string> start_problems;
};

}  // namespace velmora
