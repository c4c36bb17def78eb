/*
 * Forwards the exit to the installed desktop, or ends the process at once with std::_Exit when
 * none is installed.
 */
#include "foundation/desktop_slot.h"

#include <cstdlib>

namespace velmora {

void DesktopSlot::end_program(int code) {
    if (Desktop* d = installed_.load()) {
        d->end_program(code);
        return;
    }
    std::_Exit(code);
}

}  // namespace velmora
