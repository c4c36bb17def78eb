/*
 * Builds the signature for the service's signed endpoints. wbi_picture_name takes the names of two
 * picture addresses, and wbi_mixing_key mixes them into a 32-character key. wbi_signed_query then
 * adds the timestamp, sorts the parameters by name, encodes them, and appends the MD5 of the query
 * joined with that key as w_rid. query_params turns existing query text back into parameters.
 */
#include "service/wbi.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>

#include "net/url_parts.h"

namespace velmora {
namespace {

// The service's published order in which the characters of the two picture names make the key.
constexpr std::array<int, 64> kMixingTable{46, 47, 18, 2,  53, 8,  23, 32, 15, 50, 10, 31, 58, 3,  45, 35,
                                           27, 43, 5,  49, 33, 9,  42, 19, 29, 28, 14, 39, 12, 38, 41, 13,
                                           37, 48, 7,  16, 24, 55, 40, 61, 26, 17, 0,  1,  60, 51, 30, 4,
                                           22, 25, 54, 21, 56, 59, 6,  63, 57, 62, 11, 36, 20, 34, 44, 52};

std::string without_forbidden(std::string_view value) {
    std::string out;
    for (const char c : value) {
        // wbi_signed_query applies this to values only, before encoding.
        if (c != '!' && c != '\'' && c != '(' && c != ')' && c != '*') out += c;
    }
    return out;
}

}  // namespace

std::string wbi_picture_name(std::string_view address) {
    // "/a/b/img1.png" gives "img1": the text after the last slash, cut at its first dot.
    if (const auto slash = address.rfind('/'); slash != std::string_view::npos)
        address.remove_prefix(slash + 1);
    if (const auto dot = address.find('.'); dot != std::string_view::npos) address = address.substr(0, dot);
    return std::string(address);
}

std::string wbi_mixing_key(std::string_view img_name, std::string_view sub_name) {
    const std::string joined = std::string(img_name) + std::string(sub_name);
    std::string key;
    for (const int index : kMixingTable) {
        // An index past the joined names' length gives an empty key rather than a short one.
        if (static_cast<std::size_t>(index) >= joined.size()) return {};
        key += joined[static_cast<std::size_t>(index)];
        if (key.size() == 32) break;
    }
    return key;
}

std::string percent_decoded(std::string_view value) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // "a%2Fb+c" gives "a/b c". A percent sign without two hex digits after it stays as it is.
        if (value[i] == '+') {
            out += ' ';
        } else if (value[i] == '%' && i + 2 < value.size() && hex(value[i + 1]) >= 0 &&
                   hex(value[i + 2]) >= 0) {
            out += static_cast<char>(hex(value[i + 1]) * 16 + hex(value[i + 2]));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

QueryParams query_params(std::string_view query) {
    QueryParams params;
    while (!query.empty()) {
        // Empty pairs are skipped, a name without "=" gets an empty value, and repeats stay in
        // order: "a=1&&b" gives (a, 1) and (b, empty).
        const std::size_t end = std::min(query.find('&'), query.size());
        const std::string_view pair = query.substr(0, end);
        if (!pair.empty()) {
            const std::size_t eq = pair.find('=');
            params.emplace_back(
                percent_decoded(pair.substr(0, eq)),
                eq == std::string_view::npos ? std::string() : percent_decoded(pair.substr(eq + 1)));
        }
        query.remove_prefix(std::min(end + 1, query.size()));
    }
    return params;
}

std::string md5_hex(std::string_view bytes) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Any failed OpenSSL step gives an empty text instead of the 32 lowercase hex characters.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0x0F];
    }
    return out;
}

std::string wbi_signed_query(QueryParams params, std::string_view mixing_key, std::int64_t wts) {
    params.emplace_back("wts", std::to_string(wts));
    // wts joins before sorting so it takes its place by name. stable_sort keeps repeated names in
    // their given order.
    std::stable_sort(params.begin(), params.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string query;
    for (const auto& [name, value] : params) {
        if (!query.empty()) query += '&';
        query += percent_encoded(name) + "=" + percent_encoded(without_forbidden(value));
    }
    // The hash covers the encoded query followed by the key. For example, (b, x) and (a, y(1))
    // with wts 5 hash "a=y1&b=x&wts=5" plus the key.
    return query + "&w_rid=" + md5_hex(query + std::string(mixing_key));
}

}  // namespace velmora
