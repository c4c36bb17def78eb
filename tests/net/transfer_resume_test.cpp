// Part files, resume, retries and the answers that are no stream, through start_transfer against the fake
// service on loopback.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/run_detached.h"
#include "net/file_transfer.h"
#include "net/part_file.h"
#include "support/fake_service.h"
#include "support/loopback_listener.h"
#include "support/read_bytes.h"
#include "support/refused_port.h"
#include "support/small_disk.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string pattern(std::size_t size, int seed = 0) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251 + seed) & 0xFF);
    return bytes;
}

// Every report, and whether the final name existed when it was made.
class Log {
  public:
    ProgressCallback callback() {
        return [this](const ProgressReport& r) {
            std::lock_guard lock(mutex_);
            reports_.push_back(r);
            // Made on the transfer's own thread between two tries.
            const bool between_tries = r.event == TransferEvent::ReadFailed || r.event == TransferEvent::Retrying;
            if (between_tries && fs::exists(r.path)) final_name_too_soon_ = true;
        };
    }
    std::vector<TransferEvent> events() const {
        std::lock_guard lock(mutex_);
        std::vector<TransferEvent> out;
        for (const ProgressReport& r : reports_) out.push_back(r.event);
        return out;
    }
    ProgressReport last() const {
        std::lock_guard lock(mutex_);
        return reports_.empty() ? ProgressReport{} : reports_.back();
    }
    bool final_name_too_soon() const {
        std::lock_guard lock(mutex_);
        return final_name_too_soon_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        reports_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<ProgressReport> reports_;
    bool final_name_too_soon_ = false;
};

class Resume : public ::testing::Test {
  protected:
    void TearDown() override { ASSERT_TRUE(wait_until_idle(60s)); }

    void fetch(const std::string& url, const std::string& path, TransferOptions options = {}) {
        log_.clear();
        ASSERT_EQ(start_transfer(registry_, url, path, log_.callback(), 1, "", std::move(options)), TransferStart::Started);
        ASSERT_TRUE(wait_until_idle(60s));
    }
    static TransferOptions retrying(int tries) {
        TransferOptions options;
        options.tries = tries;
        options.first_pause = 1ms;
        return options;
    }

    TempHome home_;
    TransferRegistry registry_;
    FakeService service_;
    Log log_;
};

TEST_F(Resume, AnswersThatAreNoStreamFailAndLeaveTheOldFileAlone) {
    const std::string good = pattern(50000);
    struct Case {
        const char* name;
        FakeService::Answer answer;
        std::int64_t probe;
    };
    const Case cases[] = {
        {"html page", {.body = "<html>error</html>", .content_type = "text/html; charset=utf-8"}, -1},
        {"html page the probe agreed with", {.body = "<html>error</html>", .content_type = "text/html"}, 18},
        {"json error", {.body = R"({"code":-404})", .content_type = "application/json"}, -1},
        {"length other than the probe's", {.body = pattern(40000), .content_type = "video/mp4"}, 50000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_.answer("GET", "/s", c.answer);
        const std::string path = home_.path() + "/old.mp4";
        write_bytes(path, good);
        TransferOptions options = retrying(5);
        options.expected_size = c.probe;
        service_.clear_requests();
        fetch(service_.base_url() + "/s", path, options);
        EXPECT_EQ(log_.events(), std::vector<TransferEvent>{TransferEvent::NotStarted});
        EXPECT_EQ(log_.last().end, TransferEnd::NotAStream);
        EXPECT_EQ(read_bytes(path), good);
        EXPECT_FALSE(fs::exists(part_file_of(path)));
        EXPECT_EQ(service_.request_count(), 1u);  // not tried again
    }
}

TEST_F(Resume, BodyWithoutLengthFailsAtOnceAndLeavesNoFile) {
    for (const auto framing : {FakeService::Framing::chunked, FakeService::Framing::until_close}) {
        service_.answer("GET", "/n", {.body = pattern(9000), .framing = framing, .chunk_size = 3000});
        const std::string path = home_.path() + "/n.mp4";
        service_.clear_requests();
        fetch(service_.base_url() + "/n", path, retrying(5));
        EXPECT_EQ(log_.events(), std::vector<TransferEvent>{TransferEvent::NotStarted});
        EXPECT_EQ(log_.last().end, TransferEnd::NoLength);
        EXPECT_EQ(log_.last().total, 0);
        EXPECT_FALSE(fs::exists(path));
        EXPECT_FALSE(fs::exists(part_file_of(path)));
        EXPECT_FALSE(fs::exists(part_meta_of(path)));
        EXPECT_EQ(service_.request_count(), 1u);
    }
}

// A hundred transfers, each cut at a random offset on its first request: never a final name before the end,
// and every one ends whole and byte-identical, the second request asking only for the missing bytes.
TEST_F(Resume, CutBodiesResumeWhereTheyStopped) {
    std::mt19937 random(20261215);
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        const std::string body = pattern(30000 + static_cast<std::size_t>(random() % 20000), i);
        const std::size_t cut = 1 + random() % (body.size() - 1);
        // Captured by value: the server's threads outlive this round.
        auto calls = std::make_shared<std::atomic<int>>(0);
        service_.handle("GET", "/c", [body, cut, calls](const RecordedRequest&) {
            FakeService::Answer a{.body = body, .content_type = "video/mp4", .headers = {{"ETag", "\"v1\""}}};
            if ((*calls)++ == 0) a.cut_after = cut;
            return a;
        });
        const std::string path = home_.path() + "/c" + std::to_string(i) + ".mp4";
        service_.clear_requests();
        fetch(service_.base_url() + "/c", path, retrying(5));
        EXPECT_EQ(log_.last().end, TransferEnd::Complete);
        EXPECT_EQ(read_bytes(path), body);
        EXPECT_FALSE(log_.final_name_too_soon());
        EXPECT_FALSE(fs::exists(part_file_of(path)));
        EXPECT_FALSE(fs::exists(part_meta_of(path)));
        const std::vector<RecordedRequest> requests = service_.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].header("Range"), "bytes=" + std::to_string(cut) + "-");
        EXPECT_EQ(requests[1].header("If-Range"), "\"v1\"");
    }
}

TEST_F(Resume, RetriesShowEachTryAndFailOnlyAfterTheLast) {
    const std::string body = pattern(20000);
    service_.answer("GET", "/cut", {.body = body, .content_type = "video/mp4", .headers = {{"ETag", "\"e\""}},
                                    .cut_after = 8000});
    const std::string path = home_.path() + "/cut.mp4";
    fetch(service_.base_url() + "/cut", path, retrying(3));
    const std::vector<TransferEvent> events = log_.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), TransferEvent::Retrying), 2);
    EXPECT_EQ(events.back(), TransferEvent::Ended);
    EXPECT_EQ(log_.last().end, TransferEnd::Failed);
    EXPECT_EQ(log_.last().attempt, 3);
    EXPECT_EQ(log_.last().tries, 3);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(fs::file_size(part_file_of(path)), 8000u);  // kept for a later resume
}

TEST_F(Resume, ServerErrorThenSuccess) {
    const std::string body = pattern(12345);
    std::atomic<int> calls{0};
    // The body is the handler's own copy: the service answers on its threads until it is destroyed.
    service_.handle("GET", "/f", [&calls, body](const RecordedRequest&) {
        if (calls++ == 0) return FakeService::Answer{.status = 503, .body = "busy"};
        return FakeService::Answer{.body = body, .content_type = "video/mp4"};
    });
    const std::string path = home_.path() + "/f.mp4";
    fetch(service_.base_url() + "/f", path, retrying(5));
    EXPECT_EQ(calls.load(), 2);  // one refusal, one answer
    EXPECT_EQ(log_.events().front(), TransferEvent::Retrying);
    EXPECT_EQ(log_.last().end, TransferEnd::Complete);
    EXPECT_EQ(read_bytes(path), body);
}

TEST_F(Resume, PartOfAnEarlierRunContinuesOrStartsOverWhenTheFileChanged) {
    const std::string body = pattern(40000);
    const std::string path = home_.path() + "/r.mp4";
    struct Case {
        const char* name;
        std::string served;
        std::string etag;
        bool appended;
    };
    const Case cases[] = {
        {"same file", body, "\"a\"", true},
        {"changed file", pattern(41000, 9), "\"b\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(part_file_of(path), body.substr(0, 15000));
        ASSERT_TRUE(save_part_meta(path, {"\"a\"", 40000, {}, part_stamp(path)}));
        service_.answer("GET", "/r", {.body = c.served, .content_type = "video/mp4", .headers = {{"ETag", c.etag}}});
        service_.clear_requests();
        fetch(service_.base_url() + "/r", path, retrying(2));
        EXPECT_EQ(read_bytes(path), c.served);
        const RecordedRequest request = service_.last_request();
        EXPECT_EQ(request.header("Range"), "bytes=15000-");
        EXPECT_EQ(request.header("If-Range"), "\"a\"");
        EXPECT_EQ(service_.request_count(), 1u);
        fs::remove(path);
    }
}

TEST_F(Resume, WholePartAnsweredWith416Finishes) {
    const std::string body = pattern(3000);
    const std::string path = home_.path() + "/w.mp4";
    write_bytes(part_file_of(path), body);
    ASSERT_TRUE(save_part_meta(path, {"\"w\"", 3000, {}, part_stamp(path)}));
    service_.answer("GET", "/w", {.status = 416, .body = "", .headers = {{"Content-Range", "bytes */3000"}}});
    fetch(service_.base_url() + "/w", path, retrying(2));
    EXPECT_EQ(log_.last().end, TransferEnd::Complete);
    EXPECT_EQ(read_bytes(path), body);
    EXPECT_FALSE(fs::exists(part_file_of(path)));
}

// The bytes of a part of one connection are trusted only as the meta recorded them: a part of zeros under a meta
// without a record, or one rewritten after its record, is fetched again whole, even where the server answers a
// range at the part's end with 416; bytes written after the record are fetched again.
TEST_F(Resume, OneConnectionPartIsTrustedOnlyAsRecorded) {
    const std::string body = pattern(40000, 4);
    const std::int64_t size = static_cast<std::int64_t>(body.size());
    struct Case {
        const char* name;
        std::string recorded;  // the part when its record was made; empty: no record
        std::string found;     // the part at the next run
        std::string range;     // of the one request
    };
    const Case cases[] = {
        {"whole length of zeros, no record", "", std::string(body.size(), '\0'), "bytes=0-"},
        {"whole part recorded, zeroed since", body, std::string(body.size(), '\0'), "bytes=0-"},
        {"cut part recorded, zeroed since", body.substr(0, 15000), std::string(15000, '\0'), "bytes=0-"},
        {"bytes written after the record", body.substr(0, 15000), body.substr(0, 15000) + std::string(5000, 'x'),
         "bytes=15000-"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home_.path() + "/z" + std::to_string(n++) + ".mp4";
        PartMeta meta{"\"z\"", size, {}, {}};
        if (!c.recorded.empty()) {
            write_bytes(part_file_of(path), c.recorded);
            meta.stamp = part_stamp(path);
        }
        ASSERT_TRUE(save_part_meta(path, meta));
        const auto recorded_time = fs::exists(part_file_of(path)) ? fs::last_write_time(part_file_of(path))
                                                                   : fs::file_time_type::clock::now();
        write_bytes(part_file_of(path), c.found);
        fs::last_write_time(part_file_of(path), recorded_time + 1s);
        service_.handle("GET", "/z", [body, size](const RecordedRequest& r) {
            // A server that takes a range at the end for a whole file, whatever the part holds.
            if (r.header("Range") == "bytes=" + std::to_string(size) + "-") {
                return FakeService::Answer{.status = 416, .body = "",
                                           .headers = {{"Content-Range", "bytes */" + std::to_string(size)}}};
            }
            return FakeService::Answer{.body = body, .content_type = "video/mp4", .headers = {{"ETag", "\"z\""}}};
        });
        service_.clear_requests();
        fetch(service_.base_url() + "/z", path, retrying(1));
        EXPECT_EQ(log_.last().end, TransferEnd::Complete);
        EXPECT_TRUE(read_bytes(path) == body);
        ASSERT_EQ(service_.request_count(), 1u);
        EXPECT_EQ(service_.last_request().header("Range"), c.range);
    }
}

// A run cut off records its part as it leaves it: the next run goes on from there, and only from there.
TEST_F(Resume, CutRunRecordsItsPartForTheNextRun) {
    const std::string body = pattern(30000, 8);
    const std::string path = home_.path() + "/k.mp4";
    service_.answer("GET", "/k", {.body = body, .content_type = "video/mp4", .headers = {{"ETag", "\"k\""}},
                                  .cut_after = 12000});
    fetch(service_.base_url() + "/k", path, retrying(1));
    EXPECT_EQ(log_.last().end, TransferEnd::Failed);
    EXPECT_EQ(recorded_length(path, load_part_meta(path)), 12000);
    service_.answer("GET", "/k", {.body = body, .content_type = "video/mp4", .headers = {{"ETag", "\"k\""}}});
    service_.clear_requests();
    fetch(service_.base_url() + "/k", path, retrying(1));
    EXPECT_EQ(log_.last().end, TransferEnd::Complete);
    EXPECT_TRUE(read_bytes(path) == body);
    EXPECT_EQ(service_.last_request().header("Range"), "bytes=12000-");
}

// A meta is one record: any line that is not a sound one (a later validator line included) spoils it whole.
TEST(PartMetaFile, AnyBadLineSpoilsTheWholeRecord) {
    TempHome home;
    const std::string path = home.path() + "/m.mp4";
    const std::string good = "validator=\"v\"\ntotal=40000\npart=15000 17\n";
    write_bytes(part_meta_of(path), good);
    EXPECT_EQ(load_part_meta(path).total, 40000);
    EXPECT_EQ(load_part_meta(path).stamp.modified_ns, 17);
    const char* spoilt[] = {
        "segment=0 5 9\nvalidator=\"v\"\ntotal=40000\n",  // done beyond the piece, then a validator
        "total=4x0000\n",
        "part=15000\n",
        "total=-1\n",
        "segment=0 20000 100 7\n",
        "whatever=1\n",
        "\n",
    };
    for (const char* bad : spoilt) {
        SCOPED_TRACE(bad);
        write_bytes(part_meta_of(path), good + bad);
        const PartMeta meta = load_part_meta(path);
        EXPECT_EQ(meta.validator, "");
        EXPECT_EQ(meta.total, 0);
        EXPECT_EQ(meta.stamp.size, -1);
    }
}

TEST_F(Resume, ExpiredAddressIsAskedAgainAndResumesAtTheSameOffset) {
    const std::string body = pattern(30000);
    // The old address serves the first request, cut; afterwards it has expired.
    std::atomic<int> calls{0};
    service_.handle("GET", "/old", [&calls, body](const RecordedRequest&) {
        if (calls++ == 0) {
            return FakeService::Answer{.body = body, .content_type = "video/mp4", .headers = {{"ETag", "\"x\""}},
                                       .cut_after = 11000};
        }
        return FakeService::Answer{.status = 403, .body = "expired"};
    });
    service_.answer("GET", "/new", {.body = body, .content_type = "video/mp4", .headers = {{"ETag", "\"x\""}}});
    std::atomic<int> renewed{0};
    TransferOptions options = retrying(5);
    options.renew_addresses = [&] {
        ++renewed;
        return std::vector<std::string>{service_.base_url() + "/new"};
    };
    const std::string path = home_.path() + "/e.mp4";
    fetch(service_.base_url() + "/old", path, options);
    EXPECT_EQ(renewed, 1);
    EXPECT_EQ(read_bytes(path), body);
    const RecordedRequest last = service_.last_request();
    EXPECT_EQ(last.path(), "/new");
    EXPECT_EQ(last.header("Range"), "bytes=11000-");
}

// A stream's first addresses are often peer hosts that refuse it, cannot be reached or have gone: each is left
// for the next at once, without a pause or a try of the count, and the host that served is reported.
TEST_F(Resume, EveryAddressIsTriedUntilOneServes) {
    const std::string body = pattern(30000);
    service_.answer("GET", "/forbidden", {.status = 403, .body = "no"});
    service_.answer("GET", "/missing", {.status = 404, .body = "no"});
    service_.answer("GET", "/gone", {.status = 410, .body = "no"});
    service_.answer("GET", "/good", {.body = body, .content_type = "video/mp4"});
    const RefusedPort refused;
    TransferOptions options = retrying(1);
    options.backups = {refused.base_url() + "/s", service_.base_url() + "/missing", service_.base_url() + "/gone",
                       service_.base_url() + "/good"};
    const std::string path = home_.path() + "/a.mp4";
    fetch(service_.base_url() + "/forbidden", path, options);
    EXPECT_EQ(log_.last().end, TransferEnd::Complete);
    EXPECT_EQ(log_.last().host, "127.0.0.1:" + std::to_string(service_.port()));
    EXPECT_EQ(read_bytes(path), body);
    std::vector<std::string> asked;
    for (const RecordedRequest& r : service_.requests()) asked.push_back(r.path());
    EXPECT_EQ(asked, (std::vector<std::string>{"/forbidden", "/missing", "/gone", "/good"}));
    for (TransferEvent event : log_.events()) EXPECT_NE(event, TransferEvent::Retrying);
}

// When every address has refused, the service is asked for the stream's addresses once more; when those refuse
// too, the transfer fails and says what each address did.
TEST_F(Resume, AllAddressesRefusedAskTheServiceOnceThenFailWithTheReason) {
    const std::string body = pattern(20000);
    service_.answer("GET", "/a", {.status = 403, .body = "no"});
    service_.answer("GET", "/b", {.status = 404, .body = "no"});
    service_.answer("GET", "/fresh", {.body = body, .content_type = "video/mp4"});
    struct Case {
        const char* name;
        std::vector<std::string> renewed;
        TransferEnd end;
        int requests;
    };
    const Case cases[] = {
        {"the fresh address serves", {"/fresh"}, TransferEnd::Complete, 3},
        {"the fresh ones refuse too", {"/a", "/b"}, TransferEnd::Failed, 4},
        {"the service names none", {}, TransferEnd::Failed, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int renewed = 0;
        TransferOptions options = retrying(3);
        options.backups = {service_.base_url() + "/b"};
        options.renew_addresses = [&] {
            ++renewed;
            std::vector<std::string> urls;
            for (const std::string& path : c.renewed) urls.push_back(service_.base_url() + path);
            return urls;
        };
        service_.clear_requests();
        const std::string path = home_.path() + "/r.mp4";
        fetch(service_.base_url() + "/a", path, options);
        EXPECT_EQ(renewed, 1);
        EXPECT_EQ(log_.last().end, c.end);
        EXPECT_EQ(service_.request_count(), static_cast<std::size_t>(c.requests));
        if (c.end == TransferEnd::Failed) {
            const std::string host = "127.0.0.1:" + std::to_string(service_.port());
            const TransferProblem& problem = log_.last().problem;
            EXPECT_EQ(problem.kind, TransferProblemKind::Addresses);
            for (const long status : {403L, 404L}) {
                const AddressFailure failure{.host = host, .fault = AddressFault::Status, .status = status};
                EXPECT_NE(std::find(problem.addresses.begin(), problem.addresses.end(), failure), problem.addresses.end())
                    << status;
            }
            EXPECT_FALSE(fs::exists(path));
        } else {
            EXPECT_EQ(read_bytes(path), body);
        }
        fs::remove(path);
    }
}

// An address whose deadline has passed is not asked at all: the fresh ones are.
TEST_F(Resume, PassedDeadlineAsksForFreshAddressesFirst) {
    const std::string body = pattern(10000);
    service_.answer("GET", "/old", {.body = body, .content_type = "video/mp4"});
    service_.answer("GET", "/new", {.body = body, .content_type = "video/mp4"});
    TransferOptions options = retrying(1);
    options.renew_addresses = [&] { return std::vector<std::string>{service_.base_url() + "/new?deadline=4102444800"}; };
    fetch(service_.base_url() + "/old?deadline=1600000000", home_.path() + "/d.mp4", options);
    EXPECT_EQ(log_.last().end, TransferEnd::Complete);
    ASSERT_EQ(service_.request_count(), 1u);
    EXPECT_EQ(service_.last_request().path(), "/new");
}

// A CDN without ETag or Last-Modified: the part's recorded length alone says whether the bytes it serves
// continue the part. A 206 whose whole length or validator differs from the part's is another version of the
// file: the part starts over, never joined to it.
TEST_F(Resume, EveryRangedAnswerIsHeldAgainstThePart) {
    const std::string body = pattern(40000);
    const std::string other = pattern(40000, 5);
    struct Case {
        const char* name;
        std::string part_validator;
        std::int64_t part_total;
        FakeService::Answer answer;
        std::string expected;
        std::vector<std::string> ranges;  // of the requests, in order
    };
    const Case cases[] = {
        {"no validator, same length: resumed", "", 40000, {.body = body, .content_type = "video/mp4"}, body,
         {"bytes=15000-"}},
        {"no validator, other length: started over", "", 40000, {.body = pattern(41000, 3), .content_type = "video/mp4"},
         pattern(41000, 3), {"bytes=15000-", "bytes=0-"}},
        {"If-Range ignored, new ETag: started over", "\"a\"", 40000,
         {.body = other, .content_type = "video/mp4", .headers = {{"ETag", "\"b\""}}, .ignore_if_range = true}, other,
         {"bytes=15000-", "bytes=0-"}},
        {"If-Range ignored, same ETag: resumed", "\"a\"", 40000,
         {.body = body, .content_type = "video/mp4", .headers = {{"ETag", "\"a\""}}, .ignore_if_range = true}, body,
         {"bytes=15000-"}},
        {"part with a validator, CDN without: length decides", "\"a\"", 40000,
         {.body = body, .content_type = "video/mp4", .ignore_if_range = true}, body, {"bytes=15000-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home_.path() + "/v.mp4";
        write_bytes(part_file_of(path), body.substr(0, 15000));
        ASSERT_TRUE(save_part_meta(path, {c.part_validator, c.part_total, {}, part_stamp(path)}));
        service_.answer("GET", "/v", c.answer);
        service_.clear_requests();
        fetch(service_.base_url() + "/v", path, retrying(1));
        EXPECT_EQ(log_.last().end, TransferEnd::Complete);
        EXPECT_TRUE(read_bytes(path) == c.expected);
        std::vector<std::string> ranges;
        for (const RecordedRequest& r : service_.requests()) ranges.push_back(r.header("Range"));
        EXPECT_EQ(ranges, c.ranges);
        EXPECT_EQ(service_.requests().front().has_header("If-Range"), !c.part_validator.empty());
        fs::remove(path);
    }
}

// A server that sends its head and the first bytes of the body at once and the rest only when released.
class HeldServer {
  public:
    HeldServer(std::string body, std::size_t first)
        : body_(std::move(body)), listener_([this, first](int socket) {
              (void)receive_some(socket);
              const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " +
                                       std::to_string(body_.size()) + "\r\n\r\n";
              if (!send_all(socket, head + body_.substr(0, first))) return;
              std::unique_lock lock(mutex_);
              if (!released_changed_.wait_for(lock, 60s, [this] { return released_; })) return;
              lock.unlock();
              (void)send_all(socket, body_.substr(first));
          }) {}
    ~HeldServer() { release(); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(listener_.port()) + "/held"; }
    std::size_t connections() const { return listener_.connections(); }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        released_changed_.notify_all();
    }

  private:
    std::string body_;
    std::mutex mutex_;
    std::condition_variable released_changed_;
    bool released_ = false;
    LoopbackListener listener_;  // last: its threads end before the rest goes
};

bool wait_for_size(const std::string& file, std::uintmax_t size) {
    for (int i = 0; i < 3000; ++i) {
        std::error_code error;
        if (fs::file_size(file, error) >= size && !error) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST_F(Resume, FullDiskStopsWithThePartKept) {
    // A real file system that runs out of room after the answer's length was held against its free space.
    const std::string folder = home_.path() + "/small";
    fs::create_directories(folder);
    SmallDisk disk(folder, 1024 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.problem();
    HeldServer server(pattern(64 * 1024), 1000);
    const std::string path = folder + "/full.mp4";
    ASSERT_EQ(start_transfer(registry_, server.url(), path, log_.callback(), 1, "", retrying(5)), TransferStart::Started);
    ASSERT_TRUE(wait_for_size(part_file_of(path), 1000));
    ASSERT_TRUE(disk.fill());
    server.release();
    ASSERT_TRUE(wait_until_idle(60s));
    EXPECT_EQ(log_.last().end, TransferEnd::DiskFull);
    EXPECT_EQ(server.connections(), 1u);  // no retry into a full disk
    EXPECT_FALSE(fs::exists(path));
    EXPECT_GE(fs::file_size(part_file_of(path)), 1000u);  // kept, to go on once there is room
}

// Whatever the bookkeeping says, a file that is not of the announced length is not called complete: here the
// part grew behind the transfer's back.
TEST_F(Resume, FileOfAnotherLengthThanAnnouncedFails) {
    const std::string body = pattern(20000, 4);
    HeldServer server(body, 8000);
    const std::string path = home_.path() + "/grown.mp4";
    ASSERT_EQ(start_transfer(registry_, server.url(), path, log_.callback(), 1, "", retrying(1)), TransferStart::Started);
    ASSERT_TRUE(wait_for_size(part_file_of(path), 8000));
    {
        std::fstream part(part_file_of(path), std::ios::in | std::ios::out | std::ios::binary);
        part.seekp(30000);
        part.write("x", 1);
    }
    server.release();
    ASSERT_TRUE(wait_until_idle(60s));
    EXPECT_EQ(log_.last().end, TransferEnd::Failed);
    EXPECT_EQ(log_.last().problem, (TransferProblem{.kind = TransferProblemKind::LengthMismatch,
                                                    .file = part_file_of(path),
                                                    .length = 30001,
                                                    .announced = 20000}));
    EXPECT_FALSE(fs::exists(path));
}

// A link under the part's name or the final name could lead out of the library: nothing is written through
// it, wherever it points, and the transfer says why.
TEST_F(Resume, LinksUnderThePartOrTheFinalNameAreNeverWrittenThrough) {
    struct Case {
        std::string name;
        bool part_is_link;
        bool target_exists;
    };
    const Case cases[] = {{"part links to a file", true, true},
                          {"part links to nothing", true, false},
                          {"final name links to a file", false, true},
                          {"final name links to nothing", false, false}};
    service_.answer("GET", "/l", {.body = pattern(5000), .content_type = "video/mp4"});
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string outside = home_.path() + "/outside" + std::to_string(n);
        const std::string path = home_.path() + "/library/v" + std::to_string(n++) + ".mp4";
        fs::create_directories(home_.path() + "/library");
        if (c.target_exists) write_bytes(outside, "the user's own");
        const std::string link = c.part_is_link ? part_file_of(path) : path;
        fs::create_symlink(outside, link);
        fetch(service_.base_url() + "/l", path, retrying(3));
        EXPECT_EQ(log_.last().end, TransferEnd::WriteFailed);
        EXPECT_EQ(log_.last().problem, (TransferProblem{.kind = TransferProblemKind::Symlink, .file = link}));
        EXPECT_TRUE(fs::is_symlink(link));
        if (c.target_exists) {
            EXPECT_EQ(read_bytes(outside), "the user's own");
        } else {
            EXPECT_FALSE(fs::exists(outside));
        }
    }
}

TEST_F(Resume, LengthBeyondTheFreeSpaceFailsBeforeAnyByte) {
    // Announces a petabyte: no file system here has room for it.
    LoopbackListener huge([](int socket) {
        char buffer[4096];
        (void)::recv(socket, buffer, sizeof buffer, 0);
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 1125899906842624\r\n\r\nabc";
        (void)::send(socket, head.data(), head.size(), MSG_NOSIGNAL);
    });
    const std::string path = home_.path() + "/huge.mp4";
    fetch("http://127.0.0.1:" + std::to_string(huge.port()) + "/h", path, retrying(5));
    EXPECT_EQ(log_.events(), std::vector<TransferEvent>{TransferEvent::NotStarted});
    EXPECT_EQ(log_.last().end, TransferEnd::DiskFull);
    EXPECT_EQ(log_.last().total, 1125899906842624);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(part_file_of(path)));
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

class Segments : public Resume {
  protected:
    static TransferOptions segmented(int segments) {
        TransferOptions options = retrying(5);
        options.segments = segments;
        return options;
    }
    std::vector<RecordedRequest> gets() const {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& r : service_.requests()) {
            if (r.method == "GET") out.push_back(r);
        }
        return out;
    }
};

TEST_F(Segments, RangesAreFetchedOverSeveralConnectionsIntoOneWholeFile) {
    const std::string body = pattern(4 * 1024 * 1024 + 123, 3);
    service_.answer("GET", "/big", {.body = body, .content_type = "video/mp4", .headers = {{"ETag", "\"big\""}}});
    const std::string path = home_.path() + "/big.mp4";
    fetch(service_.base_url() + "/big", path, segmented(4));
    EXPECT_EQ(log_.last().end, TransferEnd::Complete);
    EXPECT_EQ(log_.last().transferred, static_cast<std::int64_t>(body.size()));
    EXPECT_TRUE(read_bytes(path) == body);
    EXPECT_FALSE(fs::exists(part_meta_of(path)));
    std::vector<std::string> ranges;
    for (const RecordedRequest& r : gets()) ranges.push_back(r.header("Range"));
    // The first answer's body is the first piece: nothing asks for its bytes again. Each other piece is asked
    // for once; a connection that ran out of work may have taken over half of another's rest besides.
    ASSERT_GE(ranges.size(), 4u);
    EXPECT_EQ(ranges[0], "bytes=0-");
    EXPECT_EQ(std::count_if(ranges.begin(), ranges.end(),
                            [](const std::string& r) { return r.rfind("bytes=0-", 0) == 0; }),
              1);
    const std::int64_t size = static_cast<std::int64_t>(body.size());
    for (int i = 1; i < 4; ++i) {
        const std::string piece =
            "bytes=" + std::to_string(size * i / 4) + "-" + std::to_string(size * (i + 1) / 4 - 1);
        EXPECT_EQ(std::count(ranges.begin(), ranges.end(), piece), 1) << piece;
    }
}

TEST_F(Segments, ConnectionThatFinishesEarlyTakesOverHalfOfTheSlowestRest) {
    const std::string body = pattern(2 * 1024 * 1024, 17);
    const long long half = static_cast<long long>(body.size()) / 2;
    service_.handle("GET", "/slow", [body, half](const RecordedRequest& r) {
        FakeService::Answer a{.body = body, .content_type = "video/mp4", .headers = {{"ETag", "\"w\""}}};
        // The second piece's own request crawls: 64 KiB each 100 ms.
        if (r.header("Range").rfind("bytes=" + std::to_string(half) + "-", 0) == 0) {
            a.chunk_size = 64 * 1024;
            a.pause = 100ms;
        }
        return a;
    });
    const std::string path = home_.path() + "/slow.mp4";
    fetch(service_.base_url() + "/slow", path, segmented(2));
    EXPECT_EQ(log_.last().end, TransferEnd::Complete);
    EXPECT_EQ(log_.last().transferred, static_cast<std::int64_t>(body.size()));
    EXPECT_TRUE(read_bytes(path) == body);
    std::vector<long long> taken_over;
    for (const RecordedRequest& r : gets()) {
        const std::string range = r.header("Range");
        const long long start = std::stoll(range.substr(6));
        if (start > half) taken_over.push_back(start);
    }
    // The fast connection asked for the second half of the slow one's rest: beyond the slow one's start, short
    // of the end.
    ASSERT_FALSE(taken_over.empty());
    EXPECT_LT(taken_over.front(), static_cast<long long>(body.size()) - 256 * 1024);
}

TEST_F(Segments, ServerThatIgnoresRangesGetsOneConnection) {
    const std::string body = pattern(2 * 1024 * 1024, 5);
    service_.answer("GET", "/plain", {.body = body, .content_type = "video/mp4", .headers = {{"ETag", "\"p\""}},
                                      .ignore_range = true});
    const std::string path = home_.path() + "/plain.mp4";
    fetch(service_.base_url() + "/plain", path, segmented(8));
    EXPECT_EQ(log_.last().end, TransferEnd::Complete);
    EXPECT_TRUE(read_bytes(path) == body);
    EXPECT_EQ(gets().size(), 1u);
}

TEST_F(Segments, SegmentCutTwiceIsResumedOnItsOwn) {
    const std::string body = pattern(3 * 1024 * 1024, 7);
    const std::size_t second_start = body.size() / 3;
    std::atomic<int> cuts{0};
    service_.handle("GET", "/s", [&cuts, body, second_start](const RecordedRequest& r) {
        FakeService::Answer a{.body = body, .content_type = "video/mp4", .headers = {{"ETag", "\"s\""}}};
        // The second segment's requests break off twice, each time a little further on.
        const std::string range = r.header("Range");
        const long long start = range == "bytes=0-" ? -1 : std::stoll(range.substr(6));
        // The second segment's own tries (a half taken over by another connection starts elsewhere).
        const long long into = start - static_cast<long long>(second_start);
        const bool second = into == 0 || into == 100000 || into == 200000;
        if (second && cuts < 2) a.cut_after = second_start + 100000 * static_cast<std::size_t>(++cuts);
        return a;
    });
    const std::string path = home_.path() + "/s.mp4";
    fetch(service_.base_url() + "/s", path, segmented(3));
    EXPECT_EQ(cuts, 2);
    EXPECT_EQ(log_.last().end, TransferEnd::Complete);
    EXPECT_TRUE(read_bytes(path) == body);
    // Each try of the second segment starts where the one before broke off (its end may have moved down: another
    // connection can have taken over half of its rest).
    std::vector<long long> second;
    for (const RecordedRequest& r : gets()) {
        const std::string range = r.header("Range");
        if (range == "bytes=0-") continue;
        const long long into = std::stoll(range.substr(6)) - static_cast<long long>(second_start);
        if (into == 0 || into == 100000 || into == 200000) second.push_back(into);
    }
    EXPECT_EQ(second, (std::vector<long long>{0, 100000, 200000}));
}

TEST_F(Segments, SegmentedPartOfAnEarlierRunResumesEachPieceWhereItStopped) {
    const std::string body = pattern(2 * 1024 * 1024, 11);
    const std::int64_t half = static_cast<std::int64_t>(body.size()) / 2;
    const std::string path = home_.path() + "/k.mp4";
    // Killed with the first piece 1000 bytes in and the second 5000: the rest of the part is unwritten.
    std::string part(body.size(), '\0');
    part.replace(0, 1000, body.substr(0, 1000));
    part.replace(static_cast<std::size_t>(half), 5000, body.substr(static_cast<std::size_t>(half), 5000));
    write_bytes(part_file_of(path), part);
    ASSERT_TRUE(save_part_meta(path, {"\"k\"", static_cast<std::int64_t>(body.size()),
                                      {{0, half, 1000}, {half, static_cast<std::int64_t>(body.size()), 5000}},
                                      part_stamp(path)}));
    service_.answer("GET", "/k", {.body = body, .content_type = "video/mp4", .headers = {{"ETag", "\"k\""}}});
    fetch(service_.base_url() + "/k", path, segmented(2));
    EXPECT_TRUE(read_bytes(path) == body);
    // Each piece goes on where it stopped; the bytes the part held are not asked for again (a connection that
    // ran out of work may have taken over half of the other's rest besides).
    std::vector<std::string> ranges;
    for (const RecordedRequest& r : gets()) ranges.push_back(r.header("Range"));
    EXPECT_EQ(std::count(ranges.begin(), ranges.end(), "bytes=1000-" + std::to_string(half - 1)), 1);
    EXPECT_EQ(std::count(ranges.begin(), ranges.end(),
                         "bytes=" + std::to_string(half + 5000) + "-" + std::to_string(body.size() - 1)),
              1);
    for (const std::string& range : ranges) {
        const std::int64_t start = std::stoll(range.substr(6));
        EXPECT_TRUE(start >= 1000 && (start < half || start >= half + 5000)) << range;
    }
}

// Counts vouch for bytes only over the part they were recorded with: a part of zeros under a meta that says
// every piece is done (an earlier version's meta, which recorded no part, or a part written long after its
// record) has each piece fetched again in its place.
TEST_F(Segments, PiecesRecordedOverAnotherPartStartOver) {
    const std::string body = pattern(1024 * 1024, 19);
    const std::int64_t size = static_cast<std::int64_t>(body.size());
    const std::int64_t half = size / 2;
    struct Case {
        std::string name;
        bool recorded;
        std::chrono::seconds written_after;
    };
    const Case cases[] = {{"no record of the part", false, 0s}, {"part written an hour after its record", true, 1h}};
    service_.answer("GET", "/z", {.body = body, .content_type = "video/mp4", .headers = {{"ETag", "\"z\""}}});
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home_.path() + "/z" + std::to_string(n++) + ".mp4";
        write_bytes(part_file_of(path), std::string(body.size(), '\0'));
        PartMeta meta{"\"z\"", size, {{0, half, half}, {half, size, size - half}}, {}};
        if (c.recorded) meta.stamp = part_stamp(path);
        ASSERT_TRUE(save_part_meta(path, meta));
        fs::last_write_time(part_file_of(path), fs::last_write_time(part_file_of(path)) + c.written_after);
        service_.clear_requests();
        fetch(service_.base_url() + "/z", path, segmented(2));
        EXPECT_EQ(log_.last().end, TransferEnd::Complete);
        EXPECT_TRUE(read_bytes(path) == body);
        std::vector<std::string> ranges;
        for (const RecordedRequest& r : gets()) ranges.push_back(r.header("Range"));
        EXPECT_EQ(std::count(ranges.begin(), ranges.end(), "bytes=0-" + std::to_string(half - 1)), 1);
        EXPECT_EQ(std::count(ranges.begin(), ranges.end(),
                             "bytes=" + std::to_string(half) + "-" + std::to_string(size - 1)), 1);
    }
}

TEST_F(Segments, PiecesOfAPartThatIsGoneAreFetchedAgainWhole) {
    const std::string body = pattern(1024 * 1024, 13);
    const std::int64_t half = static_cast<std::int64_t>(body.size()) / 2;
    const std::string path = home_.path() + "/g.mp4";
    // The meta says half of each piece is there, but the part file went away.
    ASSERT_TRUE(save_part_meta(path, {"\"g\"", static_cast<std::int64_t>(body.size()),
                                      {{0, half, half / 2}, {half, static_cast<std::int64_t>(body.size()), half / 2}}, {}}));
    service_.answer("GET", "/g", {.body = body, .content_type = "video/mp4", .headers = {{"ETag", "\"g\""}}});
    fetch(service_.base_url() + "/g", path, segmented(2));
    EXPECT_EQ(log_.last().end, TransferEnd::Complete);
    EXPECT_TRUE(read_bytes(path) == body);
}

}  // namespace
}  // namespace velmora
