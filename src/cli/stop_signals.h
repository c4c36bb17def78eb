#pragma once
// SIGINT and SIGTERM as a request to stop `sync --every` between rounds; a second signal ends the process as
// the default would.
#include <chrono>

namespace velmora {

void watch_stop_signals();
// Waits the time out; false as soon as a stop was asked (before or during the wait).
bool pause_unless_stopped(std::chrono::milliseconds time);

}  // namespace velmora
