#include "app/start_up.h"

#include <string>

#include "app/controls.h"
#include "app/scheme.h"
#include "app/service_settings.h"
#include "app/tool_settings.h"
#include "app/window_handlers.h"
#include "foundation/home_folder.h"
#include "foundation/window_state.h"

namespace velmora {

void prepare_program_state() {
    ensure_home_folders();
    const std::string settings_file = home_folder() + "/配置/Velmora配置.ini";
    load_service_settings(settings_file);
    load_tool_settings(settings_file);
    load_control_defaults(form());
    apply_scheme_colours(form(), 1);
    install_window_handlers();
}

}  // namespace velmora
