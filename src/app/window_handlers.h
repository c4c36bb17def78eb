#pragma once
// Handlers of the window's own events: the page tabs' exit menu, the tab title colours and the scheme choice.
namespace velmora {

void install_window_handlers();

}  // namespace velmora
