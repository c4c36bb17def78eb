/*
 * Turns SIGINT and SIGTERM into a flag that pause_unless_stopped polls while it sleeps.
 * watch_stop_signals must run first; until then a signal keeps its default action.
 */
#include "cli/stop_signals.h"

#include <signal.h>

#include <algorithm>
#include <thread>

namespace velmora {
namespace {

volatile sig_atomic_t stop_asked = 0;

void on_stop(int) { stop_asked = 1; }

}  // namespace

void watch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action once the handler has run, so a second signal ends
    // the process.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool pause_unless_stopped(std::chrono::milliseconds time) {
    // Sleeping at most 200 ms at a time means a stop is noticed within one slice.
    constexpr auto kSlice = std::chrono::milliseconds(200);
    const auto end = std::chrono::steady_clock::now() + time;
    while (stop_asked == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSlice, end - now));
    }
    return false;
}

}  // namespace velmora
