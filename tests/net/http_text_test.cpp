/*
 * Table-driven tests of the pure text helpers behind the requests: header name normalisation,
 * cookie merging, Set-Cookie extraction, method names, URL splitting and charset decoding.
 * SCOPED_TRACE names the failing row of each table.
 */
#include "net/http_text.h"

#include <gtest/gtest.h>

#include "net/charset.h"
#include "net/url_parts.h"

namespace velmora {
namespace {

// Only names change: the first letter of each dash-separated piece is raised and the rest is left
// as is, lines are joined with CR LF, blank and colon-less lines are dropped, and there is no
// trailing CR LF.
TEST(NormalizeHeaderNames, CapitalisesEachPieceOfEveryName) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"user-agent: x", "User-Agent: x"},
        {"USER-AGENT: x", "USER-AGENT: x"},
        {"accept: text/html", "Accept: text/html"},
        {"x-a-b:1", "X-A-B:1"},
        {"content-type: a-b-c", "Content-Type: a-b-c"},       // the value keeps its case and dashes
        {"a: 1\r\nno colon here\r\nb: 2", "A: 1\r\nB: 2"},    // lines without ":" are dropped
        {"a: 1\r\n", "A: 1"},                                  // no CR LF after the last line
        {"\r\naccept: */*\r\n\r\n", "Accept: */*"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(normalize_header_names(c.in), c.out);
    }
}

// Worked case: fresh "b=3; c=deleted" drops c because its value is "deleted", keeps b=3 first,
// then stored a=1 follows while stored b=2 is replaced. The stored string is rewritten in place
// and also returned.
TEST(MergeCookies, FreshCookiesFirstStoredOnesKeepTheirPlace) {
    const struct {
        const char* stored;
        const char* fresh;
        const char* merged;
    } cases[] = {
        {"a=1; b=2", "b=3; c=deleted", "b=3; a=1"},
        {"a=1; b=2;", "", "a=1; b=2"},
        {"", "a=1; b=2", "a=1; b=2"},
        {"a=1; b=2; a=1", "", "a=1; b=2"},                  // exact repeats go
        {"x=deleted; y=1", "", "y=1"},
        {"  a=1; b=2  ", " c=3; ", "c=3; a=1; b=2"},          // blanks trimmed, trailing "; " ignored
        {"A=1", "a=2", "a=2; A=1"},                           // names compare with case
        {"a = 1; b=2", "a=5", "a=5; b=2"},                    // names are trimmed of blanks
        {"flag; a=1", "flag", "flag; a=1"},                   // a pair without "=" is its own name
        {"x=0; a=1; b=2; ", "x=0; a=1; b=2; ", "x=0; a=1; b=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " | " + c.fresh);
        std::string stored = c.stored;
        EXPECT_EQ(merge_cookies(stored, c.fresh), c.merged);
        EXPECT_EQ(stored, c.merged);
    }
}

// A line counts only if it starts with "Set-Cookie: " exactly; its value stops at the first ";",
// and the blanks around it are trimmed, so "  f=6 ; HttpOnly" gives "f=6".
TEST(SetCookieValues, TakesTheNameValuePartOfEachSetCookieLine) {
    const std::string headers =
        "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nContent-Type: text/html\r\nSet-Cookie: b=2\r\n"
        "set-cookie: c=3\r\nSet-Cookie:d=4\r\nX-Set-Cookie: e=5\r\nSet-Cookie:  f=6 ; HttpOnly\r\n\r\n";
    // Only lines named exactly "Set-Cookie" followed by ": " count.
    EXPECT_EQ(set_cookie_values(headers), (std::vector<std::string>{"a=1", "b=2", "f=6"}));
    // Headers without any Set-Cookie line give an empty list.
    EXPECT_TRUE(set_cookie_values("Content-Type: text/plain\r\n").empty());
}

// Any value outside the named methods, negative ones included, maps to "GET".
TEST(MethodNames, NumbersOutsideTheTableAreGet) {
    EXPECT_EQ(method_name(HttpMethod::Get), "GET");
    EXPECT_EQ(method_name(HttpMethod::Post), "POST");
    EXPECT_EQ(method_name(HttpMethod::Head), "HEAD");
    EXPECT_EQ(method_name(HttpMethod::Connect), "CONNECT");
    EXPECT_EQ(method_name(static_cast<HttpMethod>(8)), "GET");
    EXPECT_EQ(method_name(static_cast<HttpMethod>(9)), "GET");
    EXPECT_EQ(method_name(static_cast<HttpMethod>(-1)), "GET");
}

// Host is lowercased while the path keeps its case; with no explicit port, http or no scheme gives
// 80 and https gives 443; the host-with-port form adds the port only when the URL names it; an
// empty path becomes "/", and a "/" inside the query does not split the path.
TEST(UrlParts, HostPortAndPath) {
    const struct {
        const char* url;
        const char* host;
        const char* host_with_port;
        int port;
        const char* path;
    } cases[] = {
        {"HTTP://Host:8096/emby/Persons?x=1", "host", "host:8096", 8096, "/emby/Persons?x=1"},
        {"host/a", "host", "host", 80, "/a"},
        {"https://host", "host", "host", 443, "/"},
        {"https://Api.Example.com/X/Space/MyInfo", "api.example.com", "api.example.com", 443, "/X/Space/MyInfo"},
        {"http://127.0.0.1:5000/", "127.0.0.1", "127.0.0.1:5000", 5000, "/"},
        {"http://h/a/b?q=A/B", "h", "h", 80, "/a/b?q=A/B"},
        {"HTTPS://h:8443", "h", "h:8443", 8443, "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(url_host(c.url), c.host);
        EXPECT_EQ(url_host(c.url, true), c.host_with_port);
        EXPECT_EQ(url_port(c.url), c.port);
        EXPECT_EQ(url_path(c.url), c.path);
    }
}

TEST(DecodeCharset, DeclaredSetsChooseTheirDecoder) {
    const std::string gbk = "\xD6\xD0\xCE\xC4";  // 中文 in GB2312/GBK
    const std::string big5 = "\xA4\xA4\xA4\xE5";  // 中文 in Big5
    EXPECT_EQ(decode_charset(gbk, "gb2312"), "中文");
    EXPECT_EQ(decode_charset(gbk, "GBK"), "中文");
    // A gb2312 label is decoded with the wider GBK table, so characters outside gb2312 still come
    // through.
    EXPECT_EQ(decode_charset("\x95\x4E", "gb2312"), "昇");  // a GBK-only character in a page labelled gb2312
    EXPECT_EQ(decode_charset(big5, "big5"), "中文");
    EXPECT_EQ(decode_charset("中文", "UTF-8"), "中文");
    EXPECT_EQ(decode_charset("caf\xE9", "iso-8859-1"), "café");
    // Bytes that cannot be decoded become a replacement sequence in place, while the bytes around
    // them decode normally.
    EXPECT_EQ(decode_charset("a\xFF" "b", "utf-8"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(decode_charset("\xD6\xD0\xFF", "gbk"), "中\xEF\xBF\xBD");
}

// Unknown, empty or path-like names and names with suffixes give an empty result instead of a
// decoder.
TEST(DecodeCharset, AnUnknownOrOddNameChoosesNothing) {
    EXPECT_FALSE(decode_charset("abc", "x-made-up-set"));
    EXPECT_FALSE(decode_charset("abc", ""));
    EXPECT_FALSE(decode_charset("abc", "../../etc/passwd"));
    EXPECT_FALSE(decode_charset("abc", "UTF-8//IGNORE"));
}

}  // namespace
}  // namespace velmora
