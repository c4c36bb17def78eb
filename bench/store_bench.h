#pragma once
// What the store benchmarks share: the fake service's settings and the store's size on disk.
#include <filesystem>
#include <system_error>

#include <string>

#include "config/settings.h"
#include "pipeline/task_store.h"

namespace velmora {

// Every host at the fake service, asked in the original form at full speed, with a session.
inline void use_bench_service(Settings& s, const std::string& base) {
    s.hosts = ServiceHosts{base, base, base, base, base};
    s.hosts.form = ApiForm::Original;
    s.hosts.requests_per_second = 0;
    s.cookies = "SESSDATA=bench";
}

// The store with its WAL.
inline long long store_bytes() {
    long long size = 0;
    std::error_code error;
    for (const char* tail : {"", "-wal"}) {
        const auto bytes = std::filesystem::file_size(store_path() + tail, error);
        if (!error) size += static_cast<long long>(bytes);
    }
    return size;
}

}  // namespace velmora
