/*
 * A mutex-guarded map from control and event to one handler: set_handler writes or erases it, and
 * ui_event copies it out and calls it.
 */
#include "app/actions.h"

namespace velmora {

void Actions::set_handler(const std::string& control, UiEvent event, UiHandler handler) {
    std::lock_guard lock(mutex_);
    if (handler)
        handlers_[{control, event}] = std::move(handler);
    else
        handlers_.erase({control, event});
}

bool Actions::ui_event(const std::string& control, UiEvent event, int index, int previous) {
    UiHandler handler;
    {
        std::lock_guard lock(mutex_);
        auto it = handlers_.find({control, event});
        if (it == handlers_.end()) return false;
        handler = it->second;  // a copy: the handler may replace itself
    }
    // Called after the lock is released, because std::mutex is not recursive and a handler that
    // calls set_handler would otherwise deadlock.
    handler(index, previous);
    return true;
}

}  // namespace velmora
