#pragma once
// The row menu of the download list and what its items do to the row it was opened on.
#include <string>
#include <vector>

namespace velmora {

inline constexpr const char* kListMenu = "列表菜单";

// The items of the row menu, in order.
const std::vector<std::string>& list_menu_items();

// Runs the item's action for the row: "打开路径", "重新下载", "播放视频", "清空列表", "复制bv号", "复制json".
// "退出程序" ends the program and belongs to the shell; this answers false for it and for any unknown item.
bool run_list_action(const std::string& item, int row);

}  // namespace velmora
