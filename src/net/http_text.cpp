/*
 * Plain-text helpers that the HTTP clients share for header lines, cookie strings and method
 * values. Case folding is ASCII only and ignores the locale. Header text is CR LF separated and
 * cookie text is "; " separated. merge_cookies combines a stored cookie string with fresh values
 * and writes the result back. The method helpers map any HttpMethod into the named range.
 */
#include "net/http_text.h"

#include <array>

#include "foundation/text.h"

namespace velmora {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The name is the text before the first '=', trimmed, or the whole item if there is no '='; " sid
// = 5" gives "sid".
std::string cookie_name(std::string_view item) {
    const auto eq = item.find('=');
    return trim_blanks(eq == std::string_view::npos ? item : item.substr(0, eq));
}

// A text that ends in ";" gets a blank so that splitting at "; " sees the separator.
std::string prepared_cookie_text(std::string_view text) {
    // For example, "a=1; b=2;" becomes "a=1; b=2; ".
    std::string out = trim_blanks(text);
    if (!out.empty() && out.back() == ';') out += ' ';
    return out;
}

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::string trim_blanks(std::string_view text) {
    // Only blanks and tabs are trimmed, and an all-blank text gives empty.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::string single_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Dropping CR, LF and NUL keeps the text from starting a new header line.
        if (c != '\r' && c != '\n' && c != '\0') out += c;
    }
    return out;
}

std::size_t find_ignore_case(std::string_view text, std::string_view part, std::size_t from) {
    // An empty part matches at from while from lies within the text. Letters are compared after
    // ASCII lowering, so "ACCEPT:" is found in "accept: x".
    if (part.empty()) return from <= text.size() ? from : std::string_view::npos;
    if (text.size() < part.size()) return std::string_view::npos;
    for (std::size_t i = from; i + part.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < part.size() && lower(text[i + k]) == lower(part[k])) ++k;
        if (k == part.size()) return i;
    }
    return std::string_view::npos;
}

void add_header_unless_present(std::string& headers, std::string_view search, std::string_view line) {
    if (contains_ignore_case(headers, search)) return;
    // The line is preceded, not followed, by CR LF, so the text never gains a trailing break; an
    // empty text would start with one.
    headers += kCrLf;
    headers += line;
}

bool contains_ignore_case(std::string_view text, std::string_view part) {
    return find_ignore_case(text, part) != std::string_view::npos;
}

bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && find_ignore_case(text.substr(0, prefix.size()), prefix) == 0;
}

std::string join_items(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        out += items[i];
    }
    return out;
}

std::string normalize_header_names(std::string_view headers) {
    std::vector<std::string> kept;
    for (std::string& line : split_text(headers, kCrLf)) {
        const auto colon = line.find(':');
        // Lines without a colon, blank ones included, are dropped.
        if (colon == std::string::npos) continue;
        for (std::size_t i = 0; i < colon; ++i) {
            // Only the first character and each one after '-' are raised, and the rest keep their
            // case: "content-type" gives "Content-Type", "x-API-key" gives "X-API-Key".
            if (i == 0 || line[i - 1] == '-') line[i] = upper(line[i]);
        }
        kept.push_back(std::move(line));
    }
    return join_items(kept, kCrLf);
}

std::string merge_cookies(std::string& stored, std::string_view fresh) {
    // Fresh values come first. A stored item is added only when its name is not yet present, so a
    // fresh value wins, and among stored duplicates the first stays. For stored "a=1; b=2" and
    // fresh "b=3; c=deleted", the list is b=3, c=deleted, a=1.
    std::vector<std::string> merged = split_text(prepared_cookie_text(fresh), "; ");
    for (std::string& item : split_text(prepared_cookie_text(stored), "; ")) {
        const std::string name = cookie_name(item);
        bool known = false;
        for (const std::string& have : merged) {
            if (cookie_name(have) == name) {
                known = true;
                break;
            }
        }
        if (!known) merged.push_back(std::move(item));
    }
    std::vector<std::string> alive;
    for (std::string& item : merged) {
        // Items ending in "=deleted" are dropped, so c=deleted above is removed.
        if (!ends_with(item, "=deleted")) alive.push_back(std::move(item));
    }
    // The caller's text is replaced as well as returned.
    stored = unique_items(join_items(alive, "; "), "; ", true);
    return stored;
}

std::vector<std::string> set_cookie_values(std::string_view headers) {
    static constexpr std::string_view kPrefix = "Set-Cookie:";
    std::vector<std::string> cookies;
    for (const std::string& line : split_text(headers, kCrLf)) {
        const auto name_end = line.find(": ");
        // The name must be exactly "Set-Cookie" followed by ": ", so "set-cookie: x" is skipped.
        if (name_end == std::string::npos || std::string_view(line).substr(0, name_end) != "Set-Cookie") continue;
        const std::string_view rest = std::string_view(line).substr(kPrefix.size());
        // Only the part before the first ';' is kept, trimmed: "Set-Cookie: sid=9; Path=/" gives
        // "sid=9".
        cookies.push_back(trim_blanks(rest.substr(0, rest.find(';'))));
    }
    return cookies;
}

HttpMethod normalized_method(HttpMethod method) {
    const auto number = static_cast<int>(method);
    // Any number below Get or above Connect becomes Get.
    return number >= 0 && number <= static_cast<int>(HttpMethod::Connect) ? method : HttpMethod::Get;
}

std::string_view method_name(HttpMethod method) {
    static constexpr std::array<std::string_view, 8> kNames = {"GET",     "POST",   "HEAD",  "PUT",
                                                               "OPTIONS", "DELETE", "TRACE", "CONNECT"};
    // The table must list names in enum order from Get to Connect, eight entries, since the index
    // is the normalized number.
    return kNames[static_cast<std::size_t>(normalized_method(method))];
}

}  // namespace velmora
