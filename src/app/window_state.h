#pragma once
// The window's own state in the settings file: every persisted box that holds no setting (the details page's
// fields, the combo boxes' lists, the scheme, the hot key...), under its kind's section (编辑框, 选择框, 组合框)
// and its name. The settings themselves go through stored_settings.h.
#include "config/settings_file.h"
#include "app/form.h"

namespace velmora {

// Gives those boxes their values from the file's last read; a missing or empty value leaves a box as it is. The
// values are the base of later saves.
void load_window_state(Form& form, SettingsFile& file);

// Writes the boxes whose value changed since it was read, leaving every other key of the file as it is. False
// when the file could not be written.
bool save_window_state(const Form& form, SettingsFile& file);

}  // namespace velmora
