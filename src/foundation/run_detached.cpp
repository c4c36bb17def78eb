#include "foundation/run_detached.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace velmora {

namespace {

struct Registry {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
};

// Never destroyed: a detached routine may still end after main has returned.
Registry& registry() {
    static auto* instance = new Registry;
    return *instance;
}

}  // namespace

void run_detached(std::function<void()> routine) {
    Registry& r = registry();
    {
        std::lock_guard lock(r.mutex);
        ++r.running;
    }
    const auto finished = [&r] {
        std::lock_guard lock(r.mutex);
        if (--r.running == 0) r.idle.notify_all();
    };
    try {
        std::thread([routine = std::move(routine), finished] {
            if (routine) routine();
            finished();
        }).detach();
    } catch (const std::system_error&) {
        // No thread could be made: the routine does not run, and the count must not wait for it.
        finished();
    }
}

int detached_running() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.running;
}

bool wait_until_idle(std::chrono::milliseconds timeout) {
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    return r.idle.wait_for(lock, timeout, [&r] { return r.running == 0; });
}

}  // namespace velmora
