/*
 * Routes pasted or dropped text to one of three places. Text that splits into several links, or
 * into one link that needs a lookup, fills the 下载管理 box. A single video fills the 视频解析 box, and
 * its lookup starts at once. Any other recognised link fills the download box, and unrecognised
 * text gets a failure notice.
 */
#include "app/link_intake.h"

#include "app/control_names.h"
#include "app/controls.h"
#include "app/core.h"
#include "service/batch_source.h"
#include "service/link_resolution.h"

namespace velmora {

namespace {
constexpr int kDownloadsPage = 0;
constexpr int kDetailsPage = 1;
}  // namespace

bool take_link(Core& core, const std::string& text) {
    const ServiceHosts hosts = core.settings.get().hosts;
    const std::vector<std::string> lines = split_links(text);
    // Several links, a short link or an av number wait in the batch box: the service is asked only when
    // 解析下载 queues them.
    if (lines.size() > 1 || (lines.size() == 1 && needs_lookup(lines.front(), hosts))) {
        std::string box;
        // Joins the lines with newlines and no leading one, so the lines "a" and "b" become
        // "a\nb".
        for (const std::string& line : lines) box += (box.empty() ? "" : "\n") + line;
        core.form.set_text(control::编辑框_解析下载, box);
        core.form.set_tab_page(main_tabs, kDownloadsPage);
        return true;
    }
    // The whole text is classified, not lines.front(), so this is also the path when split_links
    // found no line at all.
    const BatchLink link = classify_batch_link(text, hosts);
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
    // The classified link, not the raw pasted text, goes into the box.
    core.form.set_text(control::编辑框_解析下载, link.link);
    core.form.set_tab_page(main_tabs, kDownloadsPage);
    return true;
}

}  // namespace velmora
