#pragma once
// Keeps the settings file close behind the controls: a change of any persisted control is written within a tick
// of the window's clock, on a background routine, so a crash loses at most the last second of edits. Shut-down,
// a folder choice and a scheme change save at once.
#include <atomic>
#include <mutex>

#include "foundation/form.h"

namespace velmora {

class SettingsSaver {
  public:
    explicit SettingsSaver(Form& form);
    ~SettingsSaver();
    SettingsSaver(const SettingsSaver&) = delete;
    SettingsSaver& operator=(const SettingsSaver&) = delete;

    // Starts noting changes of the persisted controls; call once they hold their start values.
    void follow();
    // Writes the settings file now, on the caller's thread. One save at a time.
    bool save();
    // When a persisted control changed since the last save, saves on a background routine.
    void save_if_changed();

  private:
    Form& form_;
    int observer_ = 0;
    std::atomic<bool> changed_{false};
    std::mutex saving_;
};

}  // namespace velmora
