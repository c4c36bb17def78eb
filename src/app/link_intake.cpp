#include "app/link_intake.h"

#include "app/control_names.h"
#include "app/controls.h"
#include "app/core.h"
#include "service/batch_source.h"

namespace velmora {

namespace {
constexpr int kDownloadsPage = 0;
constexpr int kDetailsPage = 1;
}  // namespace

bool take_link(Core& core, const std::string& text) {
    const BatchLink link = classify_batch_link(text, core.settings.get().hosts);
    if (link.kind == BatchKind::Unknown) {
        core.desktop.show_notice("没有可以解析的链接", "失败");
        return false;
    }
    if (link.kind == BatchKind::Video) {
        core.form.set_text(control::编辑框_解析链接, link.bvid);
        core.form.set_tab_page(main_tabs, kDetailsPage);
        core.details_presenter.start_lookup();
        return true;
    }
    core.form.set_text(control::编辑框_解析下载, link.link);
    core.form.set_tab_page(main_tabs, kDownloadsPage);
    return true;
}

}  // namespace velmora
