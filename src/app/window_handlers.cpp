#include "app/window_handlers.h"

#include "app/actions.h"
#include "app/controls.h"
#include "app/menus.h"
#include "app/scheme.h"
#include "app/wire_details.h"
#include "app/wire_pipeline.h"
#include "foundation/window_state.h"

namespace velmora {

void install_window_handlers() {
    set_ui_handler(main_tabs, UiEvent::ContextMenu, [](int, int) { open_exit_menu(60); });
    for (const char* tabs : {main_tabs, settings_tabs}) {
        set_ui_handler(tabs, UiEvent::PageSwitch,
                       [tabs](int page, int previous) { colour_tab_titles(form(), tabs, previous, page); });
    }
    set_ui_handler("下拉框_皮肤", UiEvent::Selected, [](int index, int) { apply_scheme_colours(form(), index + 1); });
    register_pipeline_actions();
    register_details_actions();
}

}  // namespace velmora
