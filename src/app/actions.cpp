#include "app/actions.h"

#include <map>
#include <mutex>
#include <utility>

namespace velmora {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::pair<std::string, UiEvent>, UiHandler> handlers;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

void set_ui_handler(const std::string& control, UiEvent event, UiHandler handler) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (handler)
        r.handlers[{control, event}] = std::move(handler);
    else
        r.handlers.erase({control, event});
}

bool ui_event(const std::string& control, UiEvent event, int index, int previous) {
    UiHandler handler;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.handlers.find({control, event});
        if (it == r.handlers.end()) return false;
        handler = it->second;  // a copy: the handler may replace itself
    }
    handler(index, previous);
    return true;
}

}  // namespace velmora
