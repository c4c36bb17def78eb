/*
 * Carries out web session renewal as a chain of requests, threading the cookie text from step to
 * step. ask() replaces the given cookie text with the cookies the request hands back.
 * correspond_path builds the page address with OpenSSL, and read_refresh_csrf picks the one-time
 * value out of that page. renew_session stops at the first step that fails and reports which way
 * it ended.
 */
#include "service/session_renewal.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <charconv>
#include <chrono>
#include <memory>

#include "foundation/json.h"
#include "net/http_proxy_request.h"
#include "net/url_parts.h"

namespace velmora {
namespace {

using KeyPointer = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Wraps the bare base64 body in PEM armour, 64 characters per line, so PEM_read_bio_PUBKEY can
// parse it. A body that is not a public key yields a null pointer.
KeyPointer read_public_key(const std::string& body) {
    std::string pem = "-----BEGIN PUBLIC KEY-----\n";
    for (std::size_t at = 0; at < body.size(); at += 64) pem += body.substr(at, 64) + "\n";
    pem += "-----END PUBLIC KEY-----\n";
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!bio) return {nullptr, EVP_PKEY_free};
    return {PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free};
}

// Each byte becomes two lower-case digits, high nibble first: 0x3f gives "3f".
std::string hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0f];
    }
    return out;
}

// The value of the cookie of that name in a cookie text ("a=1; b=2"); empty when there is none.
std::string cookie_value(const std::string& cookies, const std::string& name) {
    // The "; " prefix lets the first cookie match like the others and stops a name that only ends
    // in the searched one from matching. For "a=1; bili_jct=abc; c=2" and bili_jct, the value runs
    // from after "; bili_jct=" to the next ';', giving "abc". The last cookie runs to the end of
    // the text.
    const std::string text = "; " + cookies;
    const std::size_t at = text.find("; " + name + "=");
    if (at == std::string::npos) return {};
    const std::size_t start = at + name.size() + 3;
    return text.substr(start, text.find(';', start) - start);
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Answer {
    Json json;
    std::string code;  // empty: no answer of the service's (unreachable, not JSON)
};

// The requests present themselves as the main site's pages do.
Answer ask(const ServiceHosts& hosts, const std::string& url, std::string& cookies, const std::string* form = nullptr) {
    ProxyRequestOptions options;
    options.cookies = &cookies;
    options.extra_headers = page_request_headers(hosts);
    std::string merged;
    options.returned_cookies = &merged;
    if (form != nullptr) {
        options.method = HttpMethod::Post;
        options.body_text = *form;
    }
    Answer answer;
    answer.json.parse(http_proxy_request(url, options));
    answer.code = answer.json.get_text("code");
    cookies = merged;
    return answer;
}

SessionRenewal ended(RenewalEnd end) { return {end, {}, {}}; }

// No code means the service was never heard from. Any code reaching here was not "0", so the
// service answered and declined.
RenewalEnd verdict(const Answer& answer) {
    return answer.code.empty() ? RenewalEnd::Unreachable : RenewalEnd::Refused;
}

}  // namespace

std::string correspond_path(const std::string& key, std::int64_t timestamp_ms) {
    const KeyPointer pkey = read_public_key(key);
    if (!pkey) return {};
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new(pkey.get(), nullptr),
                                                                       EVP_PKEY_CTX_free);
    const std::string message = "refresh_" + std::to_string(timestamp_ms);
    const auto* in = reinterpret_cast<const unsigned char*>(message.data());
    std::size_t size = 0;
    // The first EVP_PKEY_encrypt, given no output buffer, only reports the largest ciphertext
    // size. The second fills the buffer and sets size to the bytes written. A 2048-bit key gives
    // 256 bytes, which become 512 hex characters.
    if (!context || EVP_PKEY_encrypt_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha256()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), EVP_sha256()) <= 0 ||
        EVP_PKEY_encrypt(context.get(), nullptr, &size, in, message.size()) <= 0) {
        return {};
    }
    std::string out(size, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_PKEY_encrypt(context.get(), bytes, &size, in, message.size()) <= 0) return {};
    return hex(bytes, size);
}

// Takes the text between the first '>' after the mark and the next '<', trimmed of spaces, tabs
// and line ends. For example, <div id="1-name"> ab12\n</div> gives "ab12".
std::string read_refresh_csrf(const std::string& page) {
    const std::string mark = "id=\"1-name\"";
    const std::size_t at = page.find(mark);
    if (at == std::string::npos) return {};
    const std::size_t start = page.find('>', at);
    if (start == std::string::npos) return {};
    const std::size_t end = page.find('<', start);
    if (end == std::string::npos) return {};
    std::string value = page.substr(start + 1, end - start - 1);
    const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    while (!value.empty() && blank(value.back())) value.pop_back();
    std::size_t first = 0;
    while (first < value.size() && blank(value[first])) ++first;
    return value.substr(first);
}

SessionRenewal renew_session(const ServiceHosts& hosts, const std::string& cookies, const std::string& refresh_token) {
    std::string sent = cookies;
    // csrf is empty when the caller's cookies hold no bili_jct.
    const std::string csrf = cookie_value(cookies, "bili_jct");
    const Answer info =
        ask(hosts, hosts.passport + "/x/passport-login/web/cookie/info?csrf=" + percent_encoded(csrf), sent);
    if (info.code != "0") return ended(verdict(info));
    // data.refresh must serialize to exactly "true". Anything else, a missing value included,
    // leaves the session as it is.
    if (info.json.serialize_at("data.refresh") != "true") return ended(RenewalEnd::NotDue);

    // The service's own time names the page; the clock here stands in when the answer gave none.
    const std::string stamp = info.json.serialize_at("data.timestamp");
    std::int64_t timestamp = 0;
    // A stamp that does not start with a number, or is 0 or below, is replaced by this machine's
    // clock in milliseconds.
    if (std::from_chars(stamp.data(), stamp.data() + stamp.size(), timestamp).ec != std::errc() || timestamp <= 0)
        timestamp = now_ms();
    const std::string path = correspond_path(hosts.renewal_key, timestamp);
    if (path.empty()) return ended(RenewalEnd::Refused);
    ProxyRequestOptions page_options;
    std::string page_cookies = cookies;
    page_options.cookies = &page_cookies;
    page_options.extra_headers = page_request_headers(hosts);
    HttpError page_error = HttpError::none;
    page_options.error = &page_error;
    const std::string refresh_csrf =
        read_refresh_csrf(http_proxy_request(hosts.main_site + "/correspond/1/" + path, page_options));
    // An empty value with no transport error means the page came back without the value, so the
    // result is Refused. A transport error gives Unreachable.
    if (refresh_csrf.empty()) return ended(page_error == HttpError::none ? RenewalEnd::Refused : RenewalEnd::Unreachable);

    std::string renewed = cookies;
    const std::string refresh_form = "csrf=" + percent_encoded(csrf) + "&refresh_csrf=" +
                                     percent_encoded(refresh_csrf) + "&source=main_web&refresh_token=" +
                                     percent_encoded(refresh_token);
    // renewed starts as the caller's cookies and comes back as the refresh's cookies, which must
    // hold a new bili_jct.
    const Answer refresh = ask(hosts, hosts.passport + "/x/passport-login/web/cookie/refresh", renewed, &refresh_form);
    const std::string new_token = refresh.json.get_text("data.refresh_token");
    const std::string new_csrf = cookie_value(renewed, "bili_jct");
    if (refresh.code != "0" || new_token.empty() || new_csrf.empty()) return ended(verdict(refresh));

    std::string confirmed = renewed;
    const std::string confirm_form =
        "csrf=" + percent_encoded(new_csrf) + "&refresh_token=" + percent_encoded(refresh_token);
    // Confirmation pairs the new cookies and new csrf with the old refresh token.
    const Answer confirm = ask(hosts, hosts.passport + "/x/passport-login/web/confirm/refresh", confirmed, &confirm_form);
    if (confirm.code != "0") return ended(verdict(confirm));
    return {RenewalEnd::Renewed, renewed, new_token};
}

}  // namespace velmora
