/*
 * Tests http_proxy_request against a fake service that records each request it receives, checking
 * the exact header lines sent, how extra headers and cookie text are folded in, which methods
 * carry a body, and how redirects, cut-off or oversized bodies and proxies are handled. Each test
 * passes options as designated initialisers and then inspects service.last_request(). Expected
 * header orders are compared through chosen_header_names, and Host is checked on its own.
 */
#include "net/http_proxy_request.h"

#include <gtest/gtest.h>

#include "net/user_agents.h"
#include "support/fake_proxies.h"
#include "support/fake_service.h"
#include "support/refused_port.h"
#include "header_names.h"

namespace velmora {
namespace {

using Names = std::vector<std::string>;

// Each test gets a fresh service, so answers registered by one test never reach another.
class HttpProxyRequest : public ::testing::Test {
protected:
    // Registers the default answer before every test, so tests that only change options still get
    // the empty Items body back.
    void SetUp() override { service.answer("GET", "/emby/Persons", {.body = R"({"Items":[]})"}); }

    // The path is appended to base_url() as is, so it must start with "/"; the default is the path
    // SetUp answers, with an api_key query.
    std::string url(std::string_view path = "/emby/Persons?api_key=k") const {
        return service.base_url() + std::string(path);
    }

    FakeService service;
};

// The expected list leaves out Host even though Host is sent, which is why Host has its own check
// at the end.
TEST_F(HttpProxyRequest, SendsTheDefaultHeaderLinesInOrder) {
    EXPECT_EQ(http_proxy_request(url()), R"({"Items":[]})");
    const RecordedRequest request = service.last_request();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/emby/Persons?api_key=k");
    EXPECT_EQ(request.version, "HTTP/1.1");
    EXPECT_EQ(chosen_header_names(request), (Names{"User-Agent", "Accept", "Referer", "Accept-Language"}));
    EXPECT_EQ(request.header("User-Agent"), kBrowserUserAgent);
    // Exactly one Accept line, so the default is not sent twice.
    EXPECT_EQ(request.header_count("Accept"), 1u);
    EXPECT_EQ(request.header("Accept"), "*/*");
    // Referer defaults to the requested URL itself, query included.
    EXPECT_EQ(request.header("Referer"), url());
    EXPECT_EQ(request.header("Accept-Language"), "zh-cn");
    // Host carries the port because the fake service listens on a port that is not the scheme
    // default.
    EXPECT_EQ(request.header("Host"), "127.0.0.1:" + std::to_string(service.port()));
}

// "user-agent" is recapitalised and replaces the default agent instead of adding a second one; the
// extra lines keep their given order ahead of the remaining defaults, so the token line sits
// second.
TEST_F(HttpProxyRequest, AnAgentAmongTheExtraHeadersIsTheOnlyAgent) {
    http_proxy_request(url(), {.extra_headers = "user-agent: Emby-Client/4.7\r\nx-emby-token: t"});
    const RecordedRequest request = service.last_request();
    EXPECT_EQ(request.header_count("User-Agent"), 1u);
    EXPECT_EQ(request.header("User-Agent"), "Emby-Client/4.7");
    EXPECT_EQ(chosen_header_names(request), (Names{"User-Agent", "X-Emby-Token", "Accept", "Referer", "Accept-Language"}));
}

// Cookie text without a name is sent as a Cookie line placed after every other header.
TEST_F(HttpProxyRequest, CookieTextGoesOutAsARawLine) {
    std::string jar = "a=1";
    http_proxy_request(url(), {.cookies = &jar});
    EXPECT_EQ(service.last_request().header("Cookie"), "a=1");
    EXPECT_EQ(service.last_request().header_names().back(), "Cookie");

    // A leading "Cookie: " in the text is stripped, so the name is not doubled and only one Cookie
    // line goes out.
    jar = "Cookie: b=2";
    http_proxy_request(url(), {.cookies = &jar});
    EXPECT_EQ(service.last_request().header("Cookie"), "b=2");
    EXPECT_EQ(service.last_request().header_count("Cookie"), 1u);

    // Empty cookie text sends no Cookie line, as do absent cookies.
    jar.clear();
    http_proxy_request(url(), {.cookies = &jar});
    EXPECT_FALSE(service.last_request().has_header("Cookie"));
    http_proxy_request(url());
    EXPECT_FALSE(service.last_request().has_header("Cookie"));

    // CR LF inside the cookie text must not open a header line of its own; only the absence of
    // X-Injected is checked.
    jar = "a=1\r\nX-Injected: yes";
    http_proxy_request(url(), {.cookies = &jar});
    EXPECT_FALSE(service.last_request().has_header("X-Injected"));
}

// Two Set-Cookie lines are reduced to their name=value parts and joined with "; ", dropping
// attributes such as Path; returned_headers receives the raw status line and headers.
TEST_F(HttpProxyRequest, ReturnsHeadersAndCookiesMergingGivenOnes) {
    service.answer("GET", "/x/space/myinfo",
                   {.body = "{}", .headers = {{"Set-Cookie", "a=1; Path=/"}, {"Set-Cookie", "b=2"}}});
    std::string headers;
    std::string returned;
    http_proxy_request(url("/x/space/myinfo"), {.returned_cookies = &returned, .returned_headers = &headers});
    EXPECT_EQ(returned, "a=1; b=2");
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(headers.find("Set-Cookie: a=1; Path=/\r\n"), std::string::npos);

    // With a jar given, the fresh cookies come first (b=2 replaces b=0), untouched stored ones
    // follow, the jar is rewritten in place, and the returned text equals the merged jar.
    std::string jar = "b=0; SESSDATA=s";
    http_proxy_request(url("/x/space/myinfo"), {.cookies = &jar, .returned_cookies = &returned});
    EXPECT_EQ(jar, "a=1; b=2; SESSDATA=s");
    EXPECT_EQ(returned, jar);
}

// GET drops the body entirely, with no Content-Length line; other methods send it.
TEST_F(HttpProxyRequest, BodiesGoWithEveryMethodButGet) {
    service.answer("POST", "/emby/Persons", {.body = "posted"});
    service.answer("DELETE", "/emby/Persons", {.body = "deleted"});

    http_proxy_request(url(), {.body_text = "ignored"});
    EXPECT_EQ(service.last_request().body, "");
    EXPECT_FALSE(service.last_request().has_header("Content-Length"));

    // body_bytes is empty here, so body_text is what goes out, and the form Content-Type is
    // appended after the defaults.
    EXPECT_EQ(http_proxy_request(url(), {.method = HttpMethod::Post, .body_text = "name=x", .body_bytes = ""}), "posted");
    RecordedRequest request = service.last_request();
    EXPECT_EQ(request.body, "name=x");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(chosen_header_names(request),
              (Names{"User-Agent", "Accept", "Referer", "Accept-Language", "Content-Type"}));

    // When both are non-empty, body_bytes wins over body_text.
    EXPECT_EQ(http_proxy_request(url(), {.method = HttpMethod::Delete, .body_text = "text", .body_bytes = "bytes"}), "deleted");
    EXPECT_EQ(service.last_request().method, "DELETE");
    EXPECT_EQ(service.last_request().body, "bytes");

    // 12 names no method, so the request falls back to GET.
    http_proxy_request(url(), {.method = static_cast<HttpMethod>(12)});
    EXPECT_EQ(service.last_request().method, "GET");
}

// With completion off and no extra headers, only the User-Agent line is sent.
TEST_F(HttpProxyRequest, WithoutCompletionAnEmptyHeaderTextSendsNothingOfItsOwn) {
    http_proxy_request(url(), {.complete_headers = false});
    EXPECT_EQ(chosen_header_names(service.last_request()), (Names{"User-Agent"}));
}

// With no_redirects the 301 answer is returned as is: an empty body and headers starting with its
// status line. Without it, the Location is followed to the default answer.
TEST_F(HttpProxyRequest, NotFollowingARedirect) {
    service.answer("GET", "/moved", {.status = 301, .headers = {{"Location", "/emby/Persons"}}});
    std::string headers;
    EXPECT_EQ(http_proxy_request(url("/moved"), {.returned_headers = &headers, .no_redirects = true}), "");
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 301 Moved Permanently\r\n"));
    EXPECT_EQ(http_proxy_request(url("/moved")), R"({"Items":[]})");
}

TEST_F(HttpProxyRequest, ACutOffBodyComesBackAsFarAsItCame) {
    // The service stops after two 1024-byte chunks, so 2048 bytes arrive and are returned rather
    // than discarded.
    service.answer("GET", "/qr.png", {.body = std::string(8192, 'q'), .chunk_size = 1024, .cut_after = 2048});
    EXPECT_EQ(http_proxy_request(url("/qr.png")), std::string(2048, 'q'));
    const RefusedPort refused;
    // A refused connection gives an empty result.
    EXPECT_EQ(http_proxy_request(refused.base_url() + "/"), "");
}

// The cap is inclusive: a body of exactly 8192 bytes passes, while one byte less of cap returns
// nothing at all.
TEST_F(HttpProxyRequest, ABodyOverTheCapIsNotReturnedEvenInPart) {
    service.answer("GET", "/qr.png", {.body = std::string(8192, 'q'), .chunk_size = 1024});
    EXPECT_EQ(http_proxy_request(url("/qr.png"), {.max_body_bytes = 8192}), std::string(8192, 'q'));
    EXPECT_EQ(http_proxy_request(url("/qr.png"), {.max_body_bytes = 8191}), "");
}

TEST_F(HttpProxyRequest, ProxyForms) {
    HttpProxyRecorder proxy;
    // An http address goes to the proxy as a plain proxied request ("http=" form).
    EXPECT_EQ(http_proxy_request("http://media.invalid:8096/emby/Persons", {.proxy = proxy.address()}),
              HttpProxyRecorder::kBody);
    // ASSERT stops the test here so the index below is always valid.
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].method, "GET");
    EXPECT_EQ(proxy.requests()[0].target, "http://media.invalid:8096/emby/Persons");

    // An https address asks the same proxy for a tunnel (the plain form); this one refuses.
    EXPECT_EQ(http_proxy_request("https://passport.invalid/qrcode", {.proxy = proxy.address()}), "");
    ASSERT_EQ(proxy.requests().size(), 2u);
    EXPECT_EQ(proxy.requests()[1].method, "CONNECT");
    EXPECT_EQ(proxy.requests()[1].target, "passport.invalid:443");

    // SOCKS: the proxy is asked for the host by name and joins the connection to the service.
    SocksProxy socks(service.port());
    EXPECT_EQ(http_proxy_request("http://media.invalid/emby/Persons", {.proxy = socks.address(), .socks = true}),
              R"({"Items":[]})");
    // The host is passed to the proxy by name with the http default port 80 added, and the Host
    // header then carries no port.
    EXPECT_EQ(socks.destinations(), (std::vector<std::string>{"media.invalid:80"}));
    EXPECT_EQ(service.last_request().header("Host"), "media.invalid");
    // The HTTP proxy saw no further request, so the SOCKS path did not go through it.
    EXPECT_EQ(proxy.requests().size(), 2u);
}

}  // namespace
}  // namespace velmora
