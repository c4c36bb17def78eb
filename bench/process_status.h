#pragma once
// Figures of this process from /proc/self/status, for the whole-program benchmarks.
#include <cstdlib>
#include <fstream>
#include <string>

namespace velmora {

// A field in KiB ("VmHWM" the peak resident size, "VmRSS" the resident size now); -1 when absent.
inline long status_kib(const std::string& field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(field + ":")) return std::atol(line.c_str() + field.size() + 1);
    }
    return -1;
}

}  // namespace velmora

namespace velmora {

// The calling thread's time on a CPU and its time waiting for one (runnable, not run), in milliseconds, as
// /proc/thread-self/schedstat counts them; what is left of a stretch of wall time it was blocked or asleep.
struct ThreadTimes {
    double running = 0;
    double waiting = 0;
};
inline ThreadTimes thread_times() {
    std::ifstream in("/proc/thread-self/schedstat");
    long long running = 0;
    long long waiting = 0;
    in >> running >> waiting;
    return {static_cast<double>(running) / 1e6, static_cast<double>(waiting) / 1e6};
}

}  // namespace velmora
