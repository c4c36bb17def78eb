#pragma once
// Every background routine starts here: a detached thread, counted so tests can wait until all have ended.
#include <chrono>
#include <functional>

namespace velmora {

void run_detached(std::function<void()> routine);
// Number of detached routines still running.
int detached_running();
// Waits until no detached routine runs; false when the time-out passed first.
bool wait_until_idle(std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace velmora
