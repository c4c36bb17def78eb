#pragma once
// How the program ends: only through shut_down, which ends the process at once without waiting for downloads.
namespace velmora {

// Ends the program with exit code 0.
void shut_down();
// The window asks before it closes: false keeps it open (hiding to the tray is ticked); otherwise the program ends.
bool on_window_close();

}  // namespace velmora
