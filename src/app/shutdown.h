#pragma once
// How the window ends the program: only through Core::shut_down, which saves the settings and ends the process at
// once without waiting for downloads.
namespace velmora {

class Core;

// Asked when the window is told to close: false when it is to stay (隐藏到托盘 is ticked and the desktop has a
// tray to hide it in); true when the program is to end. Without a tray the close button always ends it.
bool can_close(Core& core, bool tray_present);

}  // namespace velmora
