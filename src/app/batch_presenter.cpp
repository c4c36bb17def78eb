#include "app/batch_presenter.h"

#include "app/control_names.h"
#include "app/core.h"
#include "foundation/run_detached.h"
#include "service/link_resolution.h"
#include "words/batch_words.h"

namespace velmora {

std::string batch_notice_kind(const BatchOutcome& outcome) {
    if (outcome.failed == 0 && !outcome.listing_failed) return "完成";
    // Nothing queued is a failure; some queued and some not, neither a tick nor a cross.
    return outcome.queued == 0 ? "失败" : "提示";
}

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
    const std::vector<std::string> lines = split_links(core_.form.text(control::编辑框_解析下载));
    const bool whole_collection = core_.form.checked(control::选择框_整个合集);
    if (lines.empty()) core_.desktop.show_notice("无法解析链接", "失败");
    for (const std::string& line : lines) {
        const ResolvedLink resolved = resolve_link(line, hosts, core_.service_gate, core_.settings.get().cookies);
        if (resolved.link.empty()) {
            core_.desktop.show_notice(line + ": " + resolved.refusal, "失败");
            continue;
        }
        BatchLink link = classify_batch_link(resolved.link, hosts);
        if (link.kind == BatchKind::Unknown) {
            core_.desktop.show_notice("无法解析链接", "失败");
            continue;
        }
        // Several links stay in the box as typed; one is shown as it is listed.
        if (link.rewritten && lines.size() == 1) core_.form.set_text(control::编辑框_解析下载, link.link);
        link.whole_collection = whole_collection;
        // The settings decide whether picture and sound come apart, as for any video queued without a choice.
        const BatchOutcome outcome = velmora::queue_batch(core_, link);
        if (link.kind != BatchKind::Video || link.whole_collection) {
            const std::string text = batch_completion_text(link.kind, outcome);
            core_.desktop.show_notice(text, batch_notice_kind(outcome));
            if (outcome.queued > 0) core_.desktop.notify("任务已添加", text);
        }
    }
    core_.busy.release(kBusyBatch);
}

}  // namespace velmora
