/*
 * Connects three details-page controls, named by their text, to the functions for the lookup, the
 * part choice and the download.
 */
#include "app/wire_details.h"

#include "app/actions.h"
#include "pipeline/queue_video.h"
#include "service/streams.h"
#include "service/video_details.h"

namespace velmora {

void register_details_actions() {
    set_ui_handler("按钮_解析链接", UiEvent::Click, [](int, int) { start_video_details(); });
    set_ui_handler("下拉框_视频part", UiEvent::Selected, [](int, int) { on_part_selected(); });
    set_ui_handler("按钮_下载4K", UiEvent::Click, [](int, int) { on_download_clicked(); });
}

}  // namespace velmora
