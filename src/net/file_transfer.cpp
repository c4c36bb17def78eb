#include "net/file_transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "foundation/run_detached.h"
#include "foundation/text.h"
#include "net/curl_easy.h"
#include "net/http_text.h"

namespace velmora {
namespace {

constexpr const char* kDefaultAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/76.0.3809.132 "
    "Safari/537.36";
// Large reads keep the system calls per byte low on fast links; memory stays this size whatever the file's.
constexpr long kReceiveBuffer = 512 * 1024;
constexpr auto kFirstReportDelay = std::chrono::milliseconds(500);
constexpr auto kReportInterval = std::chrono::milliseconds(495);

// The first line of the header text is the agent, with or without its "User-Agent:" name; every further line is
// a header of its own.
std::string agent_and_headers(std::string_view text, CurlHeaderList& headers) {
    const std::vector<std::string> lines = split_text(text, "\n");
    std::string_view first = lines.empty() ? std::string_view() : std::string_view(lines.front());
    if (first.ends_with('\r')) first.remove_suffix(1);
    std::string agent = trim_blanks(first);
    if (starts_with_ignore_case(agent, "User-Agent:")) agent = trim_blanks(std::string_view(agent).substr(11));
    for (std::size_t i = 1; i < lines.size(); ++i) headers.add_line(lines[i]);
    return agent.empty() ? std::string(kDefaultAgent) : agent;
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

int start_transfer(TransferRegistry& registry, const std::string& url, const std::string& path,
                   ProgressCallback callback, std::int64_t id, const std::string& header_text) {
    if (url.empty() || path.empty()) return 0;
    const std::string file = std::filesystem::path(path).lexically_normal().string();
    std::uint64_t serial = 0;
    if (!registry.add(id, file, serial)) return -1;
    run_detached([&registry, url, path, callback = std::move(callback), id, header_text, serial] {
        {
            FileTransfer transfer(url, path, callback, id, header_text);
            transfer.run();
        }
        registry.remove(serial);
    });
    return 1;
}

FileTransfer::FileTransfer(std::string url, std::string path, ProgressCallback callback, std::int64_t id,
                           std::string header_text)
    : url_(std::move(url)),
      path_(std::move(path)),
      callback_(std::move(callback)),
      id_(id),
      header_text_(std::move(header_text)) {}

FileTransfer::~FileTransfer() {
    report_timer_.stop();
    if (file_ >= 0) ::close(file_);
}

void FileTransfer::run() {
    CurlEasy easy;
    if (!easy) {
        if (callback_) report(kTransferNotStarted);
        return;
    }

    CurlHeaderList headers;
    const std::string agent = agent_and_headers(header_text_, headers);
    headers.add_line("Range: bytes=0-");

    CURL* c = easy.get();
    curl_easy_setopt(c, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set_redirects(c, true);
    set_proxy(c, "");  // direct connection, whatever the environment says
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // An error page is not the file; without this it would be saved and could even look complete.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 60L);
    // A stalled connection counts as a failed read after 30 s without a byte.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &FileTransfer::on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
    curl_ = c;

    const CURLcode result = curl_easy_perform(c);

    report_timer_.stop();
    if (file_ >= 0) {
        ::close(file_);
        file_ = -1;
    }
    // Without a report the row would keep the worker's state for good, and nobody would learn of the failure.
    if (!file_opened_) {
        if (callback_) report(kTransferNotStarted);
        return;
    }
    if (!started_reported_) return;
    if (result != CURLE_OK) report(kTransferReadFailed);
    report(kTransferEnded);
}

std::size_t FileTransfer::on_data(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<FileTransfer*>(self);
    const std::size_t bytes = size * count;
    if (transfer->file_ < 0) {
        // The first body bytes: the headers are complete, so the total is known now.
        curl_off_t length = -1;
        curl_easy_getinfo(static_cast<CURL*>(transfer->curl_), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (!transfer->open_file(length > 0 ? length : 0)) return 0;
    }
    std::size_t written = 0;
    while (written < bytes) {
        const ssize_t n = ::write(transfer->file_, data + written, bytes - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    transfer->transferred_.fetch_add(static_cast<std::int64_t>(written), std::memory_order_relaxed);
    return written;  // short of bytes: curl ends with a write error, reported like a failed read
}

bool FileTransfer::open_file(std::int64_t total) {
    file_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file_ < 0) return false;
    file_opened_ = true;
    total_ = total;
    start_time_ = std::chrono::steady_clock::now();
    if (callback_) {
        started_reported_ = report_timer_.start(
            [this, first = true]() mutable {
                report(first ? kTransferStarted : kTransferRunning);
                first = false;
            },
            kReportInterval, kFirstReportDelay);
    }
    return true;
}

void FileTransfer::report(int kind) {
    ProgressReport r;
    r.id = id_;
    r.kind = kind;
    r.total = total_;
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
        speed_meter_.add_sample(static_cast<float>(since_last) / 512.0f);
        r.speed = speed_meter_.average();
    }
    if (file_opened_) {
        r.elapsed_ms = static_cast<std::int32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_time_)
                .count());
    }
    r.path = path_;
    callback_(r);
}

}  // namespace velmora
