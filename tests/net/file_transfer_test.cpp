/*
 * Tests the background file transfer and its helpers. start_transfer registers a transfer in a
 * TransferRegistry by row id and by file path, fetches the URL from a FakeService on its own
 * thread, and streams ProgressReports to a callback. Each test waits for wait_until_idle and then
 * checks the reports for its row, the final file or its part file, the registry count and the
 * request the service recorded. Reports gathers callbacks from the transfer threads under a mutex,
 * so a test can read them per row in arrival order. SpeedMeter's sixty-sample average and
 * RepeatTimer's start and stop rules are tested on their own.
 */
#include "net/file_transfer.h"
#include "net/part_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/run_detached.h"
#include "support/fake_service.h"
#include "support/read_bytes.h"
#include "support/refused_port.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Three header lines joined by CRLF, with no CRLF after the last one; the full-body test checks
// that each reaches the server as its own header with its exact value.
const std::string kWorkerHeaders =
    "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64; rv:46.0) Gecko/20100101 Firefox/46.0\r\n"
    "Accept:text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
    "referer: https://www.example.com/";

// Every report of every transfer, in the order they reached the callback.
class Reports {
public:
    // The lambda captures this, so the Reports object must outlive every transfer it was given to;
    // TearDown waiting for idle ensures that, since gtest runs TearDown before the fixture's
    // members are destroyed.
    ProgressCallback callback() {
        return [this](const ProgressReport& r) {
            std::lock_guard lock(mutex_);
            reports_.push_back(r);
        };
    }
    // Copies the matching reports under the lock, so the caller holds a snapshot that later
    // callbacks cannot change; an unknown row gives an empty vector.
    std::vector<ProgressReport> of_row(int row) const {
        std::lock_guard lock(mutex_);
        std::vector<ProgressReport> out;
        for (const ProgressReport& r : reports_) {
            if (r.id == row) out.push_back(r);
        }
        return out;
    }
    // Takes the lock only through of_row, which keeps the events in the order the reports arrived.
    std::vector<TransferEvent> events(int row) const {
        std::vector<TransferEvent> out;
        for (const ProgressReport& r : of_row(row)) out.push_back(r.event);
        return out;
    }

private:
    // Mutable so the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<ProgressReport> reports_;
};

// Deterministic bytes whose value shifts by one every 251 bytes (i = 1 gives 7, i = 251 gives
// (1757 + 1) & 0xFF = 222), so a chunk written at the wrong offset or repeated changes the file.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

class Transfer : public ::testing::Test {
protected:
    // Every transfer must end within the limit before the members go away; otherwise a transfer
    // thread could still report into Reports or talk to the service.
    void TearDown() override { ASSERT_TRUE(wait_until_idle(60s)); }

    TempHome home_;
    TransferRegistry registry_;
    FakeService service_;
    Reports reports_;
};

TEST_F(Transfer, FullBodyReportsStartRunningAndEndAndReplacesTheFile) {
    const std::string body = pattern(25000);
    // Slow enough (five pieces 350 ms apart) for the half-second reports to come.
    service_.answer("GET", "/v.m4s", {.body = body, .chunk_size = 5000, .pause = 350ms});
    // The suffix is non-ASCII, so the transfer must handle a UTF-8 file name.
    const std::string path = home_.path() + "/v.mp4.视频";
    std::ofstream(path, std::ios::binary) << pattern(100000);  // longer than the new body

    // The transfer runs as row 3, and its reports are read back under that id.
    ASSERT_EQ(start_transfer(registry_, service_.base_url() + "/v.m4s?x=1", path, reports_.callback(), 3, kWorkerHeaders), TransferStart::Started);
    ASSERT_TRUE(wait_until_idle(60s));

    const std::vector<ProgressReport> reports = reports_.of_row(3);
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front().event, TransferEvent::Started);
    EXPECT_EQ(reports.back().event, TransferEvent::Ended);  // the thread has ended: nothing came after the end
    // Every report between the first and the last is a Running report.
    for (std::size_t i = 1; i + 1 < reports.size(); ++i) EXPECT_EQ(reports[i].event, TransferEvent::Running);
    // transferred and elapsed_ms may stay the same between reports but never go down.
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GE(reports[i].transferred, reports[i - 1].transferred);
        EXPECT_GE(reports[i].elapsed_ms, reports[i - 1].elapsed_ms);
    }
    const ProgressReport& last = reports.back();
    EXPECT_EQ(last.total, 25000);
    EXPECT_EQ(last.transferred, 25000);
    EXPECT_EQ(last.remaining, 0);
    EXPECT_FLOAT_EQ(last.fraction, 1.0f);
    EXPECT_GT(last.speed, 0.0f);
    EXPECT_EQ(last.path, path);
    // The file now holds exactly the 25000-byte body, so none of the old 100000 bytes remain past
    // it.
    EXPECT_EQ(read_bytes(path), body);

    const RecordedRequest request = service_.last_request();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/v.m4s?x=1");
    // A fresh transfer asks for the whole resource from offset zero.
    EXPECT_EQ(request.header("Range"), "bytes=0-");
    EXPECT_EQ(request.header("User-Agent"), "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:46.0) Gecko/20100101 Firefox/46.0");
    EXPECT_EQ(request.header("Accept"), "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    EXPECT_EQ(request.header("referer"), "https://www.example.com/");
    EXPECT_FALSE(request.has_header("Cookie"));
}

TEST_F(Transfer, EmptyHeaderTextSendsABrowserAgent) {
    service_.answer("GET", "/a", {.body = "abc"});
    ASSERT_EQ(start_transfer(registry_, service_.base_url() + "/a", home_.path() + "/a", reports_.callback(), 1, ""), TransferStart::Started);
    ASSERT_TRUE(wait_until_idle(60s));
    // Only the prefix is pinned, because the rest of the default agent string is not part of what
    // the test checks.
    EXPECT_TRUE(service_.last_request().header("User-Agent").starts_with("Mozilla/5.0 (Windows NT 10.0; Win64; x64)"));
    EXPECT_EQ(reports_.events(1).back(), TransferEvent::Ended);
}

TEST_F(Transfer, BodyCutOffEndsWithAFailedReadThenTheEnd) {
    // Four 4000-byte chunks would cover 16000 bytes, but the service stops after 12000, so the
    // body ends after its third chunk.
    service_.answer("GET", "/cut", {.body = pattern(25000), .chunk_size = 4000, .cut_after = 12000});
    const std::string path = home_.path() + "/cut.mp4";
    ASSERT_EQ(start_transfer(registry_, service_.base_url() + "/cut", path, reports_.callback(), 5, ""), TransferStart::Started);
    ASSERT_TRUE(wait_until_idle(60s));
    const std::vector<TransferEvent> events = reports_.events(5);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), TransferEvent::Started);
    // ReadFailed comes immediately before Ended, with nothing between them.
    EXPECT_EQ(events[events.size() - 2], TransferEvent::ReadFailed);
    EXPECT_EQ(events.back(), TransferEvent::Ended);
    const ProgressReport last = reports_.of_row(5).back();
    EXPECT_EQ(last.total, 25000);
    EXPECT_EQ(last.transferred, 12000);
    const std::string host = "127.0.0.1:" + std::to_string(service_.port());
    // The problem names the host as address:port and marks it as cut off.
    EXPECT_EQ(last.problem, (TransferProblem{.kind = TransferProblemKind::Addresses,
                                             .addresses = {{.host = host, .fault = AddressFault::CutOff}}}));
    // The 12000 bytes stay in the part file, and the final name is created only once a transfer
    // completes.
    EXPECT_FALSE(std::filesystem::exists(path));  // never under its final name
    EXPECT_EQ(std::filesystem::file_size(part_file_of(path)), 12000u);
}

TEST_F(Transfer, RegisteredRowOrFileIsRefusedUntilItsTransferEnds) {
    service_.answer("GET", "/slow", {.body = pattern(5000), .chunk_size = 1000, .pause = 200ms});
    const std::string url = service_.base_url() + "/slow";
    const std::string p = home_.path() + "/";
    ASSERT_EQ(start_transfer(registry_, url, p + "a", reports_.callback(), 7, ""), TransferStart::Started);
    // While row 7 is running, a second start with the same id is refused, even for another file.
    EXPECT_EQ(start_transfer(registry_, url, p + "b", reports_.callback(), 7, ""), TransferStart::Busy);     // same id
    EXPECT_EQ(start_transfer(registry_, url, p + "a", reports_.callback(), 8, ""), TransferStart::Busy);     // same file
    // Paths are compared after normalising, so "./a" counts as the same file as "a".
    EXPECT_EQ(start_transfer(registry_, url, p + "./a", reports_.callback(), 9, ""), TransferStart::Busy);   // same file, spelt otherwise
    // Two starts with id 0 both succeed, so id 0 is not checked against the other running ids.
    EXPECT_EQ(start_transfer(registry_, url, p + "c", reports_.callback(), 0, ""), TransferStart::Started);      // id 0 is never checked
    EXPECT_EQ(start_transfer(registry_, url, p + "d", reports_.callback(), 0, ""), TransferStart::Started);
    // An empty URL or an empty path is refused before anything is registered.
    EXPECT_EQ(start_transfer(registry_, "", p + "e", reports_.callback(), 10, ""), TransferStart::NoAddress);
    EXPECT_EQ(start_transfer(registry_, url, "", reports_.callback(), 10, ""), TransferStart::NoAddress);
    ASSERT_TRUE(wait_until_idle(60s));
    // A Busy start leaves no reports at all for its row.
    EXPECT_EQ(reports_.events(8), std::vector<TransferEvent>{});
    // Once its transfer has ended, row 7 and file b can be used again.
    EXPECT_EQ(start_transfer(registry_, url, p + "b", reports_.callback(), 7, ""), TransferStart::Started);  // free again
}

// Four different failures that happen before the file is open each end with exactly one NotStarted
// report with zero counts and no file. The registry is left empty.
TEST_F(Transfer, FailureBeforeTheFileIsOpenGivesTheOneNotStartedReport) {
    service_.answer("GET", "/gone", {.status = 404, .body = "not found"});
    service_.answer("GET", "/empty", {.body = ""});
    service_.answer("GET", "/x", {.body = "abc"});
    const RefusedPort refused;
    struct Case {
        std::string url, path;
    };
    const std::string p = home_.path() + "/";
    const Case cases[] = {
        {service_.base_url() + "/gone", p + "gone.mp4"},          // an error status
        {refused.base_url() + "/x", p + "refused.mp4"},            // no connection
        {service_.base_url() + "/empty", p + "empty.mp4"},        // no body
        {service_.base_url() + "/x", p + "no/such/folder/x.mp4"},  // a file that cannot be opened
    };
    // Row n uses cases[n - 1], so the rows run from 1 to 4 and 0 is never used.
    for (int row = 1; row <= 4; ++row) {
        ASSERT_EQ(start_transfer(registry_, cases[row - 1].url, cases[row - 1].path, reports_.callback(), row, ""), TransferStart::Started);
    }
    ASSERT_TRUE(wait_until_idle(60s));
    for (int row = 1; row <= 4; ++row) {
        SCOPED_TRACE(cases[row - 1].url);
        EXPECT_EQ(reports_.events(row), std::vector<TransferEvent>{TransferEvent::NotStarted});
        const ProgressReport r = reports_.of_row(row).front();
        EXPECT_EQ(r.total, 0);
        EXPECT_EQ(r.transferred, 0);
        EXPECT_EQ(r.elapsed_ms, 0);
        EXPECT_EQ(r.path, cases[row - 1].path);
        EXPECT_FALSE(std::filesystem::exists(cases[row - 1].path));
    }
    EXPECT_EQ(registry_.count(), 0);
}

// Another process writing the same part (flock is per open file, so a second open here stands for it).
TEST_F(Transfer, APartAnotherWriterHoldsIsNeitherWrittenNorRemoved) {
    // Another writer holds the part file's lock, so the transfer must leave that file alone and
    // stop before sending any request.
    service_.answer("GET", "/x", {.body = pattern(3000)});
    const std::string path = home_.path() + "/held.mp4";
    // The part file already holds four bytes, so the test can tell whether the transfer wrote to
    // it or removed it.
    write_bytes(part_file_of(path), "held");
    const int other = ::open(part_file_of(path).c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    // flock locks belong to the open file description, so this separate open conflicts with the
    // transfer's own lock even in the same process.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(start_transfer(registry_, service_.base_url() + "/x", path, reports_.callback(), 1, ""), TransferStart::Started);
    ASSERT_TRUE(wait_until_idle(60s));
    ASSERT_EQ(reports_.events(1), std::vector<TransferEvent>{TransferEvent::NotStarted});
    const ProgressReport r = reports_.of_row(1).front();
    EXPECT_EQ(r.end, TransferEnd::WriteFailed);
    EXPECT_EQ(r.problem, (TransferProblem{.kind = TransferProblemKind::LockedByOther, .file = part_file_of(path)}));
    EXPECT_EQ(read_bytes(part_file_of(path)), "held");
    EXPECT_FALSE(std::filesystem::exists(path));
    // No request reached the service, so the lock is checked before the server is contacted.
    EXPECT_TRUE(service_.requests().empty());

    // Once the other lets go, the part is this transfer's.
    ::close(other);
    // Closing the descriptor released the lock, so the same path now transfers to completion.
    ASSERT_EQ(start_transfer(registry_, service_.base_url() + "/x", path, reports_.callback(), 2, ""), TransferStart::Started);
    ASSERT_TRUE(wait_until_idle(60s));
    EXPECT_EQ(reports_.of_row(2).back().end, TransferEnd::Complete);
}

TEST_F(Transfer, IsRegisteredFromItsStartToItsEnd) {
    // The server holds its answer until released, so the transfer has surely made no report yet.
    std::promise<void> release;
    // A shared_future can be copied into the handler lambda and waited on there.
    std::shared_future<void> released = release.get_future().share();
    service_.handle("GET", "/held", [released](const RecordedRequest&) {
        released.wait();
        return FakeService::Answer{.body = "abc"};
    });
    // The promise is set in the destructor, so the handler is released even when an ASSERT leaves
    // the block early. Otherwise the handler would wait forever and the idle wait would time out.
    struct Releaser {
        std::promise<void>& promise;
        ~Releaser() { promise.set_value(); }
    };
    {
        const Releaser releaser{release};
        ASSERT_EQ(start_transfer(registry_, service_.base_url() + "/held", home_.path() + "/held", reports_.callback(), 1, ""),
                  TransferStart::Started);
        // The transfer counts as registered as soon as start_transfer returns Started, before any
        // report.
        EXPECT_EQ(registry_.count(), 1);
        ASSERT_TRUE(service_.wait_for_requests(1, 60s));
        EXPECT_EQ(registry_.count(), 1);
        // With the answer held back, there is no Started report yet, yet the registry already
        // holds the transfer.
        EXPECT_TRUE(reports_.events(1).empty());
    }
    ASSERT_TRUE(wait_until_idle(60s));
    EXPECT_EQ(reports_.events(1).back(), TransferEvent::Ended);
    // The registry entry is gone once the Ended report has been made.
    EXPECT_EQ(registry_.count(), 0);
}

TEST(SpeedMeter, AveragesTheLastSixtySamples) {
    SpeedMeter meter;
    // A meter with no samples averages to 0 rather than dividing by zero.
    EXPECT_EQ(meter.average(), 0.0f);
    // Four reports each 51,200 bytes further: samples of 51,200 / 512 = 100.
    for (int i = 0; i < 4; ++i) meter.add_sample(51200.0f / 512.0f);
    // The average is taken over the samples given so far (four samples of 100 give 100), not over
    // sixty slots.
    EXPECT_FLOAT_EQ(meter.average(), 100.0f);
    SpeedMeter ring;
    ring.add_sample(6000.0f);
    for (int i = 0; i < 59; ++i) ring.add_sample(0.0f);
    // With 6000 and then 59 zeros there are 60 samples, and 6000 / 60 = 100.
    EXPECT_FLOAT_EQ(ring.average(), 100.0f);
    ring.add_sample(0.0f);  // the 61st sample takes the place of the first
    // The ring now holds sixty zeros, so the 6000 no longer counts.
    EXPECT_FLOAT_EQ(ring.average(), 0.0f);
}

TEST(RepeatTimer, CallsAtStartAndNeverAfterStop) {
    std::atomic<int> calls{0};
    RepeatTimer timer;
    // The second start while the timer runs returns false and does not add a second callback.
    ASSERT_TRUE(timer.start([&] { ++calls; }, 1ms, 1ms));
    EXPECT_FALSE(timer.start([&] { ++calls; }, 1ms, 1ms));  // already running
    while (calls < 5) std::this_thread::yield();
    timer.stop();
    const int seen = calls;
    std::this_thread::sleep_for(20ms);
    // Waiting 20 ms after stop adds no further calls.
    EXPECT_EQ(calls, seen);

    // Stopped before its delay ran out: the call at start only.
    std::atomic<int> once{0};
    RepeatTimer slow;
    // With both durations an hour, the one call seen must be the one made at start. The test
    // finishes only if stop does not wait out the hour.
    ASSERT_TRUE(slow.start([&] { ++once; }, 1h, 1h));
    slow.stop();
    EXPECT_EQ(once, 1);
}

}  // namespace
}  // namespace velmora
