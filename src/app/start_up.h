#pragma once
// The program's state before its window opens.
#include <string>

namespace velmora {

class Core;

// Makes the home folders, reads the settings file's service and tool sections, gives every control its start
// value in the dark scheme, takes the settings from the controls, installs the window's handlers and starts the
// check of the session's login. The program and the window benchmark both start this way.
void prepare_program_state(Core& core);

// The settings file in the home folder.
std::string settings_path();

}  // namespace velmora
