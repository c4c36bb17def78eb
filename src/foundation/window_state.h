#pragma once
// The window's shared objects: the control model, the desktop, and the helpers every action shares.
#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "foundation/desktop.h"
#include "foundation/form.h"

namespace velmora {

// The one control model of the program.
Form& form();
// The desktop in use; the Qt side or a test installs it before any action runs.
Desktop& desktop();
void install_desktop(Desktop* desktop);

// Guards the download list's rows and cells and running_transfers.
std::mutex& list_lock();

// Seven flags counted from 1; a flag is 1 while its long action runs.
class BusyFlags {
public:
    std::atomic<int>& operator[](int flag) { return flags_.at(static_cast<std::size_t>(flag - 1)); }

private:
    std::array<std::atomic<int>, 7> flags_{};
};
BusyFlags& busy_flags();

// Text colour of the current colour scheme; 0 until the first scheme is applied.
std::atomic<std::uint32_t>& scheme_text_colour();

// "Velmora" for an empty text, else "Velmora - " + text.
void set_window_title(const std::string& text);

}  // namespace velmora
