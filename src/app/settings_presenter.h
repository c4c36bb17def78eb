#pragma once
// Keeps the settings controls of the window and the typed settings equal both ways: a user's edit changes the
// settings, a change of the settings (loaded, or made by an action) shows in the controls.
#include "app/form.h"
#include "config/settings.h"

namespace velmora {

class SettingsPresenter {
  public:
    SettingsPresenter(Form& form, SettingsStore& settings);
    ~SettingsPresenter();
    SettingsPresenter(const SettingsPresenter&) = delete;
    SettingsPresenter& operator=(const SettingsPresenter&) = delete;

    // The controls' values over the settings; what no control holds (hosts, tools) is kept.
    Settings read_controls(Settings settings) const;
    // Writes into the controls only the values that differ, so an edit in progress is not disturbed.
    void write_controls(const Settings& settings);

    // Shows the settings in the controls, then follows both sides. Call once the settings are read.
    void start();

  private:
    Form& form_;
    SettingsStore& settings_;
    int form_observer_ = 0;
    int settings_observer_ = 0;
};

}  // namespace velmora
