#pragma once
// Background download of one file, reporting progress every half second. The body goes into a part file beside
// the final name (part_file.h) and gets the final name only when complete; a part file left by an earlier run is
// resumed with a Range request. Cut bodies, lost connections and server errors are tried again.
#include <atomic>
#include <chrono>
#include <deque>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/part_file.h"
#include "net/repeat_timer.h"
#include "net/speed_meter.h"
#include "net/transfer_problem.h"

namespace velmora {

// What a report tells.
enum class TransferEvent {
    Started,     // the first answer is taken and the file is open
    Running,     // every 495 ms after the first 500 ms
    Ended,       // the last report of a transfer that started; end says how
    ReadFailed,  // a try broke off
    // The only report of a transfer that ended before its file was open: no connection, an error status, no
    // body, a file that cannot be opened. Nothing was written and no other report comes.
    NotStarted,
    Retrying,  // a try failed and the next one starts after a pause; attempt is the coming try's number
};

// What start_transfer did.
enum class TransferStart {
    Started,
    Busy,       // a transfer of the registry for the same id (0 excepted) or for the same file still runs
    NoAddress,  // the url or the path is empty
};

// How a transfer ended (reports Ended and NotStarted).
enum class TransferEnd {
    Complete,     // every announced byte is in the file under its final name
    Failed,       // the tries ran out, or the server refused the file
    NoLength,     // the answer announced no length: nothing tells a whole body from a cut one
    NotAStream,   // an error page or answer, or a length other than the size probe's
    DiskFull,     // the file system has no room for the body (announced, or a write said so)
    WriteFailed,  // the part file could not be opened or written (problem says why)
};

struct TransferOptions {
    int tries = 1;  // requests in all before the transfer fails
    // A try that receives no byte this long is cut, and tried again as a cut one is (whole seconds, at least 1).
    std::chrono::seconds stall{30};
    // The pause before the second try; each further pause is twice the one before.
    std::chrono::milliseconds first_pause{1000};
    std::int64_t expected_size = -1;  // the size probe's answer; -1 when unknown
    // Further addresses of the same file, taken in turn when one refuses it (403, 404, 410), cannot be reached
    // or stalls. A part goes on from another address when that one announces the same length.
    std::vector<std::string> backups;
    // Asked once for the file's addresses anew when every one has refused, or their deadline has passed:
    // stream addresses expire. Empty answer, or none given: the transfer fails.
    std::function<std::vector<std::string>()> renew_addresses;
    // Connections at once for a server that announces ranges (1 to 16); each fetches its own piece of the file.
    int segments = 1;
};

struct ProgressReport {
    std::int64_t id = 0;           // the transfer's owner, as given to start_transfer
    TransferEvent event = TransferEvent::Started;
    std::int64_t total = 0;        // Content-Length; 0 when the response had none
    std::int64_t transferred = 0;  // bytes written to the file so far
    std::int64_t remaining = 0;    // total - transferred; 0 when the total is 0
    float fraction = 0.0f;         // transferred / total; 0 when the total is 0
    float speed = 0.0f;            // KiB per second, averaged over the last samples
    std::int32_t elapsed_ms = 0;   // since the file was opened
    std::string path;            // the final name
    std::string host;            // Ended, Complete: the host (and port) that served the file
    int attempt = 1;             // the try under way (Retrying: the coming one)
    int tries = 1;
    TransferEnd end = TransferEnd::Failed;  // Ended and NotStarted
    TransferProblem problem;     // WriteFailed: the file and the system's error; Failed: what each address did
};

// Called on the transfer's report thread (Started, Running) and its run thread (the others); never twice at once
// for one transfer, in the order made, and never after the Ended report.
using ProgressCallback = std::function<void(const ProgressReport&)>;

// The transfers of one owner (a download session) that have started and not yet ended. It must outlive them.
class TransferRegistry {
  public:
    // Transfers started and not yet ended, whether or not they have reported yet.
    int count() const;

  private:
    friend TransferStart start_transfer(TransferRegistry&, const std::string&, const std::string&,
                                        ProgressCallback, std::int64_t, const std::string&, TransferOptions);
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
// common browser's agent.
TransferStart start_transfer(TransferRegistry& registry, const std::string& url, const std::string& path,
                             ProgressCallback callback, std::int64_t id, const std::string& header_text,
                             TransferOptions options = {});

// One transfer. Retrying comes before each further try. A transfer whose every try failed before an answer was
// taken (no connection, an error status, no body, an error page, a file that cannot be opened) ends with the
// report NotStarted. Otherwise: Started once the first answer is taken, Running every 495 ms after the first
// 500 ms, ReadFailed when a try broke off, and Ended at the end.
class FileTransfer {
public:
    FileTransfer(std::string url, std::string path, ProgressCallback callback, std::int64_t id,
                 std::string header_text, TransferOptions options = {});
    FileTransfer(const FileTransfer&) = delete;
    FileTransfer& operator=(const FileTransfer&) = delete;
    ~FileTransfer();

    // The whole transfer on the calling thread.
    void run();

private:
    // What one request came to.
    // NextAddress: this address refused or could not be reached; StartOver: the part was dropped as another
    // version of the file, and the next request fetches it whole at once.
    enum class Try { Complete, Retry, NextAddress, StartOver, Stop, Segment };
    // One piece of a file fetched over several connections: bytes [start, end), done of them written. A
    // connection that runs out of work takes over the second half of another's rest: end moves down then.
    struct Segment {
        explicit Segment(const PartSegment& p) : start(p.start), end(p.end), done(p.done) {}
        const std::int64_t start;
        std::atomic<std::int64_t> end;
        std::atomic<std::int64_t> done;
        std::mutex mutex;      // a write and a move of end, so no byte is counted twice
        bool claimed = false;  // a connection works on it (segments_mutex_)
    };
    struct SegmentSink;

    Try request_once(void* curl);
    static std::size_t on_data(char* data, std::size_t size, std::size_t count, void* self);
    // Judges the answer's head at its first body byte; false stops the request (verdict_ says how it goes on).
    bool take_answer();
    // What a status other than a body's own (200, 206) means for the transfer.
    Try judge_status(long status);
    Try after_request(int curl_result);
    bool open_part(bool start_over);
    // Takes the exclusive lock of the part file at the path now (another process may be writing it); false,
    // with the transfer stopped, when another holds it.
    bool lock_part(int fd);
    bool write_out(const char* data, std::size_t size);
    void stop_with(TransferEnd end, TransferProblem problem = {});
    void finish_file();
    void begin_reports();  // the first answer was taken: Started now, then the half-second reports
    void drop_part();
    void pause_before(int next_try);
    // attempt: the try to name, when not the transfer's own count (a segment's).
    void report(TransferEvent event, int attempt = 0);
    void configure(void* curl);
    // The answer's head decides between one connection and several (Try::Segment).
    bool wants_segments(long status, std::int64_t total, const std::string& validator) const;
    // The whole file over several connections into the preallocated part; Complete, Retry (the file changed:
    // start over with one connection) or Stop.
    Try run_segments(std::int64_t total, const std::string& validator, std::vector<PartSegment> pieces);
    // The part made ready and the pieces listed; false when the transfer stops.
    bool prepare_segments(std::int64_t total, const std::string& validator, std::vector<PartSegment> pieces);
    // The first answer's body goes on as the first piece while other connections start on the rest.
    bool segment_first_answer(std::int64_t total, const std::string& validator);
    void start_segment_workers(int count);
    // The run thread works on pieces too until none is left, then the outcome as run_segments gives it.
    Try join_segments();
    void work_on_segments();
    Segment* claim_segment();
    void fetch_segment(Segment& segment, const std::string& validator, void* curl);
    // False when the segment is full (the rest is another's) or a write failed.
    bool write_segment(Segment& segment, const char* data, std::size_t bytes);
    static std::size_t on_segment_data(char* data, std::size_t size, std::size_t count, void* sink);
    // Puts the part's progress on record in its meta, with the part's size and time once its bytes are on disk
    // (report timer and run thread); nothing while records are paused.
    void record_part();
    // Paused while the part, its validator or its pieces change hands, so no record mixes two states.
    void pause_records();
    void resume_records();
    std::string current_url();
    // Leaves the address that failed (fault and status: what it did) for the next one, or for those the service
    // names anew once every one has refused; empty when none is left. Segments share it: only the first to leave
    // an address moves on.
    std::string next_address(std::string failed, AddressFault fault, long status = 0);
    // Notes what the address in use did, for the reason a failed transfer gives (url_mutex_ held).
    void note_failure(AddressFault fault, long status = 0);
    // The addresses' deadline has passed: they are asked anew, once, before the first request.
    void renew_expired_addresses();
    TransferProblem failure_reason();

    std::mutex url_mutex_;  // url_ and the addresses, once segments share them
    std::string url_;
    std::vector<std::string> addresses_;  // url_ first, then the backups
    std::size_t address_ = 0;             // url_'s place among them
    bool renewed_ = false;                // the service was asked for addresses since the last good answer
    std::vector<AddressFailure> failures_;  // since the last good answer
    PartMeta resumed_;                    // the meta of the part this request continues
    const std::string path_;
    const std::string part_path_;
    const ProgressCallback callback_;
    const std::int64_t id_;
    const std::string header_text_;
    const TransferOptions options_;

    void* curl_ = nullptr;  // the easy handle while a request performs
    int file_ = -1;
    int part_lock_ = -1;  // holds the part's flock from before the first request until the final name is given
    bool made_part_ = false;  // the part file did not exist before this transfer
    std::int64_t offset_ = 0;        // bytes of the part file this request continues from
    bool answer_taken_ = false;      // this request's head was judged good
    bool started_ = false;           // some request's head was judged good: reports run
    std::optional<TransferEnd> stop_;  // set when the transfer must end without another try
    TransferProblem stop_problem_;
    std::atomic<int> attempt_{1};
    std::optional<Try> verdict_;  // set when take_answer refused the answer
    std::string validator_;       // of the answer the part holds (meta_mutex_ while records run)
    std::mutex stop_mutex_;       // stop_ and stop_problem_, once segments run
    std::mutex segments_mutex_;   // segments_ as a list (each counts its own bytes)
    std::mutex meta_mutex_;       // one record of the part at a time (report timer and run thread)
    bool recording_ = false;      // the part, validator_ and total_ belong together (meta_mutex_)
    std::deque<Segment> segments_;
    std::atomic<bool> abandon_segments_{false};
    std::atomic<bool> file_changed_{false};
    std::atomic<bool> segmented_{false};  // the part's record lists the segments' progress
    Segment* first_segment_ = nullptr;    // the piece the first answer's body fills
    std::vector<std::thread> segment_workers_;
    std::atomic<std::int64_t> total_{0};
    std::atomic<std::int64_t> transferred_{0};
    std::mutex report_mutex_;  // one report at a time, from the report thread or the run thread
    std::mutex sample_mutex_;  // guards count_at_last_report_
    std::int64_t count_at_last_report_ = 0;
    std::chrono::steady_clock::time_point start_time_;
    SpeedMeter speed_meter_;
    RepeatTimer report_timer_;
};

}  // namespace velmora
