#pragma once
// How the window ends the program: only through Core::shut_down, which ends the process at once without waiting
// for downloads.
namespace velmora {

class Core;

// The window asks before it closes: false keeps it open (hiding to the tray is ticked); otherwise the program ends.
bool on_window_close(Core& core);

}  // namespace velmora
