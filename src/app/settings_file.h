#pragma once
// The window's controls in the settings file: every persisted edit box, check box and combo box under its kind's
// section (编辑框, 选择框, 组合框), keyed by its name. The credentials are written sealed (secret_box.h).
#include <string>

#include "foundation/form.h"

namespace velmora {

// Writes the controls' values into the file, leaving its other sections and keys as they are. False when the
// file cannot be read or written; a file that exists but cannot be read is not overwritten.
bool save_settings(const Form& form, const std::string& settings_file);

// Gives every persisted control its saved value. A missing file, key or an empty value leaves the control as it
// is; so does a sealed credential that cannot be opened. False when the file exists but cannot be read.
bool load_settings(Form& form, const std::string& settings_file);

// Writes one edit box's text into the file, sealed when the box holds a credential, as save_settings would write
// it; for a front end without a window.
bool store_control_text(const std::string& settings_file, const std::string& control, const std::string& text);

}  // namespace velmora
