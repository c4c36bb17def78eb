/*
 * Tests http_fetch and http_read against a FakeService that records each request. http_fetch takes
 * a URL and an options struct. The tests pin the header lines it sends and their order, how extra
 * header text replaces the defaults, and how cookie text is sent, cleaned and merged with
 * Set-Cookie answers. They also cover the choice of method and body, redirects, body framing, the
 * timeout, the body cap and the proxy, and they show that every transport failure gives an empty
 * string and cleared outputs. http_read is checked as a plain HTTP/1.0 GET that returns raw bytes,
 * or empty bytes on any failure.
 */
#include "net/http_fetch.h"

#include <gtest/gtest.h>

#include "net/user_agents.h"
#include "support/endless_server.h"
#include "support/fake_proxies.h"
#include "support/fake_service.h"
#include "support/refused_port.h"
#include "support/silent_server.h"
#include "header_names.h"

namespace velmora {
namespace {

using Names = std::vector<std::string>;
using namespace std::chrono_literals;

class HttpFetch : public ::testing::Test {
protected:
    // Each test starts with GET /api answering "answer"; tests add more routes to the same
    // service.
    void SetUp() override { service.answer("GET", "/api", {.body = "answer"}); }

    std::string url(std::string_view path = "/api") const { return service.base_url() + std::string(path); }

    FakeService service;
};

// Without options, exactly these four lines go out in this order, and the Referer is the requested
// URL itself.
TEST_F(HttpFetch, SendsTheDefaultHeaderLinesInOrder) {
    EXPECT_EQ(http_fetch(url()), "answer");
    const RecordedRequest request = service.last_request();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.version, "HTTP/1.1");
    EXPECT_EQ(chosen_header_names(request), (Names{"Accept", "Referer", "Accept-Language", "User-Agent"}));
    EXPECT_EQ(request.header("Accept"), "*/*");
    EXPECT_EQ(request.header("Referer"), url());
    EXPECT_EQ(request.header("Accept-Language"), "zh-cn");
    EXPECT_EQ(request.header("User-Agent"), kBrowserUserAgent);
}

// Lower-case names go out capitalised, replace the default of the same name instead of adding a
// second one, and come first. The defaults not replaced follow them.
TEST_F(HttpFetch, ExtraHeadersReplaceDefaultsWhateverTheirCase) {
    http_fetch(url(), {.extra_headers = "accept: text/html\r\nuser-agent: Test/1.0\r\nx-token: abc"});
    const RecordedRequest request = service.last_request();
    EXPECT_EQ(chosen_header_names(request), (Names{"Accept", "User-Agent", "X-Token", "Referer", "Accept-Language"}));
    EXPECT_EQ(request.header_count("Accept"), 1u);
    EXPECT_EQ(request.header("Accept"), "text/html");
    EXPECT_EQ(request.header("User-Agent"), "Test/1.0");
}

// With both switches off, no default lines are added and the name keeps its lower case.
TEST_F(HttpFetch, WithoutCompletionOrNormalisingOnlyTheGivenLinesGo) {
    http_fetch(url(), {.extra_headers = "x-one: 1", .complete_headers = false, .normalize_names = false});
    EXPECT_EQ(chosen_header_names(service.last_request()), (Names{"x-one"}));
}

// A keep-alive line is dropped, while a close line is sent as it was given.
TEST_F(HttpFetch, KeepAliveIsNotSentButCloseIs) {
    http_fetch(url(), {.extra_headers = "Connection: keep-alive"});
    EXPECT_FALSE(service.last_request().has_header("Connection"));
    http_fetch(url(), {.extra_headers = "Connection: close"});
    EXPECT_EQ(service.last_request().header("Connection"), "close");
}

// A null cookie pointer sends no Cookie line, but a pointer to an empty string sends an empty one.
TEST_F(HttpFetch, CookiesAbsentEmptyOrGiven) {
    http_fetch(url());
    EXPECT_FALSE(service.last_request().has_header("Cookie"));

    std::string empty;
    http_fetch(url(), {.cookies = &empty});
    ASSERT_TRUE(service.last_request().has_header("Cookie"));
    EXPECT_EQ(service.last_request().header("Cookie"), "");

    // The cookie line goes before the other header lines.
    std::string jar = "SESSDATA=s; bili_jct=j";
    // The Cookie line goes out first, ahead of the four defaults.
    http_fetch(url(), {.cookies = &jar});
    EXPECT_EQ(service.last_request().header("Cookie"), "SESSDATA=s; bili_jct=j");
    EXPECT_EQ(chosen_header_names(service.last_request()),
              (Names{"Cookie", "Accept", "Referer", "Accept-Language", "User-Agent"}));
}

// The session goes to the host it was given for, never to another one a redirect leads to (a CDN).
TEST_F(HttpFetch, CookiesStayWithTheirHostAcrossARedirect) {
    // The redirect names the other server as localhost on its own port, so the cookie must go only
    // to the first request.
    FakeService elsewhere;
    service.answer("GET", "/moved",
                   {.status = 302, .headers = {{"Location", "http://localhost:" + std::to_string(elsewhere.port()) + "/cdn"}}});
    elsewhere.answer("GET", "/cdn", {.body = "here"});
    std::string jar = "SESSDATA=secret";
    EXPECT_EQ(http_fetch(service.base_url() + "/moved", {.cookies = &jar}), "here");
    EXPECT_EQ(service.last_request().header("Cookie"), "SESSDATA=secret");
    ASSERT_EQ(elsewhere.request_count(), 1u);
    EXPECT_FALSE(elsewhere.last_request().has_header("Cookie"));
}

// With merging off, the "Cookie:" prefix is removed both from the value sent and from the caller's
// string, which is changed in place.
TEST_F(HttpFetch, ACookiePrefixIsRemovedFromTheCallersText) {
    std::string jar = "Cookie: a=1";
    http_fetch(url(), {.cookies = &jar, .merge_cookies = false});
    EXPECT_EQ(service.last_request().header("Cookie"), "a=1");
    EXPECT_EQ(service.last_request().header_count("Cookie"), 1u);
    EXPECT_EQ(jar.find("Cookie:"), std::string::npos);
}

// Set-Cookie values come back as name=value pairs joined by "; ". The raw header text keeps each
// line with its CRLF.
TEST_F(HttpFetch, ReturnsSetCookiesAndMergesThemIntoTheCallersText) {
    service.answer("GET", "/login",
                   {.body = "ok", .headers = {{"Set-Cookie", "a=1; Path=/"}, {"Set-Cookie", "b=2"}}});
    std::string returned_cookies;
    std::string returned_headers;
    int status = 0;
    EXPECT_EQ(http_fetch(url("/login"),
                         {.returned_cookies = &returned_cookies, .returned_headers = &returned_headers,
                          .status_code = &status}),
              "ok");
    EXPECT_EQ(returned_cookies, "a=1; b=2");
    EXPECT_EQ(status, 200);
    EXPECT_NE(returned_headers.find("Set-Cookie: b=2\r\n"), std::string::npos);

    // The merge puts the new pairs first, replaces b=0 with b=2, keeps z=9 and drops old, whose
    // value is "deleted".
    std::string jar = "b=0; z=9; old=deleted";
    http_fetch(url("/login"), {.cookies = &jar, .returned_cookies = &returned_cookies});
    EXPECT_EQ(jar, "a=1; b=2; z=9");
    EXPECT_EQ(returned_cookies, "a=1; b=2; z=9");
}

// With no Set-Cookie in the answer, the stored text is cleaned: the repeated a=1, the "deleted"
// entry and the trailing semicolon are dropped. returned_cookies is overwritten with the cleaned
// text.
TEST_F(HttpFetch, WithoutSetCookieTheStoredCookiesComeBackCleaned) {
    std::string jar = "a=1; gone=deleted; a=1; b=2;";
    std::string returned_cookies = "untouched";
    http_fetch(url(), {.cookies = &jar, .returned_cookies = &returned_cookies});
    EXPECT_EQ(jar, "a=1; b=2");
    EXPECT_EQ(returned_cookies, "a=1; b=2");
}

TEST_F(HttpFetch, MethodsAndBodies) {
    service.answer("POST", "/api", {.body = "posted"});
    service.answer("PUT", "/api", {.body = "put"});

    // A method value outside the enum is sent as GET.
    http_fetch(url(), {.method = static_cast<HttpMethod>(9)});
    EXPECT_EQ(service.last_request().method, "GET");

    // A POST body gets a form Content-Type, added after the four defaults.
    EXPECT_EQ(http_fetch(url(), {.method = HttpMethod::Post, .body_text = "a=1&b=2"}), "posted");
    RecordedRequest request = service.last_request();
    EXPECT_EQ(request.body, "a=1&b=2");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(chosen_header_names(request),
              (Names{"Accept", "Referer", "Accept-Language", "User-Agent", "Content-Type"}));

    // Body bytes win over the body text when they are not empty.
    const std::string bytes("\x00\x01\x02zz", 5);
    // The given Content-Type replaces the form default, and the five bytes, including NULs, are
    // sent as they are.
    http_fetch(url(), {.method = HttpMethod::Put, .body_text = "text", .extra_headers = "Content-Type: application/octet-stream",
                       .body_bytes = bytes});
    request = service.last_request();
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.body, bytes);
    EXPECT_EQ(request.header("Content-Type"), "application/octet-stream");
    // No Expect header is sent with the PUT body.
    EXPECT_FALSE(request.has_header("Expect"));
}

// An error status still returns the body and sets the status code.
TEST_F(HttpFetch, ErrorStatusesReturnTheirBody) {
    service.answer("GET", "/missing", {.status = 404, .body = "no such video"});
    int status = 0;
    EXPECT_EQ(http_fetch(url("/missing"), {.status_code = &status}), "no such video");
    EXPECT_EQ(status, 404);
}

// Following the redirect takes two requests, /old and then /api.
TEST_F(HttpFetch, RedirectsAreFollowedUnlessSwitchedOff) {
    service.answer("GET", "/old", {.status = 302, .headers = {{"Location", "/api"}}});
    EXPECT_EQ(http_fetch(url("/old")), "answer");
    EXPECT_EQ(service.request_count(), 2u);

    service.clear_requests();
    int status = 0;
    std::string headers;
    // With redirects off, the 302 itself comes back with its Location line, and only one request
    // is made.
    http_fetch(url("/old"), {.returned_headers = &headers, .status_code = &status, .no_redirects = true});
    EXPECT_EQ(status, 302);
    EXPECT_NE(headers.find("Location: /api\r\n"), std::string::npos);
    EXPECT_EQ(service.request_count(), 1u);
}

// The same body must arrive whole when chunked, when ended by closing the connection, and when
// sent with a length in paused pieces.
TEST_F(HttpFetch, BodiesArriveWholeHoweverTheyAreFramed) {
    std::string big;
    for (int i = 0; i < 5000; ++i) big += std::to_string(i) + ",";
    const FakeService::Answer answers[] = {
        {.body = big, .framing = FakeService::Framing::chunked, .chunk_size = 1000},
        {.body = big, .framing = FakeService::Framing::until_close, .chunk_size = 4096},
        {.body = big, .chunk_size = 8000, .pause = 5ms},
    };
    for (const auto& answer : answers) {
        service.answer("GET", "/big", answer);
        EXPECT_EQ(http_fetch(url("/big")), big);
    }
}

// CR and LF inside a value are removed instead of starting a new line. "one\ntwo: 2" becomes
// "onetwo: 2", so no header named two is sent.
TEST_F(HttpFetch, ValuesNeverBecomeHeaderLinesOfTheirOwn) {
    std::string jar = "a=1\r\nX-Injected: 1";
    http_fetch(url(), {.cookies = &jar, .extra_headers = "X-Note: one\ntwo: 2\r\nX-Other: \rthree: 3"});
    const RecordedRequest request = service.last_request();
    EXPECT_FALSE(request.has_header("X-Injected"));
    EXPECT_FALSE(request.has_header("two"));
    EXPECT_FALSE(request.has_header("three"));
    EXPECT_EQ(request.header("X-Note"), "onetwo: 2");
    EXPECT_EQ(request.header("Cookie"), "a=1X-Injected: 1");
}

// A failed call clears every output, even ones the caller filled in first: the headers, the
// cookies and the status, which goes to 0 from -5.
TEST_F(HttpFetch, TransportFailuresGiveEmptyResults) {
    const RefusedPort refused;
    const std::string nowhere = refused.base_url() + "/api";
    std::string returned_headers = "before";
    std::string returned_cookies = "before";
    int status = -5;
    EXPECT_EQ(http_fetch(nowhere, {.returned_cookies = &returned_cookies, .returned_headers = &returned_headers,
                                   .status_code = &status}),
              "");
    EXPECT_EQ(returned_headers, "");
    EXPECT_EQ(returned_cookies, "");
    EXPECT_EQ(status, 0);

    // A malformed URL and a non-HTTP scheme both give an empty string.
    EXPECT_EQ(http_fetch("not a url"), "");
    EXPECT_EQ(http_fetch("file:///etc/passwd"), "");

    // A body cut off mid-way is a failed transfer too.
    service.answer("GET", "/cut", {.body = std::string(10000, 'x'), .chunk_size = 1000, .cut_after = 3000});
    // A body cut off partway also gives an empty string rather than the 3000 bytes that arrived.
    EXPECT_EQ(http_fetch(url("/cut")), "");
}

TEST_F(HttpFetch, AServerThatNeverAnswersRunsIntoTheTimeOut) {
    SilentServer silent;
    EXPECT_EQ(http_fetch(silent.base_url() + "/api", {.timeout = 1}), "");
    // The connection was made, so the empty result comes from the timeout and not from a failure
    // to connect.
    EXPECT_TRUE(silent.wait_for_connections(1));
}

// Going over the cap counts as a failed transfer: the result is empty and the status is 0, not
// 200, and the server sends little more than the socket buffers hold.
TEST_F(HttpFetch, AnAnswerOverTheCapIsAFailedTransfer) {
    constexpr std::size_t kCap = 1 << 20;
    for (const auto framing : {EndlessServer::Framing::announced, EndlessServer::Framing::chunked}) {
        SCOPED_TRACE(framing == EndlessServer::Framing::announced ? "1 GiB announced" : "chunked, no length");
        EndlessServer endless(framing);
        int status = -5;
        EXPECT_EQ(http_fetch(endless.base_url() + "/x", {.status_code = &status, .max_body_bytes = kCap}).size(), 0u);
        EXPECT_EQ(status, 0);
        EXPECT_LT(endless.body_bytes_sent(), 32 << 20);
    }
    // Up to the cap a body is an answer like any other.
    service.answer("GET", "/cover.jpg", {.body = std::string(kCap, 'j'), .chunk_size = 65536});
    // A 1 MiB body with a 1 MiB cap comes back whole, while a cap one byte smaller gives an empty
    // result.
    EXPECT_EQ(http_fetch(url("/cover.jpg"), {.max_body_bytes = kCap}).size(), kCap);
    EXPECT_EQ(http_fetch(url("/cover.jpg"), {.max_body_bytes = kCap - 1}).size(), 0u);
}

// The request goes to the proxy with the full URL as its target and with Basic credentials built
// from the user and password. The service itself is never contacted, and the recorder's own body
// is returned.
TEST_F(HttpFetch, GoesThroughTheNamedProxyWithItsCredentials) {
    HttpProxyRecorder proxy;
    EXPECT_EQ(http_fetch(url(), {.proxy = proxy.address(), .proxy_user = "user", .proxy_password = "pw"}),
              HttpProxyRecorder::kBody);
    ASSERT_EQ(proxy.requests().size(), 1u);
    const RecordedRequest request = proxy.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, url());
    EXPECT_EQ(request.header("Proxy-Authorization"), "Basic dXNlcjpwdw==");
    EXPECT_EQ(service.request_count(), 0u);
}

// http_read sends an HTTP/1.0 request with only two header lines, and returns a 70000-byte binary
// body unchanged.
TEST(HttpRead, APlainHttp10Get) {
    FakeService service;
    service.answer("GET", "/video/BV1xx", {.body = "<html>page</html>"});
    std::string cover(70000, '\0');
    for (std::size_t i = 0; i < cover.size(); ++i) cover[i] = static_cast<char>(i * 7);
    service.answer("GET", "/cover.jpg", {.body = cover, .content_type = "image/jpeg", .chunk_size = 9000});

    EXPECT_EQ(http_read(service.base_url() + "/video/BV1xx"), "<html>page</html>");
    const RecordedRequest request = service.last_request();
    EXPECT_EQ(request.version, "HTTP/1.0");
    EXPECT_EQ(request.target, "/video/BV1xx");
    EXPECT_EQ(chosen_header_names(request), (Names{"User-Agent", "Accept"}));
    EXPECT_EQ(request.header("User-Agent"), kBrowserUserAgent);
    EXPECT_EQ(request.header("Accept"), "*/*");

    EXPECT_EQ(http_read(service.base_url() + "/cover.jpg"), cover);
}

// An empty URL, a refused connection and a cut-off body each give empty bytes.
TEST(HttpRead, AnyFailingStepGivesEmptyBytes) {
    FakeService service;
    service.answer("GET", "/cut", {.body = std::string(5000, 'x'), .chunk_size = 1000, .cut_after = 2000});
    EXPECT_EQ(http_read(""), "");
    const RefusedPort refused;
    EXPECT_EQ(http_read(refused.base_url() + "/"), "");
    EXPECT_EQ(http_read(service.base_url() + "/cut"), "");
}

}  // namespace
}  // namespace velmora
