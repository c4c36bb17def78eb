/*
 * Plays the navigation and visitor-cookie endpoints and guards chosen paths with a signature
 * check: a target counts as signed when the text after its last "&w_rid=" equals the lowercase hex
 * MD5 of the query before it with the current pair's mixing key appended, and the query holds
 * "wts=". The current pair is an index into a fixed two-entry table, shared with handlers through
 * a mutex-guarded object held by weak_ptr, and rotate_keys moves it on.
 */
#include "support/wbi_fixture.h"

#include <openssl/evp.h>

#include <array>

namespace velmora {
namespace {

struct KeyPair {
    const char* img;
    const char* sub;
    const char* mixing_key;
};

constexpr std::array<KeyPair, 2> kPairs{{
    {"7cd084941338484aae1ad9425b84077c", "4932caff0ff746eab6f01bf08b70ac45",
     "ea1db124af3c7062474693fa704f4ff8"},
    {"a1b2c3d4e5f60718293a4b5c6d7e8f90", "0f1e2d3c4b5a69788796a5b4c3d2e1f0",
     "783b5ec089f0d29eea37f55af81c03b7"},
}};

constexpr const char* kJson = "application/json; charset=utf-8";

std::string md5_of(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    std::size_t length = 0;
    if (EVP_Q_digest(nullptr, "MD5", nullptr, text.data(), text.size(), digest, &length) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        // High nibble first in lowercase, so a 16-byte digest gives 32 characters.
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0x0F];
    }
    return out;
}

bool signed_with(const std::string& target, const std::string& mixing_key) {
    const std::size_t mark = target.find('?');
    const std::size_t sign = target.rfind("&w_rid=");
    // sign < mark rejects a target whose last "&w_rid=" sits in the path before the query.
    if (mark == std::string::npos || sign == std::string::npos || sign < mark) return false;
    // The signed text is the query without its w_rid: for "/p?a=1&wts=9&w_rid=X" it is
    // "a=1&wts=9", and X must equal the MD5 of that text with the key appended, so w_rid has to be
    // the last parameter.
    const std::string query = target.substr(mark + 1, sign - mark - 1);
    if (query.find("wts=") == std::string::npos) return false;
    return target.substr(sign + 7) == md5_of(query + mixing_key);
}

}  // namespace

WbiFixture::WbiFixture(FakeService& service) : service_(service) {
    const std::string base = service.base_url();
    service_.handle(
        "GET", "/x/web-interface/nav", [shared = std::weak_ptr(shared_), base](const RecordedRequest&) {
            FakeService::Answer answer{.content_type = kJson};
            auto state = shared.lock();
            // Once the fixture is gone the answer has no body.
            if (!state) return answer;
            std::lock_guard lock(state->mutex);
            // The index is always 0 or 1, since it starts at 0 and rotate_keys wraps it modulo the
            // table size.
            const KeyPair& pair = kPairs[static_cast<std::size_t>(state->pair)];
            // A visitor is refused the navigation but still told the pictures.
            answer.body =
                R"({"code":-101,"message":"账号未登录","ttl":1,"data":{"isLogin":false,"wbi_img":{"img_url":")" +
                base + "/bfs/wbi/" + pair.img + R"(.png","sub_url":")" + base + "/bfs/wbi/" + pair.sub +
                R"(.png"}}})";
            return answer;
        });
    service_.answer("GET", "/x/frontend/finger/spi",
                    {.body = R"({"code":0,"data":{"b_3":")" + buvid3() + R"(","b_4":")" + buvid4() +
                             R"("},"message":"ok"})",
                     .content_type = kJson});
}

std::string WbiFixture::mixing_key() const {
    std::lock_guard lock(shared_->mutex);
    return kPairs[static_cast<std::size_t>(shared_->pair)].mixing_key;
}

void WbiFixture::rotate_keys() {
    std::lock_guard lock(shared_->mutex);
    // Two calls bring back the first pair.
    shared_->pair = (shared_->pair + 1) % static_cast<int>(kPairs.size());
}

bool WbiFixture::signed_now(const std::string& target) const {
    return signed_with(target, mixing_key());
}

void WbiFixture::serve_signed(const std::string& path, FakeService::Handler handler) {
    service_.handle(
        "GET", path,
        [shared = std::weak_ptr(shared_), handler = std::move(handler)](const RecordedRequest& request) {
            auto state = shared.lock();
            std::string key;
            if (state) {
                std::lock_guard lock(state->mutex);
                key = kPairs[static_cast<std::size_t>(state->pair)].mixing_key;
            }
            // Once the fixture is gone every request is refused, signed or not.
            if (!state || !signed_with(request.target, key)) {
                return FakeService::Answer{.body = R"({"code":-352,"message":"风控校验失败","ttl":1})",
                                           .content_type = kJson};
            }
            return handler(request);
        });
}

}  // namespace velmora
