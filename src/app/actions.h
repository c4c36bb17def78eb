#pragma once
// The window's events, as the view reports them. The view forwards every user action here by control name; the
// areas that own an action register its handler. An event without a handler does nothing.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace velmora {

enum class UiEvent {
    Click,        // a button, label or check box was clicked (a check box's new state is in the form already)
    Selected,     // the user chose combo item `index`
    PageSwitch,   // the user switched a tab control from page `previous` to page `index`
    ContextMenu,  // right click on the control (a tab control's page titles)
    RowMenu,      // right click on list row `index`
    CardMenu,     // right click on card `index`
    CardPlay,     // the play button of card `index`
    CardShown,    // card `index` is about to be shown for the first time since the cards were last replaced
    CardHidden,   // card `index`, shown before, has scrolled far out of view (it is announced again when shown)
    Tick,         // a timer's period elapsed
};

using UiHandler = std::function<void(int index, int previous)>;

// The handlers of the window's events, by control and event. Thread-safe; a handler runs without the lock held,
// so it may replace itself.
class Actions {
  public:
    // Replaces the handler of the control's event; an empty handler removes it.
    void set_handler(const std::string& control, UiEvent event, UiHandler handler);
    // Runs the handler on the caller's thread; false when none is registered.
    bool ui_event(const std::string& control, UiEvent event, int index = -1, int previous = -1);
    bool click(const std::string& control) { return ui_event(control, UiEvent::Click); }

  private:
    std::mutex mutex_;
    std::map<std::pair<std::string, UiEvent>, UiHandler> handlers_;
};

}  // namespace velmora
