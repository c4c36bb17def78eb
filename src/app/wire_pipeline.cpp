/*
 * Connects the thread clock, the thread-count buttons and the download list's row menu, each named
 * by its text, to the scheduler and the list actions. The menu calls shut_down for 退出程序 and passes
 * every other item to run_list_action.
 */
#include "app/wire_pipeline.h"

#include "app/actions.h"
#include "app/menus.h"
#include "app/shutdown.h"
#include "pipeline/download_list.h"
#include "pipeline/list_actions.h"
#include "pipeline/scheduler.h"

namespace velmora {

void open_list_menu(int row) {
    // The row is set before the menu opens, so the choice that comes back acts on this row.
    set_menu_target(row);
    open_menu(kListMenu, list_menu_items(), 60);
}

void register_pipeline_actions() {
    set_ui_handler("线程时钟", UiEvent::Tick, [](int, int) { on_scheduler_tick(); });
    set_ui_handler("按钮_最大线程数加", UiEvent::Click, [](int, int) { on_max_threads_plus(); });
    set_ui_handler("按钮_最大线程数减", UiEvent::Click, [](int, int) { on_max_threads_minus(); });
    set_ui_handler(kDownloadList, UiEvent::RowMenu, [](int row, int) { open_list_menu(row); });
    set_menu_handler(kListMenu, [](const std::string& item, int row) {
        if (item == "退出程序") {
            shut_down();
            return;
        }
        run_list_action(item, row);
    });
}

}  // namespace velmora
