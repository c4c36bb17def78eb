#include "app/shutdown.h"

#include "foundation/window_state.h"

namespace velmora {

void shut_down() { desktop().end_program(0); }

bool on_window_close() {
    if (form().checked("选择框_最小化到托盘")) return false;
    shut_down();
    return true;
}

}  // namespace velmora
