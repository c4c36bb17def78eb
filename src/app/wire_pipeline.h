#pragma once

namespace velmora {

// Connects the download road to the window: the scheduler tick of 线程时钟, the +/− buttons of
// 编辑框_最大线程, and the download list's row menu with its actions.
void register_pipeline_actions();

// The download list's right click on a row: remembers the row and pops up "列表菜单".
void open_list_menu(int row);

}  // namespace velmora
