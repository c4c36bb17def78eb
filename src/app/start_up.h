#pragma once
// The program's state before its window opens.
#include <string>

namespace velmora {

class Core;

// Makes the home folders, reads the settings file into the settings, gives every control its layout value and
// then its saved one (the settings boxes show the settings), applies the saved colour scheme, installs the
// window's handlers and starts the check of the session's login. The program and the window benchmark both
// start this way.
void prepare_program_state(Core& core);

// What needs the front end's desktop, once it is installed: the hot key chosen in 下拉框_热键 (the label says
// "热键注册失败" when it cannot be had) and the tick of 选择框_开机启动 from the autostart entry.
void finish_start_up(Core& core);

// Shows what the start found wrong with the settings file (Core::start_problems) as failure notices; once the
// front end's desktop is installed.
void show_start_notices(Core& core);

}  // namespace velmora
