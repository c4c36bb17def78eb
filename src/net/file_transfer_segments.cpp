// FileTransfer over several connections: a server that announces ranges gets the file asked for piece by piece,
// each piece written at its place in the preallocated part file, each tried again and resumed on its own. The
// first answer's body is the first piece, and a connection that finishes early takes over half of the largest
// rest, so that no slow connection alone decides the end.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>

#include "net/curl_easy.h"
#include "net/file_transfer.h"
#include "net/transfer_request.h"

namespace velmora {
namespace {

// Smaller pieces cost more in requests than they gain in speed.
constexpr std::int64_t kLeastSegment = 256 * 1024;
constexpr int kMostSegments = 16;

bool covers(const std::vector<PartSegment>& pieces, std::int64_t total) {
    std::int64_t next = 0;
    for (const PartSegment& p : pieces) {
        if (p.start != next) return false;
        next = p.end;
    }
    return !pieces.empty() && next == total;
}

std::vector<PartSegment> split(std::int64_t total, int wanted) {
    const std::int64_t count = std::clamp<std::int64_t>(total / kLeastSegment, 1, std::clamp(wanted, 1, kMostSegments));
    std::vector<PartSegment> pieces;
    for (std::int64_t i = 0; i < count; ++i) pieces.push_back({total * i / count, total * (i + 1) / count, 0});
    return pieces;
}

TransferEnd end_of_write_error(int error) {
    return error == ENOSPC || error == EDQUOT ? TransferEnd::DiskFull : TransferEnd::WriteFailed;
}

}  // namespace

// What one segment's request writes into, and what its head said.
struct FileTransfer::SegmentSink {
    FileTransfer* transfer;
    Segment* segment;
    CURL* curl;
    bool taken = false;  // the head was judged good
    long refused_status = 0;
};

bool FileTransfer::wants_segments(long status, std::int64_t total, const std::string& validator) const {
    // Only a server that answered a range, with a validator to hold the pieces together, is asked for pieces.
    return options_.segments > 1 && status == 206 && offset_ == 0 && !validator.empty() &&
           total >= 2 * kLeastSegment;
}

void FileTransfer::pause_records() {
    std::lock_guard saving(meta_mutex_);
    recording_ = false;
}

void FileTransfer::resume_records() {
    std::lock_guard saving(meta_mutex_);
    recording_ = true;
}

std::string FileTransfer::current_url() {
    std::lock_guard lock(url_mutex_);
    return url_;
}

void FileTransfer::record_part() {
    std::lock_guard saving(meta_mutex_);
    if (!recording_ || file_ < 0) return;
    PartMeta meta{validator_, total_.load(), {}, {}};
    if (segmented_) {
        std::lock_guard lock(segments_mutex_);
        for (const Segment& s : segments_) meta.segments.push_back({s.start, s.end.load(), s.done.load()});
    }
    // The counts go on record only once the bytes they count are on disk, with the part as it then was: a
    // power cut never leaves a meta promising bytes the part lacks.
    if (::fsync(file_) != 0 && errno != EINVAL) return;
    meta.stamp = stamp_of(file_);
    save_part_meta(path_, meta);
}

FileTransfer::Try FileTransfer::run_segments(std::int64_t total, const std::string& validator,
                                             std::vector<PartSegment> pieces) {
    if (!prepare_segments(total, validator, std::move(pieces))) return Try::Stop;
    // The run thread is one of the connections.
    start_segment_workers(std::clamp(options_.segments, 1, kMostSegments) - 1);
    return join_segments();
}

bool FileTransfer::prepare_segments(std::int64_t total, const std::string& validator,
                                    std::vector<PartSegment> pieces) {
    // A part of another length than the file (gone, or cut by hand) would leave holes where pieces say done.
    pause_records();
    std::error_code error;
    const bool fresh = !covers(pieces, total) ||
                       static_cast<std::int64_t>(std::filesystem::file_size(part_path_, error)) != total || error;
    if (fresh) pieces = split(total, options_.segments);
    if (!open_part(fresh)) return false;
    if (fresh && ::fallocate(file_, 0, 0, total) != 0) {
        // Room taken at once, so a full disk shows before any byte; a file system without it gets a sparse file.
        const int error = errno;
        if (error == ENOSPC || error == EDQUOT || ::ftruncate(file_, total) != 0) {
            stop_with(end_of_write_error(error), {.kind = TransferProblemKind::System, .file = part_path_, .error = error});
            return false;
        }
    }
    std::int64_t done = 0;
    {
        std::lock_guard lock(segments_mutex_);
        segments_.clear();
        for (const PartSegment& p : pieces) {
            segments_.emplace_back(p);
            done += p.done;
        }
    }
    validator_ = validator;
    total_ = total;
    transferred_ = done;
    abandon_segments_ = false;
    file_changed_ = false;
    segmented_ = true;
    resume_records();
    record_part();
    begin_reports();
    return true;
}

bool FileTransfer::segment_first_answer(std::int64_t total, const std::string& validator) {
    if (!prepare_segments(total, validator, {})) return false;
    {
        std::lock_guard lock(segments_mutex_);
        first_segment_ = &segments_.front();
        first_segment_->claimed = true;
        start_segment_workers(static_cast<int>(segments_.size()) - 1);
    }
    return true;
}

void FileTransfer::start_segment_workers(int count) {
    for (int i = 0; i < count; ++i) segment_workers_.emplace_back(&FileTransfer::work_on_segments, this);
}

FileTransfer::Try FileTransfer::join_segments() {
    if (first_segment_) {
        // The first answer ended; what it left of its piece is asked for like any other rest.
        std::lock_guard lock(segments_mutex_);
        first_segment_->claimed = false;
        first_segment_ = nullptr;
    }
    work_on_segments();
    for (std::thread& t : segment_workers_) t.join();
    segment_workers_.clear();
    record_part();

    if (file_changed_) {
        drop_part();  // the pieces would not fit together: the next try fetches the new file whole
        return Try::Retry;
    }
    {
        std::lock_guard lock(stop_mutex_);
        if (stop_) return Try::Stop;
    }
    if (transferred_.load() == total_.load()) return Try::Complete;
    stop_with(TransferEnd::Failed);
    return Try::Stop;
}

void FileTransfer::work_on_segments() {
    // One handle for every piece this connection takes, so that it can keep its connection.
    CurlEasy easy;
    if (!easy) {
        stop_with(TransferEnd::Failed);
        abandon_segments_ = true;
        return;
    }
    configure(easy.get());
    while (!abandon_segments_) {
        Segment* segment = claim_segment();
        if (!segment) return;
        fetch_segment(*segment, validator_, easy.get());
        std::lock_guard lock(segments_mutex_);
        segment->claimed = false;
    }
}

FileTransfer::Segment* FileTransfer::claim_segment() {
    std::lock_guard lock(segments_mutex_);
    for (Segment& s : segments_) {
        if (!s.claimed && s.start + s.done.load() < s.end.load()) {
            s.claimed = true;
            return &s;
        }
    }
    // Nothing is left unclaimed: the largest rest is split, and its second half is this connection's.
    Segment* largest = nullptr;
    std::int64_t most = 0;
    for (Segment& s : segments_) {
        const std::int64_t rest = s.end.load() - s.start - s.done.load();
        if (s.claimed && rest > most) {
            largest = &s;
            most = rest;
        }
    }
    if (!largest || most < 2 * kLeastSegment) return nullptr;
    std::int64_t middle = 0;
    std::int64_t end = 0;
    {
        std::lock_guard moving(largest->mutex);
        const std::int64_t at = largest->start + largest->done.load();
        end = largest->end.load();
        if (end - at < 2 * kLeastSegment) return nullptr;
        middle = at + (end - at) / 2;
        largest->end = middle;
    }
    Segment& taken = segments_.emplace_back(PartSegment{middle, end, 0});
    taken.claimed = true;
    return &taken;
}

void FileTransfer::fetch_segment(Segment& segment, const std::string& validator, void* curl) {
    CURL* c = static_cast<CURL*>(curl);
    SegmentSink sink{this, &segment, c};
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &FileTransfer::on_segment_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    const int tries = std::max(1, options_.tries);
    for (int attempt = 1;; ++attempt) {
        const std::int64_t from = segment.start + segment.done.load();
        if (abandon_segments_ || from >= segment.end.load()) return;
        const std::string url = current_url();
        CurlHeaderList headers;
        const std::string agent = agent_and_headers(header_text_, headers);
        headers.add_line("Range: bytes=" + std::to_string(from) + "-" + std::to_string(segment.end.load() - 1));
        headers.add("If-Range", validator);
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        sink.taken = false;
        sink.refused_status = 0;
        curl_easy_perform(c);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);

        if (abandon_segments_ || segment.start + segment.done.load() >= segment.end.load()) return;
        if (sink.refused_status == 200) {
            // If-Range said the file is not the one the part holds (or the server forgot ranges).
            file_changed_ = true;
            abandon_segments_ = true;
            return;
        }
        const long status = sink.refused_status;
        const bool expired = status == 403 || status == 404 || status == 410;
        const bool retried = expired || status == 0 || status >= 500 || status == 408 || status == 429;
        if (!retried || attempt >= tries ||
            (expired && next_address(url, AddressFault::Status, status).empty())) {
            stop_with(TransferEnd::Failed);
            abandon_segments_ = true;
            return;
        }
        if (expired) continue;
        if (callback_) report(TransferEvent::Retrying, attempt + 1);
        std::this_thread::sleep_for(options_.first_pause * (1LL << std::min(attempt - 1, 20)));
    }
}

std::size_t FileTransfer::on_segment_data(char* data, std::size_t size, std::size_t count, void* sink_pointer) {
    auto& sink = *static_cast<SegmentSink*>(sink_pointer);
    FileTransfer& t = *sink.transfer;
    Segment& segment = *sink.segment;
    const std::size_t bytes = size * count;
    if (t.abandon_segments_) return 0;
    if (!sink.taken) {
        long status = 0;
        curl_easy_getinfo(sink.curl, CURLINFO_RESPONSE_CODE, &status);
        if (status != 206) {
            sink.refused_status = status;
            return 0;
        }
        // Bytes other than those asked for cannot go where this segment writes.
        const ContentRange range = parse_content_range(header_value(sink.curl, "Content-Range"));
        if (range.first != segment.start + segment.done.load()) return 0;
        if (!continues_part(range.total, answer_validator(sink.curl), t.total_.load(), t.validator_)) {
            // A server that ignored If-Range: its pieces belong to another version of the file.
            t.file_changed_ = true;
            t.abandon_segments_ = true;
            return 0;
        }
        sink.taken = true;
    }
    return t.write_segment(segment, data, bytes) ? bytes : 0;
}

bool FileTransfer::write_segment(Segment& segment, const char* data, std::size_t bytes) {
    if (abandon_segments_) return false;
    std::lock_guard lock(segment.mutex);
    std::size_t written = 0;
    while (written < bytes) {
        const std::int64_t at = segment.start + segment.done.load();
        const auto room = static_cast<std::size_t>(std::max<std::int64_t>(segment.end.load() - at, 0));
        // More than this piece holds: the rest belongs to another, and this request ends here.
        if (room == 0) return false;
        const ssize_t n = ::pwrite(file_, data + written, std::min(bytes - written, room), static_cast<off_t>(at));
        if (n < 0) {
            const int error = errno;
            if (error == EINTR) continue;
            stop_with(end_of_write_error(error), {.kind = TransferProblemKind::System, .file = part_path_, .error = error});
            abandon_segments_ = true;
            return false;
        }
        written += static_cast<std::size_t>(n);
        segment.done.fetch_add(n);
        transferred_.fetch_add(n, std::memory_order_relaxed);
    }
    return true;
}

}  // namespace velmora
