#include "app/shutdown.h"

#include "app/core.h"

namespace velmora {

bool on_window_close(Core& core) {
    if (core.settings.get().hide_to_tray) return false;
    core.shut_down();
    return true;
}

}  // namespace velmora
