#include "net/file_transfer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/run_detached.h"
#include "foundation/text.h"
#include "net/curl_easy.h"
#include "net/http_text.h"
#include "net/part_file.h"
#include "net/transfer_request.h"
#include "net/url_parts.h"

namespace velmora {
namespace {

// Large reads keep the system calls per byte low on fast links; memory stays this size whatever the file's.
constexpr long kReceiveBuffer = 512 * 1024;
constexpr auto kFirstReportDelay = std::chrono::milliseconds(500);
constexpr auto kReportInterval = std::chrono::milliseconds(495);

// An error page or an error answer is never the stream, whatever its status says.
bool is_document_type(std::string_view content_type) {
    return starts_with_ignore_case(content_type, "text/html") ||
           starts_with_ignore_case(content_type, "application/json");
}

std::int64_t file_size_of(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return static_cast<std::int64_t>(info.st_size);
}

TransferProblem system_problem(const std::string& file, int error) {
    return {.kind = TransferProblemKind::System, .file = file, .error = error};
}

// A stream address names the Unix time after which it is refused ("deadline=1627554612").
bool deadline_passed(const std::string& url) {
    const std::size_t query = url.find('?');
    if (query == std::string::npos) return false;
    for (const std::string& pair : split_text(std::string_view(url).substr(query + 1), "&")) {
        if (!pair.starts_with("deadline=")) continue;
        std::int64_t deadline = 0;
        const auto [end, error] = std::from_chars(pair.data() + 9, pair.data() + pair.size(), deadline);
        if (error != std::errc() || end != pair.data() + pair.size()) return false;
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
        return deadline <= now;
    }
    return false;
}

AddressFault fault_of(int curl_result) {
    switch (curl_result) {
        case CURLE_OPERATION_TIMEDOUT:
            return AddressFault::TimedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
            return AddressFault::NoHost;
        default:
            return AddressFault::NoConnection;
    }
}

}  // namespace

bool TransferRegistry::add(std::int64_t id, const std::string& path, std::uint64_t& serial) {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_) {
        // Two transfers into one file would interleave their bytes.
        if ((id != 0 && e.id == id) || e.path == path) return false;
    }
    serial = next_serial_++;
    entries_.push_back({serial, id, path});
    return true;
}

void TransferRegistry::remove(std::uint64_t serial) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [serial](const Entry& e) { return e.serial == serial; });
}

int TransferRegistry::count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(entries_.size());
}

TransferStart start_transfer(TransferRegistry& registry, const std::string& url, const std::string& path,
                             ProgressCallback callback, std::int64_t id, const std::string& header_text,
                             TransferOptions options) {
    if (url.empty() || path.empty()) return TransferStart::NoAddress;
    const std::string file = std::filesystem::path(path).lexically_normal().string();
    std::uint64_t serial = 0;
    if (!registry.add(id, file, serial)) return TransferStart::Busy;
    run_detached([&registry, url, path, callback = std::move(callback), id, header_text, serial,
                  options = std::move(options)] {
        {
            FileTransfer transfer(url, path, callback, id, header_text, options);
            transfer.run();
        }
        registry.remove(serial);
    });
    return TransferStart::Started;
}

FileTransfer::FileTransfer(std::string url, std::string path, ProgressCallback callback, std::int64_t id,
                           std::string header_text, TransferOptions options)
    : url_(std::move(url)),
      path_(std::move(path)),
      part_path_(part_file_of(path_)),
      callback_(std::move(callback)),
      id_(id),
      header_text_(std::move(header_text)),
      options_(std::move(options)) {
    addresses_.push_back(url_);
    addresses_.insert(addresses_.end(), options_.backups.begin(), options_.backups.end());
}

FileTransfer::~FileTransfer() {
    report_timer_.stop();
    if (file_ >= 0) ::close(file_);
    if (part_lock_ >= 0) ::close(part_lock_);
}

bool FileTransfer::lock_part(int fd) {
    struct stat held {};
    struct stat now {};
    if (part_lock_ >= 0 && ::fstat(part_lock_, &held) == 0 && ::fstat(fd, &now) == 0 && held.st_ino == now.st_ino &&
        held.st_dev == now.st_dev) {
        return true;
    }
    const int lock = ::dup(fd);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (lock >= 0) ::close(lock);
        stop_with(TransferEnd::WriteFailed,
                  error == EWOULDBLOCK ? TransferProblem{.kind = TransferProblemKind::LockedByOther, .file = part_path_}
                                       : system_problem(part_path_, error));
        return false;
    }
    if (part_lock_ >= 0) ::close(part_lock_);
    part_lock_ = lock;
    return true;
}

void FileTransfer::run() {
    CurlEasy easy;
    if (easy) {
        CURL* c = easy.get();
        configure(c);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &FileTransfer::on_data);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
        curl_ = c;

        const int tries = std::max(1, options_.tries);
        // Locked before its size is read for a resume, so a second writer never writes into it.
        std::error_code missing;
        made_part_ = !std::filesystem::exists(std::filesystem::symlink_status(part_path_, missing));
        const bool locked = open_part(false);
        if (locked) renew_expired_addresses();
        for (; locked;) {
            Try outcome = request_once(c);
            if (outcome == Try::Segment) outcome = join_segments();
            if (outcome == Try::Complete) {
                finish_file();
                break;
            }
            if (outcome == Try::Stop) break;
            // Another address, or another version of the file: neither is a try of this one that failed.
            if (outcome == Try::StartOver) continue;
            if (outcome == Try::NextAddress) {
                if (!url_.empty()) continue;
                stop_with(TransferEnd::Failed, failure_reason());
                break;
            }
            if (attempt_.load() >= tries) {
                stop_with(TransferEnd::Failed, failure_reason());
                break;
            }
            pause_before(attempt_.load() + 1);
        }
        curl_ = nullptr;
    } else {
        stop_ = TransferEnd::Failed;
    }

    report_timer_.stop();
    record_part();  // what a later run may resume from
    if (file_ >= 0) {
        ::close(file_);
        file_ = -1;
    }
    const bool locked_out = part_lock_ < 0;
    // A body without a length can never be resumed or told complete; an empty part holds nothing to resume. A
    // part that could not be written stays (it resumes once there is room, or the folder takes files again),
    // unless this transfer made it and nothing went in.
    const bool write_trouble = stop_ == TransferEnd::DiskFull || stop_ == TransferEnd::WriteFailed;
    const bool empty = file_size_of(part_path_) == 0;
    if (!locked_out && (stop_ == TransferEnd::NoLength || (empty && (!write_trouble || made_part_)))) {
        remove_part(path_);
    }
    if (part_lock_ >= 0) {
        ::close(part_lock_);
        part_lock_ = -1;
    }
    // Without a report the row would keep the worker's state for good, and nobody would learn of the failure.
    if (!callback_) return;
    report(started_ ? TransferEvent::Ended : TransferEvent::NotStarted);
}

void FileTransfer::configure(void* curl) {
    CURL* c = static_cast<CURL*>(curl);
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set_redirects(c, true);
    set_proxy(c, "");  // direct connection, whatever the environment says
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 60L);
    // A stalled connection counts as a broken try after the stall limit without a byte.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<std::int64_t>(1, options_.stall.count())));
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kReceiveBuffer);
}

FileTransfer::Try FileTransfer::request_once(void* curl) {
    CURL* c = static_cast<CURL*>(curl);
    // A part file continues only where the server can prove it still serves the same file.
    PartMeta meta = load_part_meta(path_);
    // Counts recorded over another file than the part now holds (zeros left by a power cut, a part changed
    // since) are no bytes: the part starts over, each piece in its place.
    const std::int64_t intact = recorded_length(path_, meta);
    if (!meta.validator.empty() && !meta.segments.empty()) {
        if (intact < 0) {
            for (PartSegment& piece : meta.segments) piece.done = 0;
        }
        return run_segments(meta.total, meta.validator, meta.segments);
    }
    // Without a validator the recorded length alone vouches for the file; pieces whose list is spoilt vouch for
    // nothing.
    offset_ = meta.total > 0 && meta.segments.empty() && intact <= meta.total ? std::max<std::int64_t>(intact, 0) : 0;
    // Bytes written after the last record are not vouched for: they are fetched again.
    if (offset_ > 0 && file_ >= 0 && stamp_of(file_).size > offset_ && ::ftruncate(file_, offset_) != 0) offset_ = 0;
    resumed_ = meta;
    answer_taken_ = false;
    verdict_.reset();

    CurlHeaderList headers;
    const std::string agent = agent_and_headers(header_text_, headers);
    headers.add_line("Range: bytes=" + std::to_string(offset_) + "-");
    if (offset_ > 0 && !meta.validator.empty()) headers.add("If-Range", meta.validator);
    curl_easy_setopt(c, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    const CURLcode result = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    return after_request(result);
}

FileTransfer::Try FileTransfer::judge_status(long status) {
    CURL* c = static_cast<CURL*>(curl_);
    if (status == 416 && offset_ > 0) {
        // The range starts at the end: the part is whole when it has every byte the server holds.
        const ContentRange range = parse_content_range(header_value(c, "Content-Range"));
        const PartMeta meta = load_part_meta(path_);
        const std::int64_t whole = range.total >= 0 ? range.total : meta.total;
        if (whole == offset_ && (options_.expected_size <= 0 || whole == options_.expected_size)) {
            total_ = whole;
            transferred_ = whole;
            return Try::Complete;
        }
        drop_part();
        return Try::Retry;
    }
    // A peer host may refuse what another serves, and addresses expire.
    if (status == 403 || status == 404 || status == 410) {
        next_address(url_, AddressFault::Status, status);
        return Try::NextAddress;
    }
    if (status >= 500 || status == 408 || status == 429) {
        std::lock_guard lock(url_mutex_);
        note_failure(AddressFault::Status, status);
        return Try::Retry;
    }
    stop_with(TransferEnd::Failed,
              {.kind = TransferProblemKind::Addresses,
               .addresses = {{.host = url_host(url_, true), .fault = AddressFault::Status, .status = status}}});
    return Try::Stop;
}

bool FileTransfer::take_answer() {
    CURL* c = static_cast<CURL*>(curl_);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200 && status != 206) {
        verdict_ = judge_status(status);
        return false;
    }
    const char* type = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
    if (type != nullptr && is_document_type(type)) {
        stop_ = TransferEnd::NotAStream;
        verdict_ = Try::Stop;
        return false;
    }

    const std::string validator = answer_validator(c);
    std::int64_t first = 0;
    std::int64_t total = 0;
    if (status == 206) {
        const ContentRange range = parse_content_range(header_value(c, "Content-Range"));
        first = range.first;
        total = range.total > 0 ? range.total : 0;
        if (first != offset_) {
            // Not the bytes asked for: the part cannot be trusted to join them.
            drop_part();
            verdict_ = Try::Retry;
            return false;
        }
        if (offset_ > 0 && !continues_part(total, validator, resumed_.total, resumed_.validator)) {
            // A server that ignores If-Range, or another address with another version: never two in one file.
            drop_part();
            verdict_ = Try::StartOver;
            return false;
        }
    } else {
        curl_off_t length = -1;
        curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        total = length > 0 ? length : 0;
        offset_ = 0;  // the whole file again: the part starts over
    }
    if (total == 0) {
        stop_ = TransferEnd::NoLength;
        verdict_ = Try::Stop;
        return false;
    }
    if (options_.expected_size > 0 && total != options_.expected_size) {
        stop_ = TransferEnd::NotAStream;
        verdict_ = Try::Stop;
        return false;
    }
    const std::int64_t room = free_bytes(std::filesystem::path(path_).parent_path().string());
    if (room >= 0 && room < total - offset_) {
        total_ = total;  // the end report tells how much room the file wants
        transferred_ = offset_;
        stop_ = TransferEnd::DiskFull;
        verdict_ = Try::Stop;
        return false;
    }
    if (wants_segments(status, total, validator)) {
        if (!segment_first_answer(total, validator)) {
            verdict_ = Try::Stop;
            return false;
        }
        answer_taken_ = true;
        return true;
    }
    pause_records();
    if (!open_part(offset_ == 0)) {
        verdict_ = Try::Stop;
        return false;
    }
    validator_ = offset_ > 0 ? resumed_.validator : validator;
    segmented_ = false;
    total_ = total;
    transferred_ = offset_;
    resume_records();
    record_part();
    answer_taken_ = true;
    {
        std::lock_guard lock(url_mutex_);
        renewed_ = false;  // this address serves: should it expire later, the service may be asked again
        failures_.clear();
    }
    begin_reports();
    return true;
}

void FileTransfer::note_failure(AddressFault fault, long status) {
    failures_.push_back({.host = url_host(url_, true), .fault = fault, .status = status});
}

std::string FileTransfer::next_address(std::string failed, AddressFault fault, long status) {
    std::lock_guard lock(url_mutex_);
    if (url_ != failed) return url_;  // another segment has moved on already
    note_failure(fault, status);
    if (address_ + 1 < addresses_.size()) {
        url_ = addresses_[++address_];
        return url_;
    }
    url_.clear();
    if (renewed_ || !options_.renew_addresses) return url_;
    renewed_ = true;
    addresses_ = options_.renew_addresses();
    address_ = 0;
    if (!addresses_.empty()) url_ = addresses_.front();
    return url_;
}

void FileTransfer::renew_expired_addresses() {
    std::lock_guard lock(url_mutex_);
    if (!deadline_passed(url_) || !options_.renew_addresses) return;
    renewed_ = true;
    std::vector<std::string> fresh = options_.renew_addresses();
    if (fresh.empty()) return;  // the old ones may still serve
    addresses_ = std::move(fresh);
    address_ = 0;
    url_ = addresses_.front();
}

TransferProblem FileTransfer::failure_reason() {
    std::lock_guard lock(url_mutex_);
    return {.kind = TransferProblemKind::Addresses, .addresses = failures_};
}

void FileTransfer::begin_reports() {
    if (started_) return;
    started_ = true;
    start_time_ = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(sample_mutex_);
        // Bytes found in the part were not fetched now; they are no speed.
        count_at_last_report_ = transferred_.load();
    }
    if (!callback_) return;
    // Made here, so it comes before any report of the run thread.
    report(TransferEvent::Started);
    report_timer_.start(
        [this, first = true]() mutable {
            if (!first) report(TransferEvent::Running);
            record_part();  // a crash then costs at most half a second of bytes
            first = false;
        },
        kReportInterval, kFirstReportDelay);
}

void FileTransfer::drop_part() {
    pause_records();
    if (file_ >= 0) {
        ::close(file_);
        file_ = -1;
    }
    remove_part(path_);
}

bool FileTransfer::open_part(bool start_over) {
    // A link under the part's name could lead anywhere: the body is written into the library or not at all.
    if (file_ < 0) file_ = ::open(part_path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (file_ < 0) {
        const int error = errno;
        stop_with(error == ENOSPC || error == EDQUOT ? TransferEnd::DiskFull : TransferEnd::WriteFailed,
                  error == ELOOP ? TransferProblem{.kind = TransferProblemKind::Symlink, .file = part_path_}
                                 : system_problem(part_path_, error));
        return false;
    }
    if (!lock_part(file_)) {
        ::close(file_);
        file_ = -1;
        return false;
    }
    if (start_over && ::ftruncate(file_, 0) != 0 && errno != EINVAL) {
        stop_with(TransferEnd::WriteFailed, system_problem(part_path_, errno));
        return false;
    }
    return true;
}

void FileTransfer::stop_with(TransferEnd end, TransferProblem problem) {
    std::lock_guard lock(stop_mutex_);
    if (stop_) return;  // the first reason is the one to tell
    stop_ = end;
    stop_problem_ = std::move(problem);
}

bool FileTransfer::write_out(const char* data, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        const std::int64_t at = transferred_.load(std::memory_order_relaxed);
        const ssize_t n = ::pwrite(file_, data + written, size - written, static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR) continue;
            stop_with(errno == ENOSPC || errno == EDQUOT ? TransferEnd::DiskFull : TransferEnd::WriteFailed,
                      system_problem(part_path_, errno));
            return false;
        }
        written += static_cast<std::size_t>(n);
        transferred_.fetch_add(n, std::memory_order_relaxed);
    }
    return true;
}

std::size_t FileTransfer::on_data(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<FileTransfer*>(self);
    const std::size_t bytes = size * count;
    if (!transfer->answer_taken_ && !transfer->take_answer()) return 0;
    if (transfer->first_segment_) return transfer->write_segment(*transfer->first_segment_, data, bytes) ? bytes : 0;
    // Short of bytes: curl ends the request with a write error, and stop_ says why.
    return transfer->write_out(data, bytes) ? bytes : 0;
}

FileTransfer::Try FileTransfer::after_request(int curl_result) {
    if (first_segment_) return Try::Segment;  // the other pieces are under way
    if (verdict_) return *verdict_;
    if (stop_) return Try::Stop;  // a write failed
    CURL* c = static_cast<CURL*>(curl_);
    if (!answer_taken_) {
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (status != 0 && status != 200 && status != 206) return judge_status(status);
        switch (curl_result) {
            case CURLE_OK:  // a good status without a body
            case CURLE_UNSUPPORTED_PROTOCOL:
            case CURLE_URL_MALFORMAT:
            case CURLE_TOO_MANY_REDIRECTS:
                stop_ = TransferEnd::Failed;
                return Try::Stop;
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_CONNECT:
            case CURLE_OPERATION_TIMEDOUT: {
                // Another address may serve at once; the last one is tried again after a pause.
                bool last = false;
                {
                    std::lock_guard lock(url_mutex_);
                    last = address_ + 1 >= addresses_.size();
                }
                if (!last) {
                    next_address(url_, fault_of(curl_result));
                    return Try::NextAddress;
                }
                std::lock_guard lock(url_mutex_);
                note_failure(fault_of(curl_result));
                return Try::Retry;
            }
            default: {
                // The connection ended without an answer.
                std::lock_guard lock(url_mutex_);
                note_failure(AddressFault::CutOff);
                return Try::Retry;
            }
        }
    }
    if (transferred_.load() == total_.load()) return Try::Complete;
    // Cut off: the bytes so far stay in the part for the next try; a stalled address gives way to the next.
    record_part();
    if (callback_) report(TransferEvent::ReadFailed);
    std::lock_guard lock(url_mutex_);
    const bool stalled = curl_result == CURLE_OPERATION_TIMEDOUT;
    note_failure(stalled ? AddressFault::TimedOut : AddressFault::CutOff);
    if (stalled && address_ + 1 < addresses_.size()) url_ = addresses_[++address_];
    return Try::Retry;
}

void FileTransfer::finish_file() {
    // Whatever the bookkeeping says, a file of another length than the one announced is not the file.
    const std::int64_t length = file_ >= 0 ? stamp_of(file_).size : file_size_of(part_path_);
    if (length != total_.load()) {
        stop_with(TransferEnd::Failed, {.kind = TransferProblemKind::LengthMismatch,
                                        .file = part_path_,
                                        .length = length,
                                        .announced = total_.load()});
        return;
    }
    // The rename would replace the link, not write through it; still, the file belongs to the name the user
    // gave a link, so it is left to the user.
    if (is_symlink(path_)) {
        stop_with(TransferEnd::WriteFailed, {.kind = TransferProblemKind::Symlink, .file = path_});
        return;
    }
    pause_records();  // the part is about to take its final name
    if (file_ >= 0) {
        // The data must be on disk before the name says the file is whole.
        const bool synced = ::fdatasync(file_) == 0 || errno == EINVAL;
        const int error = errno;
        ::close(file_);
        file_ = -1;
        if (!synced) {
            stop_with(error == ENOSPC || error == EDQUOT ? TransferEnd::DiskFull : TransferEnd::WriteFailed,
                      system_problem(part_path_, error));
            return;
        }
    }
    if (::rename(part_path_.c_str(), path_.c_str()) != 0) {
        stop_with(TransferEnd::WriteFailed, system_problem(path_, errno));
        return;
    }
    remove_part(path_);  // the meta; the part has its final name now
    stop_ = TransferEnd::Complete;
    begin_reports();  // a part found whole (416) was not announced yet
}

void FileTransfer::pause_before(int next_try) {
    attempt_ = next_try;
    if (callback_) report(TransferEvent::Retrying, next_try);
    const auto pause = options_.first_pause * (1LL << std::min(next_try - 2, 20));
    std::this_thread::sleep_for(pause);
}

void FileTransfer::report(TransferEvent event, int attempt) {
    std::lock_guard serial(report_mutex_);
    ProgressReport r;
    r.id = id_;
    r.event = event;
    r.total = total_.load();
    r.transferred = transferred_.load();
    if (r.total != 0) {
        r.remaining = r.total - r.transferred;
        r.fraction = static_cast<float>(static_cast<double>(r.transferred) / static_cast<double>(r.total));
    }
    if (r.transferred > 0) {
        std::int64_t since_last = 0;
        {
            std::lock_guard lock(sample_mutex_);
            since_last = r.transferred - count_at_last_report_;
            count_at_last_report_ = r.transferred;
        }
        // Reports come about every half second, so bytes / 512 is close to KiB per second.
        speed_meter_.add_sample(static_cast<float>(std::max<std::int64_t>(since_last, 0)) / 512.0f);
        r.speed = speed_meter_.average();
    }
    if (started_) {
        r.elapsed_ms = static_cast<std::int32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_time_)
                .count());
    }
    r.path = path_;
    r.attempt = attempt > 0 ? attempt : attempt_.load();
    r.tries = std::max(1, options_.tries);
    // What the tries so far ran into; the run thread makes this report too, between its tries.
    if (event == TransferEvent::Retrying && !failures_.empty()) {
        r.problem = {.kind = TransferProblemKind::Addresses, .addresses = failures_};
    }
    if (event == TransferEvent::Ended || event == TransferEvent::NotStarted) {
        // Only the run thread makes these, after every write to the end's fields.
        r.end = stop_.value_or(TransferEnd::Failed);
        r.problem = stop_problem_;
        if (r.end == TransferEnd::Complete) r.host = url_host(current_url(), true);
    }
    callback_(r);
}

}  // namespace velmora
