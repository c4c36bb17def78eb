/*
 * Runs a routine on a thread of its own. start launches loop, which calls the routine at once,
 * then waits on the condition variable for the initial delay and after that for each interval.
 * stop sets stopping_ under the mutex, wakes the wait and joins the thread.
 */
#include "net/repeat_timer.h"

#include <system_error>

namespace velmora {

RepeatTimer::~RepeatTimer() { stop(); }

bool RepeatTimer::start(std::function<void()> routine, std::chrono::milliseconds interval,
                        std::chrono::milliseconds initial_delay) {
    // A second start while the thread is still running is refused.
    if (thread_.joinable()) return false;
    {
        std::lock_guard lock(mutex_);
        // stopping_ is reset so that a timer stopped earlier can be started again.
        stopping_ = false;
    }
    try {
        thread_ = std::thread(&RepeatTimer::loop, this, std::move(routine), interval, initial_delay);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void RepeatTimer::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void RepeatTimer::loop(std::function<void()> routine, std::chrono::milliseconds interval,
                       std::chrono::milliseconds initial_delay) {
    routine();
    auto wait = initial_delay;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // The predicate is checked before the wait begins, so a stop that came earlier returns
            // at once. The routine runs outside the lock, so stop is never blocked by it.
            if (wake_.wait_for(lock, wait, [this] { return stopping_; })) return;
        }
        routine();
        wait = interval;
    }
}

}  // namespace velmora
