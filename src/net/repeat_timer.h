#pragma once
// Calls a routine on a thread of its own: once at start, again after the initial delay and then every interval,
// until stopped. stop() returns only when the routine has run for the last time, so a caller that stops the timer
// knows no call is still on its way.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace velmora {

class RepeatTimer {
public:
    RepeatTimer() = default;
    RepeatTimer(const RepeatTimer&) = delete;
    RepeatTimer& operator=(const RepeatTimer&) = delete;
    ~RepeatTimer();

    // False when the timer already runs or its thread cannot be started (the routine is then not called).
    bool start(std::function<void()> routine, std::chrono::milliseconds interval,
               std::chrono::milliseconds initial_delay);
    // Ends the waits at once; the first call at start is always made. Safe when the timer never ran.
    void stop();

private:
    void loop(std::function<void()> routine, std::chrono::milliseconds interval,
              std::chrono::milliseconds initial_delay);

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace velmora
