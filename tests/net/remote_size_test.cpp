/*
 * Tests remote_size, which probes a URL for its length with HEAD and, when HEAD is not answered
 * with 200, with a one-byte ranged GET. It also tests local_file_size and remote_size_matches,
 * which compares the probed length with a file's size. The expected results cover the -1 failure
 * value, 0 when no length is given, the followed redirects, and the caller's header text being
 * sent on every probe.
 */
#include "net/remote_size.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "net/user_agents.h"
#include "support/fake_service.h"
#include "support/refused_port.h"
#include "support/temp_home.h"
#include "header_names.h"

namespace velmora {
namespace {

using Names = std::vector<std::string>;

class RemoteSize : public ::testing::Test {
protected:
    std::string url(std::string_view path) const { return service.base_url() + std::string(path); }

    // Writes a file of size bytes into the temporary home and returns its path, so tests can match
    // a chosen length.
    std::string make_file(const std::string& name, std::size_t size) const {
        const std::string path = home.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << std::string(size, 'v');
        return path;
    }

    FakeService service;
    // Provides a per-test directory for the files the tests create.
    TempHome home;
};

// The probe sends what the download sends: a CDN that checks the referer answers both alike.
TEST_F(RemoteSize, AHeadRequestWithTheHeadersOfTheDownload) {
    // The header text is sent as given, in its order, and replaces the defaults; the size comes
    // from the HEAD answer alone.
    service.answer("HEAD", "/v.m4s", {.body = std::string(1000, 'x')});
    EXPECT_EQ(remote_size(url("/v.m4s"), "User-Agent: Agent/1\r\nReferer: https://site/\r\nOrigin: https://site"), 1000);
    RecordedRequest request = service.last_request();
    EXPECT_EQ(request.method, "HEAD");
    EXPECT_EQ(chosen_header_names(request), (Names{"User-Agent", "Referer", "Origin"}));
    EXPECT_EQ(request.header("User-Agent"), "Agent/1");
    EXPECT_EQ(request.header("Referer"), "https://site/");

    // Without header text only the default browser agent goes out.
    EXPECT_EQ(remote_size(url("/v.m4s")), 1000);
    request = service.last_request();
    EXPECT_EQ(chosen_header_names(request), (Names{"User-Agent"}));
    EXPECT_EQ(request.header("User-Agent"), kBrowserUserAgent);
}

// A HEAD answered with anything but 200 is followed by a GET of one byte, whose Content-Range names the whole
// length; a CDN that refuses both without its referer gives a size only to a probe that sends it.
TEST_F(RemoteSize, WhereHeadIsRefusedOneRangedByteTellsTheSize) {
    // HEAD gets 405, so the probe falls back to GET with Range bytes=0-0 and reads the whole
    // length of 5000 from the answer.
    service.answer("HEAD", "/no-head", {.status = 405});
    service.answer("GET", "/no-head", {.body = std::string(5000, 'x'), .content_type = "video/mp4"});
    EXPECT_EQ(remote_size(url("/no-head")), 5000);
    RecordedRequest request = service.last_request();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("Range"), "bytes=0-0");

    // The CDN answers 403 to both methods unless the exact Referer is present.
    const auto needs_referer = [](const RecordedRequest& r) {
        if (r.header("Referer") != "https://www.bilibili.com/") return FakeService::Answer{.status = 403};
        return FakeService::Answer{.body = std::string(700, 'x'), .content_type = "video/mp4"};
    };
    service.handle("HEAD", "/cdn", needs_referer);
    service.handle("GET", "/cdn", needs_referer);
    // Without the referer both probes fail, giving -1.
    EXPECT_EQ(remote_size(url("/cdn")), -1);
    // The first line of this header text has no colon, yet the Referer still arrives and the HEAD
    // alone gives 700, so no GET is sent.
    EXPECT_EQ(remote_size(url("/cdn"), "Agent/2\r\nReferer: https://www.bilibili.com/"), 700);
    EXPECT_EQ(service.last_request().method, "HEAD");
}

// Each answer is registered for GET only; the rows expecting HEAD as the last method show a 200
// answer ended the probe at HEAD.
TEST_F(RemoteSize, OnlyA200AnswerOrAOneByteRangeGivesASize) {
    const struct {
        const char* name;
        FakeService::Answer answer;
        std::int64_t size;
        const char* last_method;
    } cases[] = {
        {"200", {.body = std::string(1000, 'x')}, 1000, "HEAD"},
        {"200 large", {.body = std::string(3'000'000, 'x')}, 3'000'000, "HEAD"},
        {"206 without a range", {.status = 206, .body = std::string(1000, 'x')}, -1, "GET"},
        {"405", {.status = 405}, -1, "GET"},
        {"404", {.status = 404, .body = "gone"}, -1, "GET"},
        {"no Content-Length", {.body = std::string(1000, 'x'), .framing = FakeService::Framing::chunked}, 0, "HEAD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.answer("GET", "/f", c.answer);
        EXPECT_EQ(remote_size(url("/f")), c.size);
        EXPECT_EQ(service.last_request().method, c.last_method);
    }
    // A refused connection and an unparsable URL both give -1.
    const RefusedPort refused;
    EXPECT_EQ(remote_size(refused.base_url() + "/f"), -1);
    EXPECT_EQ(remote_size("not a url"), -1);
}

// The 302 is followed to /real, and the size comes from the final answer.
TEST_F(RemoteSize, RedirectsAreFollowed) {
    service.answer("GET", "/cdn", {.status = 302, .headers = {{"Location", "/real"}}});
    service.answer("GET", "/real", {.body = std::string(123, 'x')});
    EXPECT_EQ(remote_size(url("/cdn")), 123);
}

// The size comes back as decimal text, and a missing file, a directory and an empty path all give
// "0".
TEST_F(RemoteSize, LocalFileSize) {
    EXPECT_EQ(local_file_size(make_file("a.mp4", 1000)), "1000");
    EXPECT_EQ(local_file_size(make_file("empty.mp4", 0)), "0");
    EXPECT_EQ(local_file_size(home.path() + "/missing.mp4"), "0");
    EXPECT_EQ(local_file_size(home.path()), "0");
    EXPECT_EQ(local_file_size(""), "0");
    // A file the program may not open still has its size read.
    const std::string locked = make_file("locked.mp4", 77);
    ::chmod(locked.c_str(), 0);
    EXPECT_EQ(local_file_size(locked), "77");
}

// A match needs the probe to succeed with exactly the file's size: 999 differs, and a 206 without
// a range or a 405 gives -1.
TEST_F(RemoteSize, MatchesOnlyAnExistingFileOfTheReportedSize) {
    const std::string file = make_file("part.m4s", 1000);
    service.answer("GET", "/ok", {.body = std::string(1000, 'x')});
    service.answer("GET", "/other", {.body = std::string(999, 'x')});
    service.answer("GET", "/partial", {.status = 206, .body = std::string(1000, 'x')});
    service.answer("GET", "/refused", {.status = 405});
    EXPECT_TRUE(remote_size_matches(url("/ok"), file));
    EXPECT_FALSE(remote_size_matches(url("/other"), file));
    EXPECT_FALSE(remote_size_matches(url("/partial"), file));
    EXPECT_FALSE(remote_size_matches(url("/refused"), file));
}

// Even though an unsized or empty answer probes as 0, it never matches a missing file or an empty
// one of size 0.
TEST_F(RemoteSize, AMissingOrEmptyFileNeverMatches) {
    service.answer("GET", "/unsized", {.body = "x", .framing = FakeService::Framing::chunked});
    service.answer("GET", "/zero", {.body = ""});
    const std::string missing = home.path() + "/missing.m4s";
    const std::string empty = make_file("empty.m4s", 0);
    EXPECT_EQ(remote_size(url("/unsized")), 0);
    EXPECT_EQ(remote_size(url("/zero")), 0);
    EXPECT_FALSE(remote_size_matches(url("/unsized"), missing));
    EXPECT_FALSE(remote_size_matches(url("/zero"), missing));
    EXPECT_FALSE(remote_size_matches(url("/unsized"), empty));
    EXPECT_FALSE(remote_size_matches(url("/zero"), empty));
}

}  // namespace
}  // namespace velmora
