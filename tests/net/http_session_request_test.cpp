/*
 * Tests http_session_request, a richer sibling of the proxy request, against the fake service and
 * helper servers. Beyond the header and cookie rules, it checks what the call writes through its
 * output pointers: status text, returned headers, collected cookies, redirect target and raw body
 * bytes, and a numbered message in status_text for each step that fails (bad URL, send, no answer,
 * read). Pages declaring a character set come back decoded while body_bytes keeps the raw bytes.
 */
#include "net/http_session_request.h"

#include <gtest/gtest.h>

#include "net/user_agents.h"
#include "support/fake_proxies.h"
#include "support/fake_service.h"
#include "support/refused_port.h"
#include "support/silent_server.h"
#include "header_names.h"

namespace velmora {
namespace {

using Names = std::vector<std::string>;

class HttpSessionRequest : public ::testing::Test {
protected:
    // Every test starts with GET /api answering "answer".
    void SetUp() override { service.answer("GET", "/api", {.body = "answer"}); }

    // The path is appended to base_url() unchanged, so it must start with "/".
    std::string url(std::string_view path = "/api") const { return service.base_url() + std::string(path); }

    FakeService service;
};

// status_text receives the status code and reason without the protocol version.
TEST_F(HttpSessionRequest, SendsTheDefaultHeaderLinesInOrder) {
    std::string status;
    EXPECT_EQ(http_session_request(url(), {.status_text = &status}), "answer");
    EXPECT_EQ(status, "200 OK");
    const RecordedRequest request = service.last_request();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(chosen_header_names(request),
              (Names{"User-Agent", "Accept", "Accept-Encoding", "Accept-Language", "Cache-Control"}));
    EXPECT_EQ(request.header("User-Agent"), kBrowserUserAgent);
    EXPECT_EQ(request.header("Accept"), "text/html, application/xhtml+xml, */*");
    EXPECT_EQ(request.header("Accept-Encoding"), "identity");
    EXPECT_EQ(request.header("Accept-Language"), "zh-cn");
    EXPECT_EQ(request.header("Cache-Control"), "no-cache");
}

// "Accept:" with no blank after the colon is not taken as replacing the default, so both lines go
// out; the caller's line is sent exactly as written and is the first Accept found.
TEST_F(HttpSessionRequest, AnAcceptLineWithoutABlankDoesNotReplaceTheDefault) {
    http_session_request(url(), {.extra_headers = "Accept:text/html"});
    RecordedRequest request = service.last_request();
    EXPECT_EQ(request.header_count("Accept"), 2u);
    EXPECT_EQ(request.header("Accept"), "text/html");
    EXPECT_NE(request.head.find("\r\nAccept:text/html\r\n"), std::string::npos);

    // Once normalised to "Accept: ", the caller's line replaces the default and leads the list,
    // followed by the remaining defaults.
    http_session_request(url(), {.extra_headers = "accept: text/html"});
    request = service.last_request();
    EXPECT_EQ(request.header_count("Accept"), 1u);
    EXPECT_EQ(chosen_header_names(request),
              (Names{"Accept", "User-Agent", "Accept-Encoding", "Accept-Language", "Cache-Control"}));
}

// POST adds the form Content-Type, placed before Cache-Control rather than at the end.
TEST_F(HttpSessionRequest, PostContentTypeUnlessTheCallerNamesOne) {
    service.answer("POST", "/upload", {.body = "done"});
    EXPECT_EQ(http_session_request(url("/upload"), {.method = HttpMethod::Post, .body_text = "key=v"}), "done");
    RecordedRequest request = service.last_request();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "key=v");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(chosen_header_names(request), (Names{"User-Agent", "Accept", "Accept-Encoding", "Accept-Language",
                                                   "Content-Type", "Cache-Control"}));

    // A caller's Content-Type replaces the default, and upload_bytes wins over body_text, with
    // non-text bytes sent unchanged.
    http_session_request(url("/upload"),
                         {.method = HttpMethod::Post, .body_text = "text", .extra_headers = "Content-Type: image/jpg",
                          .upload_bytes = std::string("\xFF\xD8\xFF", 3)});
    request = service.last_request();
    EXPECT_EQ(request.header_count("Content-Type"), 1u);
    EXPECT_EQ(request.header("Content-Type"), "image/jpg");
    EXPECT_EQ(request.body, std::string("\xFF\xD8\xFF", 3));
}

// A keep-alive Connection line is removed, while "close" passes through.
TEST_F(HttpSessionRequest, KeepAliveIsTakenOutButCloseIsSent) {
    http_session_request(url(), {.extra_headers = "Connection: keep-alive"});
    EXPECT_FALSE(service.last_request().has_header("Connection"));
    http_session_request(url(), {.extra_headers = "Connection: close"});
    EXPECT_EQ(service.last_request().header("Connection"), "close");
}

// Method 9 falls back to GET, and a URL without a path requests "/".
TEST_F(HttpSessionRequest, MethodNineIsGetAndAnEmptyPathIsTheRoot) {
    service.answer("GET", "/", {.body = "root"});
    EXPECT_EQ(http_session_request(service.base_url(), {.method = static_cast<HttpMethod>(9)}), "root");
    EXPECT_EQ(service.last_request().method, "GET");
    EXPECT_EQ(service.last_request().target, "/");
}

// Without cookies no Cookie line is sent; with cookies, one Cookie line comes after every other
// header.
TEST_F(HttpSessionRequest, CookiesGoOutAsOneLineAfterTheOthers) {
    http_session_request(url());
    EXPECT_FALSE(service.last_request().has_header("Cookie"));

    std::string jar = "a=1; b=2";
    http_session_request(url(), {.cookies = &jar});
    RecordedRequest request = service.last_request();
    EXPECT_EQ(request.header("Cookie"), "a=1; b=2");
    EXPECT_EQ(request.header_names().back(), "Cookie");

    // A "Cookie: " prefix in the text is stripped, so one Cookie line carries c=3.
    jar = "Cookie: c=3";
    http_session_request(url(), {.cookies = &jar});
    EXPECT_EQ(service.last_request().header("Cookie"), "c=3");
    EXPECT_EQ(service.last_request().header_count("Cookie"), 1u);

    // A Cookie line among the extra headers wins over the cookie text.
    jar = "d=4";
    http_session_request(url(), {.cookies = &jar, .extra_headers = "Cookie: e=5"});
    EXPECT_EQ(service.last_request().header("Cookie"), "e=5");
    EXPECT_EQ(service.last_request().header_count("Cookie"), 1u);
}

// Without a jar, collected cookies are only appended: each name=value is followed by "; ", and
// existing text such as "x=0; " is kept in front.
TEST_F(HttpSessionRequest, ReturnedCookiesCollectAcrossCalls) {
    service.answer("POST", "/poll",
                   {.body = R"({"code":0})", .headers = {{"Set-Cookie", "a=1; Path=/"}, {"Set-Cookie", "b=2"}}});
    service.answer("POST", "/poll2", {.body = "{}", .headers = {{"Set-Cookie", "c=3; HttpOnly"}}});
    std::string collected = "x=0; ";
    EXPECT_EQ(http_session_request(url("/poll"), {.method = HttpMethod::Post, .returned_cookies = &collected}), R"({"code":0})");
    EXPECT_EQ(collected, "x=0; a=1; b=2; ");
    http_session_request(url("/poll2"), {.method = HttpMethod::Post, .returned_cookies = &collected});
    EXPECT_EQ(collected, "x=0; a=1; b=2; c=3; ");
}

// With merging (the default), fresh cookies come first, a=1 replaces a=0, z=9 stays last, and the
// jar and the collected text both become the merged result.
TEST_F(HttpSessionRequest, GivenCookiesAreMergedWithTheReturnedOnes) {
    service.answer("GET", "/login", {.body = "ok", .headers = {{"Set-Cookie", "a=1; Path=/"}, {"Set-Cookie", "b=2"}}});
    std::string jar = "a=0; z=9";
    std::string collected;
    http_session_request(url("/login"), {.cookies = &jar, .returned_cookies = &collected});
    EXPECT_EQ(jar, "a=1; b=2; z=9");
    EXPECT_EQ(collected, "a=1; b=2; z=9");

    // With merge_cookies false the jar is left alone, and collected gets the plain appended form
    // with its trailing "; ".
    jar = "a=0";
    collected.clear();
    http_session_request(url("/login"), {.cookies = &jar, .returned_cookies = &collected, .merge_cookies = false});
    EXPECT_EQ(jar, "a=0");
    EXPECT_EQ(collected, "a=1; b=2; ");
}

// Unfollowed, the call returns an empty body but fills the status, the raw Location value and
// headers starting with the 302 line.
TEST_F(HttpSessionRequest, ANotFollowedRedirectGivesItsStatusAndTarget) {
    service.answer("GET", "/old", {.status = 302, .headers = {{"Location", "/api?from=old"}}});
    std::string status;
    std::string target = "kept";
    std::string headers;
    EXPECT_EQ(http_session_request(url("/old"), {.returned_headers = &headers, .no_redirects = true,
                                                 .redirect_target = &target, .status_text = &status}),
              "");
    EXPECT_EQ(status, "302 Found");
    EXPECT_EQ(target, "/api?from=old");
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 302 Found\r\n"));
    // A single request shows the Location was not fetched.
    EXPECT_EQ(service.request_count(), 1u);

    // Followed, the final answer has no Location: the target keeps what the caller passed in.
    target = "kept";
    EXPECT_EQ(http_session_request(url("/old"), {.redirect_target = &target, .status_text = &status}), "answer");
    EXPECT_EQ(status, "200 OK");
    EXPECT_EQ(target, "kept");
}

// Each case serves a page through a declared charset in a meta tag, in either the charset= or
// http-equiv form with any case; a missing or unknown name leaves the text as it came.
TEST_F(HttpSessionRequest, PagesAreDecodedByTheCharacterSetTheyDeclare) {
    const std::string chinese_gbk = "\xD6\xD0\xCE\xC4";
    const struct {
        const char* name;
        std::string page;
        std::string text;
    } cases[] = {
        {"utf-8", "<html><head><meta charset=\"utf-8\"></head><body>中文</body></html>",
         "<html><head><meta charset=\"utf-8\"></head><body>中文</body></html>"},
        {"gb2312",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"><p>" + chinese_gbk + "</p>",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"><p>中文</p>"},
        {"big5", "<META CONTENT='text/html; charset=big5'>\xA4\xA4\xA4\xE5", "<META CONTENT='text/html; charset=big5'>中文"},
        {"nothing", "<html><body>中文</body></html>", "<html><body>中文</body></html>"},
        {"unknown", "<meta charset=\"x-nonsense\">中文", "<meta charset=\"x-nonsense\">中文"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.answer("GET", "/page", {.body = c.page, .content_type = "text/html"});
        std::string bytes;
        // The return value is the decoded text, while body_bytes always holds the bytes exactly as
        // received.
        EXPECT_EQ(http_session_request(url("/page"), {.body_bytes = &bytes}), c.text);
        EXPECT_EQ(bytes, c.page);
    }
}

// Each URL here fails before anything is sent, including a name without a scheme, a scheme other
// than http or https, and a scheme with no host.
TEST_F(HttpSessionRequest, NumberedMessagesForEachFailingStep) {
    const struct {
        const char* url;
        std::string_view message;
    } bad_urls[] = {
        {"not a url", kMessageBadUrl},
        {"host/a", kMessageBadUrl},
        {"ftp://127.0.0.1/x", kMessageBadUrl},
        {"http://", kMessageBadUrl},
    };
    for (const auto& c : bad_urls) {
        SCOPED_TRACE(c.url);
        std::string status;
        EXPECT_EQ(http_session_request(c.url, {.status_text = &status}), "");
        EXPECT_EQ(status, c.message);
    }

    std::string status;
    // Nothing listens on the refused port, so the failure is in sending and gets its own message.
    const RefusedPort refused;
    const std::string nowhere = refused.base_url() + "/";
    EXPECT_EQ(http_session_request(nowhere, {.status_text = &status}), "");
    EXPECT_EQ(status, kMessageSendFailed);

    // The silent server accepts the connection but never answers, so a 1-second timeout gives the
    // no-answer message and returned_headers is left as passed in.
    SilentServer silent;
    std::string headers = "untouched";
    EXPECT_EQ(http_session_request(silent.base_url() + "/", {.returned_headers = &headers, .timeout = 1,
                                                            .status_text = &status}),
              "");
    EXPECT_EQ(status, kMessageNoAnswer);
    EXPECT_EQ(headers, "untouched");
    // Confirms the connection was really made, so the failure came at the answer step and not at
    // sending.
    EXPECT_TRUE(silent.wait_for_connections(1));
}

// The service sends three 1000-byte chunks of 10000 and then stops; the 3000 bytes received are
// returned and stored, the status reports a failed read, and the Set-Cookie from the headers is
// still collected.
TEST_F(HttpSessionRequest, AFailedReadKeepsWhatArrivedAndSaysSo) {
    service.answer("GET", "/cut", {.body = std::string(10000, 'x'), .headers = {{"Set-Cookie", "t=1"}},
                                   .chunk_size = 1000, .cut_after = 3000});
    std::string status;
    std::string bytes;
    std::string collected;
    EXPECT_EQ(http_session_request(url("/cut"), {.returned_cookies = &collected, .status_text = &status,
                                                 .body_bytes = &bytes}),
              std::string(3000, 'x'));
    EXPECT_EQ(status, kMessageReadFailed);
    EXPECT_EQ(bytes.size(), 3000u);
    EXPECT_EQ(collected, "t=1; ");
}

// The pause between chunks is far longer than the 1-second timeout; the headers already arrived
// and are returned, but the body comes back empty with a failed-read status.
TEST_F(HttpSessionRequest, ABodyThatStallsPastTheTimeOutIsAFailedRead) {
    service.answer("GET", "/stall", {.body = std::string(3000, 's'), .chunk_size = 1000, .pause = std::chrono::seconds(30)});
    std::string status;
    std::string headers;
    EXPECT_EQ(http_session_request(url("/stall"), {.returned_headers = &headers, .timeout = 1, .status_text = &status}),
              "");
    EXPECT_EQ(status, kMessageReadFailed);
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 200 OK\r\n"));
}

// A chunked body of 100000 bytes with a 50000 cap is a failed read: nothing is returned,
// body_bytes is emptied of its previous text, and cookies from the headers are still collected.
TEST_F(HttpSessionRequest, ABodyOverTheCapIsAFailedReadWithNothingKept) {
    service.answer("GET", "/big", {.body = std::string(100000, 'b'), .headers = {{"Set-Cookie", "t=1"}},
                                   .framing = FakeService::Framing::chunked, .chunk_size = 4096});
    std::string status;
    std::string bytes = "before";
    std::string collected;
    EXPECT_EQ(http_session_request(url("/big"), {.returned_cookies = &collected, .status_text = &status,
                                                 .body_bytes = &bytes, .max_body_bytes = 50000}),
              "");
    EXPECT_EQ(status, kMessageReadFailed);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(collected, "t=1; ");
}

// Through an HTTP proxy the request line carries the full URL, and the proxy user and password go
// out as a Basic Proxy-Authorization line.
TEST_F(HttpSessionRequest, GoesThroughTheNamedProxy) {
    HttpProxyRecorder proxy;
    EXPECT_EQ(http_session_request("http://video.invalid/x", {.proxy = proxy.address(), .proxy_user = "u",
                                                              .proxy_password = "p"}),
              HttpProxyRecorder::kBody);
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].target, "http://video.invalid/x");
    EXPECT_EQ(proxy.requests()[0].header("Proxy-Authorization"), "Basic dTpw");
}

// Authorization is sent only when both a user and a password are given; a user alone sends none.
TEST_F(HttpSessionRequest, ServerCredentialsGoOutAsBasicAuthorization) {
    http_session_request(url(), {.server_user = "emby", .server_password = "secret"});
    EXPECT_EQ(service.last_request().header("Authorization"), "Basic ZW1ieTpzZWNyZXQ=");
    http_session_request(url(), {.server_user = "emby"});
    EXPECT_FALSE(service.last_request().has_header("Authorization"));
}

}  // namespace
}  // namespace velmora
