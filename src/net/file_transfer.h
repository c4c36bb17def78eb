#pragma once
// Background download of one file with one HTTP GET, reporting progress every half second.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "net/repeat_timer.h"
#include "net/speed_meter.h"

namespace velmora {

// Report kinds.
inline constexpr int kTransferStarted = 1;
inline constexpr int kTransferRunning = 2;
inline constexpr int kTransferEnded = 3;
inline constexpr int kTransferReadFailed = -1;
// The only report of a transfer that ended before its file was open: no connection, an error status, no body,
// a file that cannot be opened. Nothing was written and no other report comes.
inline constexpr int kTransferNotStarted = -2;

struct ProgressReport {
    std::int64_t id = 0;           // the transfer's owner, as given to start_transfer
    int kind = 0;
    std::int64_t total = 0;        // Content-Length; 0 when the response had none
    std::int64_t transferred = 0;  // bytes written to the file so far
    std::int64_t remaining = 0;    // total - transferred; 0 when the total is 0
    float fraction = 0.0f;         // transferred / total; 0 when the total is 0
    float speed = 0.0f;            // KiB per second, averaged over the last samples
    std::int32_t elapsed_ms = 0;   // since the file was opened
    std::string path;
};

// Called on the transfer's report thread (kinds 1, 2) and its run thread (kinds -1, -2, 3); never twice at once
// for one transfer, in the order made, and never after the kind-3 report.
using ProgressCallback = std::function<void(const ProgressReport&)>;

// The transfers of one owner (a download session) that have started and not yet ended. It must outlive them.
class TransferRegistry {
  public:
    // Transfers started and not yet ended, whether or not they have reported yet.
    int count() const;

  private:
    friend int start_transfer(TransferRegistry&, const std::string&, const std::string&, ProgressCallback,
                              std::int64_t, const std::string&);
    struct Entry {
        std::uint64_t serial;
        std::int64_t id;
        std::string path;
    };
    bool add(std::int64_t id, const std::string& path, std::uint64_t& serial);
    void remove(std::uint64_t serial);

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t next_serial_ = 1;
};

// Starts fetching url into path in the background. header_text: CR LF separated lines; the first is the user
// agent (with or without its "User-Agent:" name), the others go out as headers of their own; empty gives a
// common browser's agent. Returns 1 started; -1 while a transfer of the registry for the same id (0 excepted)
// or for the same file is still running; 0 when the url or path is empty.
int start_transfer(TransferRegistry& registry, const std::string& url, const std::string& path,
                   ProgressCallback callback, std::int64_t id, const std::string& header_text);

// One transfer. A failure before any byte of the body arrived (no connection, an error status, no body, a file
// that cannot be opened) ends it with the single report of kind -2. Otherwise: kind 1 when the file is open,
// kind 2 every 495 ms after the first 500 ms, kind -1 when reading or writing failed, and kind 3 at the end.
class FileTransfer {
public:
    FileTransfer(std::string url, std::string path, ProgressCallback callback, std::int64_t id,
                 std::string header_text);
    FileTransfer(const FileTransfer&) = delete;
    FileTransfer& operator=(const FileTransfer&) = delete;
    ~FileTransfer();

    // The whole transfer on the calling thread.
    void run();

private:
    static std::size_t on_data(char* data, std::size_t size, std::size_t count, void* self);
    bool open_file(std::int64_t total);
    void report(int kind);

    const std::string url_;
    const std::string path_;
    const ProgressCallback callback_;
    const std::int64_t id_;
    const std::string header_text_;

    void* curl_ = nullptr;  // the easy handle while run() performs
    int file_ = -1;
    std::int64_t total_ = 0;
    std::atomic<std::int64_t> transferred_{0};
    std::mutex sample_mutex_;  // guards count_at_last_report_
    std::int64_t count_at_last_report_ = 0;
    std::chrono::steady_clock::time_point start_time_;
    SpeedMeter speed_meter_;
    RepeatTimer report_timer_;
    bool file_opened_ = false;
    bool started_reported_ = false;
};

}  // namespace velmora
