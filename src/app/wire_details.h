#pragma once

namespace velmora {

// Connects the details page's controls to their actions: 按钮_解析链接 starts a lookup, choosing a part in
// 下拉框_视频part lists its streams, 按钮_下载4K queues the shown video.
void register_details_actions();

}  // namespace velmora
