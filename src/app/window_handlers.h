#pragma once
// The window's actions: what each click, choice, page switch, menu and tick of the window does.
namespace velmora {

class Core;

void install_window_handlers(Core& core);

}  // namespace velmora
