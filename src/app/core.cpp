#include "app/core.h"

#include "app/controls.h"
#include "foundation/run_detached.h"

namespace velmora {

Core::Core() = default;

Core::~Core() {
    session.stop_scheduler();
    // Background routines of the presenters hold references into this object.
    wait_until_idle(std::chrono::minutes(2));
}

void Core::set_window_title(const std::string& text) {
    form.set_text(window_frame, text.empty() ? std::string("Velmora") : "Velmora - " + text);
}

void Core::shut_down() {
    settings_saver.save();
    desktop.end_program(0);
}

}  // namespace velmora
