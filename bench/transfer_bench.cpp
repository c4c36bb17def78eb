// One download through start_transfer, as the program makes it, for a whole-process comparison with curl and
// aria2c (bench/transfer_compare.sh):
//   transfer_bench URL FILE [SEGMENTS]
// Prints the final report and exits 0 when the whole body arrived.
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "foundation/run_detached.h"
#include "net/file_transfer.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s URL FILE [SEGMENTS]\n", argv[0]);
        return 2;
    }
    velmora::TransferOptions options;
    if (argc == 4) options.segments = std::atoi(argv[3]);
    std::mutex mutex;
    velmora::ProgressReport last;
    velmora::TransferRegistry registry;
    const velmora::TransferStart started = velmora::start_transfer(
        registry, argv[1], argv[2],
        [&](const velmora::ProgressReport& r) {
            std::lock_guard lock(mutex);
            last = r;
        },
        1, "", options);
    if (started != velmora::TransferStart::Started) return 1;
    velmora::wait_until_idle(std::chrono::hours(24));
    std::lock_guard lock(mutex);
    const bool ended = last.event == velmora::TransferEvent::Ended;
    std::printf("%s total %lld transferred %lld elapsed %d ms\n", ended ? "ended" : "not ended",
                static_cast<long long>(last.total), static_cast<long long>(last.transferred), last.elapsed_ms);
    return ended && last.end == velmora::TransferEnd::Complete ? 0 : 1;
}
