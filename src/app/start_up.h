#pragma once
// The program's state before its window opens.
namespace velmora {

// Makes the home folders, reads the settings file's service and tool sections, gives every control its start
// value in the dark scheme and installs the window's handlers. The program and the window benchmark both start
// this way.
void prepare_program_state();

}  // namespace velmora
