/*
 * Tests http_send, which returns an HttpResponse whose HttpError tells how the call ended. Its
 * request_sent and head_complete flags tell how far the call got. Local servers stand for each
 * outcome: a FakeService with scripted answers, a refused port, a server that accepts but never
 * answers, one with an untrusted certificate, and one whose body never ends. HttpLimits bound the
 * connect, idle and total time and the body size. The tests check the error for each case, what a
 * failed response still keeps, and that the body cap ends reading early.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>

#include "support/endless_server.h"
#include "support/fake_service.h"
#include "support/refused_port.h"
#include "support/silent_server.h"
#include "support/untrusted_tls_service.h"

namespace velmora {

// Lets gtest print an HttpError by its name in failure messages. It sits in namespace velmora so
// argument-dependent lookup finds it.
void PrintTo(HttpError error, std::ostream* out) { *out << error_name(error); }

namespace {

using namespace std::chrono_literals;

// Small limits keep the failing cases quick; what is asserted is how each call ended, never how long it took.
constexpr HttpLimits kQuick{.connect_ms = 2000, .idle_ms = 300, .total_ms = 5000};
// The 30 s idle limit never fires, so any timeout here comes from the 300 ms limit on the whole
// call.
constexpr HttpLimits kLongIdleShortTotal{.connect_ms = 2000, .idle_ms = 30000, .total_ms = 300};

// Each outcome is a row of the table: the URL, the limits it is called with, the error it must end
// with, and how far the call got.
TEST(HttpSend, EachWayACallCanEndHasItsOwnError) {
    FakeService service;
    service.answer("GET", "/ok", {.body = "fine"});
    service.answer("GET", "/missing", {.status = 404, .body = "no such page"});
    service.answer("GET", "/cut", {.body = std::string(10000, 'c'), .chunk_size = 1000, .cut_after = 3000});
    service.answer("GET", "/cut-chunked", {.body = std::string(10000, 'c'), .framing = FakeService::Framing::chunked,
                                           .chunk_size = 1000, .cut_after = 3000});
    // 200 bytes a byte at a time, 50 ms apart: never idle for long, but ten seconds in all.
    service.answer("GET", "/trickle", {.body = std::string(200, 't'), .chunk_size = 1, .pause = 50ms});
    const RefusedPort refused;
    SilentServer silent;
    UntrustedTlsService tls;
    ASSERT_TRUE(tls.ready()) << "could not make a certificate with the openssl tool";

    // request_sent is false when nothing reached a server. head_complete is true only when the
    // status line and headers were fully read.
    const struct {
        const char* name;
        std::string url;
        HttpLimits limits;
        HttpError error;
        bool request_sent;
        bool head_complete;
    } cases[] = {
        {"answer", service.base_url() + "/ok", kQuick, HttpError::none, true, true},
        {"error status", service.base_url() + "/missing", kQuick, HttpError::none, true, true},
        {"refused", refused.base_url() + "/", kQuick, HttpError::no_connection, false, false},
        {"unresolvable", "http://nowhere.invalid/", kQuick, HttpError::no_connection, false, false},
        {"silent past the idle limit", silent.base_url() + "/", kQuick, HttpError::timed_out, true, false},
        {"silent past the total limit", silent.base_url() + "/", kLongIdleShortTotal, HttpError::timed_out, true,
         false},
        {"body cut before its length", service.base_url() + "/cut", kQuick, HttpError::cut_off, true, true},
        {"chunked body cut", service.base_url() + "/cut-chunked", kQuick, HttpError::cut_off, true, true},
        {"trickle past the total limit", service.base_url() + "/trickle", kLongIdleShortTotal,
         HttpError::timed_out, true, true},
        {"untrusted certificate", tls.base_url() + "/", kQuick, HttpError::certificate, false, false},
        {"not http", "file:///etc/passwd", kQuick, HttpError::other, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A 404 still ends with HttpError::none, because an error status is a complete HTTP answer
        // rather than a failed call.
        const HttpResponse response = http_send({.url = c.url, .limits = c.limits});
        EXPECT_EQ(response.error, c.error);
        // A response converts to true exactly when its error is none.
        EXPECT_EQ(static_cast<bool>(response), c.error == HttpError::none);
        EXPECT_EQ(response.request_sent, c.request_sent);
        EXPECT_EQ(response.head_complete, c.head_complete);
    }
    // The certificate case never got as far as a request the server could answer.
    EXPECT_EQ(tls.answered(), 0);
}

// A failed call still returns what arrived before it failed: the status, headers, cookies and the
// partial body.
TEST(HttpSend, AFailedCallKeepsWhatArrived) {
    FakeService service;
    service.answer("GET", "/cut", {.body = std::string(10000, 'c'), .headers = {{"Set-Cookie", "t=1; Path=/"}},
                                   .chunk_size = 1000, .cut_after = 3000});
    service.answer("GET", "/trickle", {.body = std::string(200, 't'), .chunk_size = 1, .pause = 50ms});

    HttpResponse cut = http_send({.url = service.base_url() + "/cut", .limits = kQuick});
    EXPECT_EQ(cut.error, HttpError::cut_off);
    EXPECT_EQ(cut.status, 200);
    EXPECT_EQ(cut.body, std::string(3000, 'c'));
    // The Set-Cookie value comes back as its name=value pair, with the Path attribute dropped.
    EXPECT_EQ(cut.set_cookies, std::vector<std::string>{"t=1"});
    // The header keeps the announced length of 10000, although only 3000 body bytes arrived.
    EXPECT_EQ(cut.header("content-length"), "10000");

    HttpResponse trickle = http_send({.url = service.base_url() + "/trickle", .limits = kLongIdleShortTotal});
    EXPECT_EQ(trickle.error, HttpError::timed_out);
    // The 300 ms total stops the 200-byte trickle early, and the bytes received up to then are
    // kept.
    EXPECT_LT(trickle.body.size(), 200u);
    EXPECT_EQ(trickle.body, std::string(trickle.body.size(), 't'));
}

// The cap is inclusive: for each framing, a body of exactly 64 KiB succeeds and one byte more
// gives too_large with an empty body.
TEST(HttpSend, TheBodyCapHoldsHoweverTheBodyIsFramed) {
    constexpr std::size_t kCap = 64 * 1024;
    FakeService service;
    const struct {
        const char* name;
        FakeService::Framing framing;
    } framings[] = {
        {"length", FakeService::Framing::length},
        {"chunked", FakeService::Framing::chunked},
        {"until close", FakeService::Framing::until_close},
    };
    const struct {
        std::size_t size;
        HttpError error;
    } sizes[] = {
        {kCap - 1, HttpError::none},
        {kCap, HttpError::none},
        {kCap + 1, HttpError::too_large},
        {16 * kCap, HttpError::too_large},
    };
    for (const auto& framing : framings) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::string(framing.name) + ", " + std::to_string(size.size) + " bytes");
            const std::string body(size.size, 'b');
            service.answer("GET", "/big", {.body = body, .framing = framing.framing, .chunk_size = 4096});
            const HttpResponse response = http_send(
                {.url = service.base_url() + "/big", .limits = {.idle_ms = 5000, .max_body_bytes = kCap}});
            EXPECT_EQ(response.error, size.error);
            // Over the cap nothing of the body is kept; under it, all of it.
            const std::string& kept = size.error == HttpError::none ? body : std::string();
            // Compared with == rather than EXPECT_EQ, so a failure prints only the size and not up
            // to a megabyte of body.
            EXPECT_TRUE(response.body == kept) << response.body.size() << " bytes kept";
            EXPECT_EQ(response.status, 200);
        }
    }
}

TEST(HttpSend, AnAnswerThatNeverEndsStopsAtTheCap) {
    // The cap is 1 MiB. The server either announces a 1 GiB length or sends chunks forever, and
    // both must stop with too_large after a complete head.
    constexpr std::size_t kCap = 1 << 20;
    for (const auto framing : {EndlessServer::Framing::announced, EndlessServer::Framing::chunked}) {
        SCOPED_TRACE(framing == EndlessServer::Framing::announced ? "1 GiB announced" : "chunked, no length");
        EndlessServer endless(framing);
        const HttpResponse response =
            http_send({.url = endless.base_url() + "/", .limits = {.idle_ms = 5000, .max_body_bytes = kCap}});
        EXPECT_EQ(response.error, HttpError::too_large);
        EXPECT_EQ(response.body.size(), 0u);
        EXPECT_TRUE(response.head_complete);
        // The client stopped reading near the cap: the server got rid of little more than the socket buffers hold.
        EXPECT_LT(endless.body_bytes_sent(), 32 << 20);
    }
}

}  // namespace
}  // namespace velmora
