#pragma once
// Keeps the settings file close behind the window: a change of a setting or of a persisted box is written within a
// tick of the window's clock, on a background routine, so a crash loses at most the last second of edits.
// Shut-down, a folder choice and a scheme change save at once. Only what changed is written (settings_file.h).
#include <atomic>
#include <mutex>

#include "config/settings.h"
#include "config/settings_file.h"
#include "app/form.h"

namespace velmora {

class SettingsSaver {
  public:
    SettingsSaver(Form& form, SettingsStore& settings, SettingsFile& file);
    ~SettingsSaver();
    SettingsSaver(const SettingsSaver&) = delete;
    SettingsSaver& operator=(const SettingsSaver&) = delete;

    // Starts noting changes; call once the settings and the boxes hold their start values.
    void follow();
    // Writes the settings file now, on the caller's thread. One save at a time.
    bool save();
    // When something changed since the last save, saves on a background routine.
    void save_if_changed();

  private:
    Form& form_;
    SettingsStore& settings_;
    SettingsFile& file_;
    int form_observer_ = 0;
    int settings_observer_ = 0;
    std::atomic<bool> changed_{false};
    std::mutex saving_;
};

}  // namespace velmora
