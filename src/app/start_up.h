#pragma once
// The program's state before its window opens.
#include <string>

namespace velmora {

class Core;

// Makes the home folders, reads the settings file's service and tool sections, gives every control its layout
// value and then its saved one, applies the saved colour scheme, takes the settings from the controls, installs the window's handlers and starts the
// check of the session's login. The program and the window benchmark both start this way.
void prepare_program_state(Core& core);

// What needs the front end's desktop, once it is installed: the hot key chosen in 下拉框_热键 (the label says
// "热键注册失败" when it cannot be had) and the tick of 选择框_开机启动 from the autostart entry.
void finish_start_up(Core& core);

// The settings file in the home folder.
std::string settings_path();

// What the user must learn once a front end is there: a settings file that exists but cannot be read, whose
// hosts and tools were then left at their defaults. Empty when there is nothing to say.
std::string settings_file_problem();
// Shows settings_file_problem as a failure notice, when there is one; for front ends with a desktop installed.
void show_start_notices(Core& core);

}  // namespace velmora
