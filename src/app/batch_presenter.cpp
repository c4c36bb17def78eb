#include "app/batch_presenter.h"

#include "app/control_names.h"
#include "app/core.h"
#include "foundation/run_detached.h"

namespace velmora {

BatchPresenter::BatchPresenter(Core& core) : core_(core) {}

bool BatchPresenter::start_batch() {
    if (!core_.busy.claim(kBusyBatch)) {
        core_.desktop.show_notice("请稍后再添加", "失败");
        return false;
    }
    run_detached([this] { queue_batch(); });
    return true;
}

void BatchPresenter::queue_batch() {
    const ServiceHosts hosts = core_.settings.get().hosts;
    const BatchLink link = classify_batch_link(core_.form.text(control::编辑框_解析下载), hosts);
    if (link.kind == BatchKind::Unknown) {
        core_.desktop.show_notice("无法解析链接", "失败");
    } else {
        if (link.rewritten) core_.form.set_text(control::编辑框_解析下载, link.link);
        // The settings decide whether picture and sound come apart, as for any video queued without a choice.
        const BatchOutcome outcome = velmora::queue_batch(core_, link);
        if (link.kind != BatchKind::Video) core_.desktop.show_notice(batch_completion_text(link.kind, outcome), "完成");
    }
    core_.busy.release(kBusyBatch);
}

}  // namespace velmora
