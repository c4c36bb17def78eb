// One download through start_transfer, as the program makes it, for a whole-process comparison with curl:
//   transfer_bench URL FILE
// Prints the final report and exits 0 when the whole body arrived.
#include <cstdio>
#include <mutex>

#include "foundation/run_detached.h"
#include "net/file_transfer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s URL FILE\n", argv[0]);
        return 2;
    }
    std::mutex mutex;
    velmora::ProgressReport last;
    velmora::TransferRegistry registry;
    const int started = velmora::start_transfer(
        registry, argv[1], argv[2],
        [&](const velmora::ProgressReport& r) {
            std::lock_guard lock(mutex);
            last = r;
        },
        1, "");
    if (started != 1) return 1;
    velmora::wait_until_idle(std::chrono::hours(24));
    std::lock_guard lock(mutex);
    std::printf("kind %d total %lld transferred %lld elapsed %d ms\n", last.kind,
                static_cast<long long>(last.total), static_cast<long long>(last.transferred), last.elapsed_ms);
    return last.kind == velmora::kTransferEnded && last.total > 0 && last.transferred == last.total ? 0 : 1;
}
