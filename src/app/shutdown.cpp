/*
 * The window stays open only if there is a tray and hide-to-tray is ticked.
 */
#include "app/shutdown.h"

#include "app/core.h"

namespace velmora {

bool can_close(Core& core, bool tray_present) { return !(tray_present && core.settings.get().hide_to_tray); }

}  // namespace velmora
