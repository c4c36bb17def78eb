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
