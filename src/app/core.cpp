#include "app/core.h"

#include "app/controls.h"
#include "foundation/run_detached.h"

namespace velmora {

Core::Core() {
    // A request held back by risk control waits seconds; the title tells the user why nothing moves.
    service_gate.on_waiting([this](std::chrono::seconds pause) {
        set_window_title(pause.count() > 0 ? risk_wait_text(pause) : std::string());
    });
}

std::string risk_wait_text(std::chrono::seconds pause) {
    return "请求受限，" + std::to_string(pause.count()) + "秒后重试";
}

Core::~Core() {
    session.stop_scheduler();
    // Background routines of the presenters hold references into this object.
    wait_until_idle(std::chrono::minutes(2));
}

void Core::set_window_title(const std::string& text) {
    form.set_text(window_frame, text.empty() ? std::string("Velmora") : "Velmora - " + text);
}

bool Core::request_quit() {
    const SessionCounts counts = session.counts();
    const int unfinished = counts.waiting + counts.preparing + counts.transfers;
    if (unfinished > 0 && !desktop.confirm("还有" + std::to_string(unfinished) +
                                           "个下载任务未完成,退出后下次启动时会继续下载。现在退出吗?")) {
        return false;
    }
    shut_down();
    return true;
}

void Core::shut_down() {
    session.flush_store();
    settings_saver.save();
    desktop.end_program(0);
}

}  // namespace velmora
