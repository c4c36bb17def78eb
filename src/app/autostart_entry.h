#pragma once
// Starting with the desktop session: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/velmora.desktop, whose
// Exec is the program's full path.
#include <string>

namespace velmora {

std::string autostart_entry_path();
// The entry's text for the program; the path is quoted as the desktop entry rules ask when it holds blanks or
// other reserved characters. Empty for a path that no entry can hold (a line break).
std::string autostart_entry_text(const std::string& program);

bool autostart_entry_exists();
// Writes the entry (under a temporary name, then renamed into place); false when it cannot be written.
bool write_autostart_entry(const std::string& program);
// True when no entry is left.
bool remove_autostart_entry();

}  // namespace velmora
