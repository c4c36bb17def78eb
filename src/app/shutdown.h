#pragma once
// How the window ends the program: only through Core::shut_down, which saves the settings and ends the process at
// once without waiting for downloads.
namespace velmora {

class Core;

// Asked when the window is told to close: false when it is to stay (隐藏到托盘 is ticked; the window then hides in
// the tray, or is minimised where the desktop has no tray); true when the program is to end.
bool can_close(Core& core);

}  // namespace velmora
