/*
 * Parses JSON text into a tree of JsonValue nodes, answers queries and stores text at dotted or
 * bracketed paths, and writes the tree back as compact JSON. Parser walks the text once with a
 * cursor, accepting JSON plus JavaScript string escapes, merging duplicate member names and
 * gathering container contents on stacks shared by all levels. A path is split into Steps and
 * resolved from the root; set_text stores Verbatim strings whose backslashes are written
 * unescaped. Writing follows the standard serialiser's string escaping and ECMAScript number
 * formatting, and get_text turns values that are not strings into text as JavaScript does.
 */
#include "foundation/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <type_traits>
#include <variant>
#include <vector>

#include "foundation/text.h"

namespace velmora {

// Declared ahead because JsonValue names a vector of members before JsonMember is complete.
struct JsonMember;

// One value: null, a boolean, a number, a string (parsed, or stored verbatim), an array or an object whose
// members keep their order.
class JsonValue {
public:
    // Text as set_text received it: written between quotes with its backslashes untouched, and
    // returned by get_text as is.
    struct Verbatim {
        std::string text;
    };
    using Array = std::vector<JsonValue>;
    using Object = std::vector<JsonMember>;

    // A default-constructed value holds nullptr, the first alternative; Json::parse relies on this
    // for the root it leaves after a failure.
    std::variant<std::nullptr_t, bool, double, std::string, Verbatim, Array, Object> v;
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

namespace {

using Array = JsonValue::Array;
using Object = JsonValue::Object;
using Verbatim = JsonValue::Verbatim;

// Nesting beyond this fails the parse like unreadable text instead of exhausting the stack.
constexpr int kMaxDepth = 1000;
// Storing at an index far beyond an array's end would have to fill millions of nulls; such a store is refused.
constexpr std::size_t kMaxArrayGrowth = 1 << 16;

// ---- Parsing ----

// Bytes that a string can hold as they are: printable ASCII other than the quote and the backslash.
constexpr auto kPlainStringByte = [] {
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x80; ++c) table[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return table;
}();

// -1 marks a character that is not a hex digit; hex4 and the \x escape treat it as failure.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Parser {
public:
    // text_ is kept beside the cursor because utf8_char_length takes the whole text and an offset.
    explicit Parser(std::string_view text) : text_(text), p_(text.data()), end_(text.data() + text.size()) {}

    // One value with whitespace around it; anything after it, as in "1 2", fails the parse.
    bool parse_document(JsonValue& root) {
        skip_white();
        if (!parse_value(root, 0)) return false;
        skip_white();
        return p_ == end_;
    }

private:
    void skip_white() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    // Bounds are checked before memcmp, so "tru" at the end of the text fails instead of reading
    // past it.
    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
            return false;
        p_ += word.size();
        return true;
    }

    // depth counts open containers only; scalars do not add to it. Any character not handled above
    // is tried as a number, so stray text fails there.
    bool parse_value(JsonValue& out, int depth) {
        if (p_ >= end_) return false;
        switch (*p_) {
            case '{': return parse_object(out, depth + 1);
            case '[': return parse_array(out, depth + 1);
            case '"': {
                std::string text;
                if (!parse_string(text)) return false;
                out.v = std::move(text);
                return true;
            }
            case 't': out.v = true; return literal("true");
            case 'f': out.v = false; return literal("false");
            case 'n': out.v = nullptr; return literal("null");
            default: {
                double number = 0;
                if (!parse_number(number)) return false;
                out.v = number;
                return true;
            }
        }
    }

    // Elements and members gather on stacks shared by every level and move into a container of the exact
    // size once it closes: no container grows by reallocation.
    bool parse_array(JsonValue& out, int depth) {
        // The top-level container arrives with depth 1, so 1000 nested containers parse and the
        // 1001st fails.
        if (depth > kMaxDepth) return false;
        ++p_;
        skip_white();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            out.v = Array();
            return true;
        }
        // Nested containers push above base and erase their own stretch before returning, so
        // values_ from base to the end holds exactly this array's elements when it closes.
        const std::size_t base = values_.size();
        for (;;) {
            JsonValue element;
            skip_white();
            if (!parse_value(element, depth)) return false;
            values_.push_back(std::move(element));
            skip_white();
            if (p_ >= end_) return false;
            // After a comma the loop demands another value, so a trailing comma as in "[1,]" fails
            // in parse_number at the ']'.
            const char c = *p_++;
            if (c == ']') break;
            if (c != ',') return false;
        }
        const auto first = values_.begin() + static_cast<std::ptrdiff_t>(base);
        out.v = Array(std::make_move_iterator(first), std::make_move_iterator(values_.end()));
        values_.erase(first, values_.end());
        return true;
    }

    bool parse_object(JsonValue& out, int depth) {
        if (depth > kMaxDepth) return false;
        ++p_;
        skip_white();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            out.v = Object();
            return true;
        }
        // Same stack discipline as parse_array, on members_.
        const std::size_t base = members_.size();
        for (;;) {
            skip_white();
            if (p_ >= end_ || *p_ != '"') return false;
            JsonMember member;
            if (!parse_string(member.name)) return false;
            skip_white();
            if (p_ >= end_ || *p_ != ':') return false;
            ++p_;
            skip_white();
            if (!parse_value(member.value, depth)) return false;
            members_.push_back(std::move(member));
            skip_white();
            if (p_ >= end_) return false;
            const char c = *p_++;
            if (c == '}') break;
            if (c != ',') return false;
        }
        const auto first = members_.begin() + static_cast<std::ptrdiff_t>(base);
        Object object(std::make_move_iterator(first), std::make_move_iterator(members_.end()));
        members_.erase(first, members_.end());
        // Merged after the object is complete, so duplicates are resolved within this object only.
        merge_duplicate_names(object);
        out.v = std::move(object);
        return true;
    }

    // A name given twice keeps the place of its first occurrence and the value of its last.
    void merge_duplicate_names(Object& members) {
        // Detection first, so an object without duplicates is left as it is and no merge buffers
        // are built. Up to 8 members are compared pairwise; larger objects sort (hash, index)
        // pairs so equal hashes sit together.
        const std::size_t n = members.size();
        if (n < 2) return;
        bool duplicate = false;
        if (n <= 8) {
            for (std::size_t i = 1; i < n && !duplicate; ++i)
                for (std::size_t j = 0; j < i && !duplicate; ++j) duplicate = members[i].name == members[j].name;
        } else {
            // hashes_ is scratch kept across objects to avoid a new allocation per object.
            hashes_.clear();
            for (std::size_t i = 0; i < n; ++i) hashes_.emplace_back(std::hash<std::string>{}(members[i].name), i);
            std::sort(hashes_.begin(), hashes_.end());
            for (std::size_t i = 1; i < n && !duplicate; ++i)
                for (std::size_t j = i; j > 0 && hashes_[j - 1].first == hashes_[i].first && !duplicate; --j)
                    duplicate = members[hashes_[j - 1].second].name == members[hashes_[i].second].name;
        }
        if (!duplicate) return;
        std::vector<std::size_t> place(n);
        std::vector<bool> first(n);
        std::size_t kept = 0;
        {
            std::unordered_map<std::string_view, std::size_t> first_place;
            for (std::size_t i = 0; i < n; ++i) {
                // For {"a":1,"b":2,"a":3}: place is 0,1,0, first is true,true,false, kept is 2,
                // and the merged object is a:3, b:2.
                const auto [it, inserted] = first_place.try_emplace(members[i].name, kept);
                if (inserted) ++kept;
                place[i] = it->second;
                first[i] = inserted;
            }
        }
        Object merged(kept);
        for (std::size_t i = 0; i < n; ++i) {
            if (first[i]) merged[place[i]].name = std::move(members[i].name);
            merged[place[i]].value = std::move(members[i].value);
        }
        members = std::move(merged);
    }

    // Strict JSON grammar: an optional minus, a single 0 or digits led by 1-9, an optional
    // fraction with at least one digit, and an optional exponent; "+1", ".5" and "1." fail.
    bool parse_number(double& out) {
        const char* start = p_;
        bool negative = false;
        if (p_ < end_ && *p_ == '-') {
            negative = true;
            ++p_;
        }
        if (p_ >= end_) return false;
        std::uint64_t whole = 0;
        int digits = 0;
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
                // Only the first 19 digits are accumulated so whole cannot overflow; it is used
                // only when there are at most 15.
                if (digits < 19) whole = whole * 10 + static_cast<std::uint64_t>(*p_ - '0');
                ++digits;
                ++p_;
            }
        } else {
            return false;
        }
        bool plain_integer = true;
        if (p_ < end_ && *p_ == '.') {
            plain_integer = false;
            ++p_;
            const char* fraction = p_;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
            if (p_ == fraction) return false;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            plain_integer = false;
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            const char* exponent = p_;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
            if (p_ == exponent) return false;
        }
        // For example "-0" gives -0.0 here; "1234567890123456", with 16 digits, goes through
        // from_chars.
        if (plain_integer && digits <= 15) {  // exact in a double
            out = negative ? -static_cast<double>(whole) : static_cast<double>(whole);
            return true;
        }
        // from_chars reads from start, minus included; the grammar was already checked above, so
        // it consumes the whole span unless the value is out of range.
        const auto result = std::from_chars(start, p_, out);
        if (result.ec == std::errc::result_out_of_range) out = out_of_range_value(start, p_, negative);
        return result.ptr == p_ || result.ec == std::errc::result_out_of_range;
    }

    // A number beyond the range of a double: infinity when too large, zero when too small.
    static double out_of_range_value(const char* start, const char* end, bool negative) {
        // Only the sign of exponent plus place matters. "5e400" has place 1 and gives infinity;
        // "0.001e-320" has place -2, a total of -322, and gives 0.
        long exponent = 0;
        const char* e = std::find_if(start, end, [](char c) { return c == 'e' || c == 'E'; });
        if (e != end) {
            const char* digits = e + 1;
            const bool minus = digits < end && *digits == '-';
            if (digits < end && (*digits == '+' || *digits == '-')) ++digits;
            // Growth stops at 100000 so the long cannot overflow on an exponent with many digits.
            for (; digits < end && exponent < 100000; ++digits) exponent = exponent * 10 + (*digits - '0');
            if (minus) exponent = -exponent;
        }
        // Place of the first significant digit relative to the decimal point.
        long place = 0;
        bool seen_point = false, seen_digit = false;
        for (const char* c = start; c < e && !seen_digit; ++c) {
            if (*c == '.') {
                seen_point = true;
            } else if (*c >= '1' && *c <= '9') {
                seen_digit = true;
            } else if (*c == '0' && seen_point) {
                --place;
            }
        }
        // Without a point the first digit is taken to lead, so a 400-digit integer (no exponent)
        // gets 0 + 1 > 0 and becomes infinity.
        if (!seen_point) place = 1;
        const double magnitude = exponent + place > 0 ? HUGE_VAL : 0.0;
        return negative ? -magnitude : magnitude;
    }

    // run marks the first byte not yet copied; plain bytes and valid multibyte characters are
    // appended in one stretch at the next quote, escape or invalid byte.
    bool parse_string(std::string& out) {
        ++p_;  // the opening quote
        const char* run = p_;
        for (;;) {
            while (p_ < end_ && kPlainStringByte[static_cast<unsigned char>(*p_)]) ++p_;
            if (p_ >= end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                out.append(run, p_);
                ++p_;
                return true;
            }
            if (c == '\\') {
                out.append(run, p_);
                ++p_;
                if (!parse_escape(out)) return false;
                run = p_;
            } else if (c < 0x20) {
                // A raw control character inside a string fails the parse, as JSON requires.
                return false;
            } else {
                // A multibyte character stays in the run; a byte at or above 0x80 with length 1
                // closes the run, becomes U+FFFD and is skipped alone.
                const std::size_t length = utf8_char_length(text_, static_cast<std::size_t>(p_ - text_.data()));
                if (length == 1) {  // invalid UTF-8
                    out.append(run, p_);
                    append_utf8(out, 0xFFFD);
                    run = p_ + 1;
                }
                p_ += length;
            }
        }
    }

    // Four hexadecimal digits at p, or -1.
    long hex4(const char* p) const {
        // Fewer than four bytes left counts as a failure, not a read past the end.
        if (end_ - p < 4) return -1;
        long value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hex_value(p[i]);
            if (digit < 0) return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    // JSON escapes plus those of JavaScript string literals; a backslash before any other character stands
    // for that character.
    bool parse_escape(std::string& out) {
        // p_ is on the character after the backslash; the cases that break fall through to the
        // ++p_ below, which steps over that one character.
        if (p_ >= end_) return false;
        const char c = *p_;
        switch (c) {
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'v': out.push_back('\v'); break;
            case 'u': {
                const long unit = hex4(p_ + 1);
                if (unit < 0) {
                    out.push_back('u');
                    break;
                }
                p_ += 5;
                char32_t code = static_cast<char32_t>(unit);
                if (code >= 0xD800 && code <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
                    const long low = hex4(p_ + 2);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
                        p_ += 6;
                    }
                }
                append_utf8(out, code);  // a lone surrogate becomes U+FFFD
                return true;
            }
            case 'x': {
                // Two hex digits are needed; "\x4" yields 'x' and then '4' as text.
                const int high = end_ - p_ >= 3 ? hex_value(p_[1]) : -1;
                const int low = high >= 0 ? hex_value(p_[2]) : -1;
                if (low < 0) {
                    out.push_back('x');
                    break;
                }
                // The byte value becomes a code point, so \xe9 is written as U+00E9 in UTF-8, two
                // bytes.
                append_utf8(out, static_cast<char32_t>(high * 16 + low));
                p_ += 3;
                return true;
            }
            case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
                // An octal character code: \0 to \377, as JavaScript reads it.
                char32_t code = static_cast<char32_t>(c - '0');
                ++p_;
                // A lead digit 0-3 takes up to two more digits and 4-7 only one, keeping the code
                // at most 255 (octal 377); "\477" reads as \47 followed by '7'.
                const int more = c <= '3' ? 2 : 1;
                for (int i = 0; i < more && p_ < end_ && *p_ >= '0' && *p_ <= '7'; ++i, ++p_)
                    code = code * 8 + static_cast<char32_t>(*p_ - '0');
                append_utf8(out, code);
                return true;
            }
            default: {
                // Reached for \", \\, \/ and any other character, a whole multibyte character
                // included; a lone invalid byte becomes U+FFFD.
                const std::size_t length = utf8_char_length(text_, static_cast<std::size_t>(p_ - text_.data()));
                if (length == 1 && static_cast<unsigned char>(c) >= 0x80) {
                    append_utf8(out, 0xFFFD);
                } else {
                    out.append(p_, length);
                }
                p_ += length;
                return true;
            }
        }
        ++p_;
        return true;
    }

    // The three vectors are scratch shared by every nesting level and reused across objects.
    std::string_view text_;
    const char* p_;
    const char* end_;
    std::vector<JsonValue> values_;
    std::vector<JsonMember> members_;
    std::vector<std::pair<std::size_t, std::size_t>> hashes_;
};

// ---- Writing ----

// Characters written as \u escapes besides the control characters: those the standard serialiser escapes.
bool needs_unicode_escape(char32_t c) {
    return (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x600 && c <= 0x604) || c == 0x70F || c == 0x17B4 ||
           c == 0x17B5 || (c >= 0x200C && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFF);
}

constexpr auto kPlainWrittenByte = [] {
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x7F; ++c) table[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return table;
}();

// Writes only the low 16 bits as four lowercase hex digits; every caller passes a code below
// 0x10000.
void append_unicode_escape(std::string& out, char32_t c) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char escape[6] = {'\\', 'u', kHex[(c >> 12) & 15], kHex[(c >> 8) & 15], kHex[(c >> 4) & 15], kHex[c & 15]};
    out.append(escape, 6);
}

// Plain bytes are copied in runs with one append each; only the bytes that need handling break a
// run.
void write_string(std::string& out, std::string_view text, bool verbatim) {
    out.push_back('"');
    const char* p = text.data();
    const char* end = p + text.size();
    const char* run = p;
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (kPlainWrittenByte[c]) {
            ++p;
            continue;
        }
        out.append(run, p);
        if (c >= 0x80) {
            std::size_t pos = static_cast<std::size_t>(p - text.data());
            const std::size_t start = pos;
            const char32_t code = decode_utf8(text, pos);
            if (pos - start == 1 || needs_unicode_escape(code)) {  // an invalid byte is written as U+FFFD
                append_unicode_escape(out, pos - start == 1 ? 0xFFFD : code);
            } else {
                out.append(p, pos - start);
            }
            p = text.data() + pos;
            run = p;
            continue;
        }
        switch (c) {
            case '"': out.append("\\\""); break;
            // A verbatim text keeps its backslashes, so escapes already in it, such as \n, take
            // effect when the output is read back.
            case '\\': out.append(verbatim ? "\\" : "\\\\"); break;
            case '\b': out.append("\\b"); break;
            case '\f': out.append("\\f"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            default: append_unicode_escape(out, c); break;
        }
        ++p;
        run = p;
    }
    out.append(run, p);
    out.push_back('"');
}

// ECMAScript Number-to-String: the shortest digits that read back as the number, positional below 10^21 and
// from 10^-6, exponent notation outside.
void append_number(std::string& out, double value) {
    // NaN and infinities become null, as JSON.stringify writes them.
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    // Also catches -0, which is written as "0".
    if (value == 0) {
        out.push_back('0');
        return;
    }
    char buffer[40];
    // Integers below 1e15 are exact in int64 and printed directly, so -42.0 gives "-42".
    if (std::abs(value) < 1e15 && value == std::trunc(value)) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
        out.append(buffer, result.ptr);
        return;
    }
    // Without a precision, to_chars gives the shortest digits that read back as the same double,
    // for example 123.456 as "1.23456e+02".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view form(buffer, static_cast<std::size_t>(result.ptr - buffer));
    if (form.front() == '-') {
        out.push_back('-');
        form.remove_prefix(1);
    }
    const std::size_t e = form.find('e');
    std::string digits;
    for (char c : form.substr(0, e))
        if (c != '.') digits.push_back(c);
    int exponent = 0;
    const std::string_view exponent_text = form.substr(e + 1);
    // The leading '+' is skipped because from_chars does not accept one.
    std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                    exponent_text.data() + exponent_text.size(), exponent);
    const int k = static_cast<int>(digits.size());
    // For "1.23456e+02": digits "123456", k 6, exponent 2, n 3, which takes the second branch and
    // gives "123.456".
    const int n = exponent + 1;  // the value is 0.digits times 10^n
    // For 1e20: digits "1", n 21, so "1" followed by 20 zeros; 1e21 has n 22 and falls to the
    // exponent form "1e+21".
    if (k <= n && n <= 21) {
        out.append(digits);
        out.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out.append(digits, 0, static_cast<std::size_t>(n));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        // For 1e-6: n -5, giving "0.000001"; 1e-7 has n -6 and takes the exponent form "1e-7".
        out.append("0.");
        out.append(static_cast<std::size_t>(-n), '0');
        out.append(digits);
    } else {
        // For 1.5e25: "1.5e+25"; a single digit is written without a point, as "1e+21".
        out.push_back(digits[0]);
        if (k > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        out.push_back(n - 1 < 0 ? '-' : '+');
        out.append(std::to_string(std::abs(n - 1)));
    }
}

// Compact output with no whitespace; members are written in their stored order, and verbatim
// strings keep their backslashes.
void write_value(std::string& out, const JsonValue& value) {
    std::visit(
        [&out](const auto& held) {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                out.append("null");
            } else if constexpr (std::is_same_v<T, bool>) {
                out.append(held ? "true" : "false");
            } else if constexpr (std::is_same_v<T, double>) {
                append_number(out, held);
            } else if constexpr (std::is_same_v<T, std::string>) {
                write_string(out, held, false);
            } else if constexpr (std::is_same_v<T, Verbatim>) {
                write_string(out, held.text, true);
            } else if constexpr (std::is_same_v<T, Array>) {
                out.push_back('[');
                for (std::size_t i = 0; i < held.size(); ++i) {
                    if (i > 0) out.push_back(',');
                    write_value(out, held[i]);
                }
                out.push_back(']');
            } else {
                out.push_back('{');
                for (std::size_t i = 0; i < held.size(); ++i) {
                    if (i > 0) out.push_back(',');
                    write_string(out, held[i].name, false);
                    out.push_back(':');
                    write_value(out, held[i].value);
                }
                out.push_back('}');
            }
        },
        value.v);
}

// The value as JavaScript turns it into a string.
void append_plain_text(std::string& out, const JsonValue& value) {
    // null adds nothing and arrays join their elements with commas, recursively: [1,[2,"a"],null]
    // gives "1,2,a,".
    std::visit(
        [&out](const auto& held) {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, bool>) {
                out.append(held ? "true" : "false");
            } else if constexpr (std::is_same_v<T, double>) {
                append_number(out, held);
            } else if constexpr (std::is_same_v<T, std::string>) {
                out.append(held);
            } else if constexpr (std::is_same_v<T, Verbatim>) {
                out.append(held.text);
            } else if constexpr (std::is_same_v<T, Array>) {
                for (std::size_t i = 0; i < held.size(); ++i) {
                    if (i > 0) out.push_back(',');
                    append_plain_text(out, held[i]);
                }
            } else if constexpr (std::is_same_v<T, Object>) {
                out.append("[object Object]");
            }
        },
        value.v);
}

// ---- Paths ----

struct Step {
    // Index steps can still reach objects, where child looks them up by name.
    bool is_index = false;
    std::string name;       // a member name; for an index step, its digits as a member name
    std::size_t index = 0;  // for an index step; SIZE_MAX when too large for any array
};

// False when the path is not made of the steps the syntax allows.
bool parse_path(std::string_view path, std::vector<Step>& steps) {
    // "a.b[2]['x.y']" gives the steps a, b, index 2 and the name "x.y". An empty path gives no
    // steps, which names the root. A bare name needs a leading dot except as the first step.
    std::size_t pos = 0;
    while (pos < path.size()) {
        Step step;
        if (path[pos] == '[') {
            ++pos;
            if (pos < path.size() && path[pos] == '\'') {
                // A quoted name ends at the first "']", so it may hold dots and brackets but not
                // that pair.
                const std::size_t close = path.find("']", pos + 1);
                if (close == std::string_view::npos) return false;
                step.name = std::string(path.substr(pos + 1, close - pos - 1));
                pos = close + 2;
            } else {
                const std::size_t first = pos;
                while (pos < path.size() && path[pos] >= '0' && path[pos] <= '9') {
                    const auto digit = static_cast<std::size_t>(path[pos] - '0');
                    step.index = step.index > (SIZE_MAX - digit) / 10 ? SIZE_MAX : step.index * 10 + digit;
                    ++pos;
                }
                // "[]", an unclosed "[2" and "[x]" all fail the path.
                if (pos == first || pos >= path.size() || path[pos] != ']') return false;
                // Leading zeros are dropped from the name, so "[007]" applied to an object looks
                // up member "7"; "[0]" keeps "0".
                std::string_view digits = path.substr(first, pos - first);
                while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
                step.is_index = true;
                step.name = std::string(digits);
                ++pos;
            }
        } else {
            // After the first step a bare name must follow a dot; "a..b" fails because the second
            // name is empty.
            if (!steps.empty()) {
                if (path[pos] != '.') return false;
                ++pos;
            }
            const std::size_t first = pos;
            while (pos < path.size() && path[pos] != '.' && path[pos] != '[') ++pos;
            if (pos == first) return false;
            step.name = std::string(path.substr(first, pos - first));
        }
        steps.push_back(std::move(step));
    }
    return true;
}

// First match by linear search; after parsing, names are unique, but set_text only adds names not
// already present.
JsonMember* member_named(Object& object, std::string_view name) {
    const auto found =
        std::find_if(object.begin(), object.end(), [name](const JsonMember& m) { return m.name == name; });
    return found == object.end() ? nullptr : &*found;
}

// A name step into an array, or any step into a scalar, names nothing.
JsonValue* child(JsonValue& value, const Step& step) {
    if (auto* object = std::get_if<Object>(&value.v)) {
        JsonMember* member = member_named(*object, step.name);
        return member ? &member->value : nullptr;
    }
    auto* array = std::get_if<Array>(&value.v);
    if (array && step.is_index && step.index < array->size()) return &(*array)[step.index];
    return nullptr;
}

// The value that the first `count` steps name, or null when they name nothing.
JsonValue* resolve(JsonValue* root, const std::vector<Step>& steps, std::size_t count) {
    JsonValue* value = root;
    for (std::size_t i = 0; i < count && value; ++i) value = child(*value, steps[i]);
    return value;
}

// Null when there is no root, which is the state after parsing empty text, or when the path does
// not parse.
const JsonValue* locate(const std::unique_ptr<JsonValue>& root, std::string_view path) {
    std::vector<Step> steps;
    if (!root || !parse_path(path, steps)) return nullptr;
    return resolve(root.get(), steps, steps.size());
}

}  // namespace

// A new Json holds an empty object, so set_text can add members straight away.
Json::Json() : root_(std::make_unique<JsonValue>(JsonValue{Object()})) {}

// Deep copy of the tree, so copies never share nodes.
Json::Json(const Json& other) : root_(other.root_ ? std::make_unique<JsonValue>(*other.root_) : nullptr) {}

Json& Json::operator=(const Json& other) {
    if (this != &other) root_ = other.root_ ? std::make_unique<JsonValue>(*other.root_) : nullptr;
    return *this;
}

Json::Json(Json&&) noexcept = default;
Json& Json::operator=(Json&&) noexcept = default;
Json::~Json() = default;

// On empty text the root stays null: every read gives empty or 0 and set_text does nothing until a
// later parse.
bool Json::parse(std::string_view text) {
    root_.reset();
    if (text.empty()) return false;
    auto root = std::make_unique<JsonValue>();
    if (!Parser(text).parse_document(*root)) {
        // A failed parse leaves a null value as the root, not the partial tree.
        root_ = std::make_unique<JsonValue>();
        return false;
    }
    root_ = std::move(root);
    // The document "null" parses and is kept, but still reports false.
    return !std::holds_alternative<std::nullptr_t>(root_->v);
}

std::string Json::serialize() const { return serialize_at(""); }

// An empty result means the path names nothing; a present null serialises as "null".
std::string Json::serialize_at(std::string_view path) const {
    const JsonValue* value = locate(root_, path);
    if (!value) return {};
    std::string out;
    write_value(out, *value);
    return out;
}

// Strings come back without quotes or escapes; a missing path, like a null value, gives empty
// text.
std::string Json::get_text(std::string_view path) const {
    const JsonValue* value = locate(root_, path);
    if (!value) return {};
    if (const auto* text = std::get_if<std::string>(&value->v)) return *text;
    std::string out;
    append_plain_text(out, *value);
    return out;
}

// The parent must already exist, since no intermediate level is created: on {"a":{}}, "a.b" adds b
// but "x.y" does nothing. An empty path is ignored.
void Json::set_text(std::string_view path, std::string_view text) {
    std::vector<Step> steps;
    if (!root_ || !parse_path(path, steps) || steps.empty()) return;
    JsonValue* parent = resolve(root_.get(), steps, steps.size() - 1);
    if (!parent) return;
    JsonValue stored{Verbatim{std::string(text)}};
    const Step& last = steps.back();
    if (auto* object = std::get_if<Object>(&parent->v)) {
        if (JsonMember* member = member_named(*object, last.name)) {
            member->value = std::move(stored);
        } else {
            // A new member goes at the end, after those parsed.
            object->push_back(JsonMember{last.name, std::move(stored)});
        }
    } else if (auto* array = std::get_if<Array>(&parent->v); array && last.is_index) {
        // Only an index step stores into an array; a name step on an array, or any step on a
        // scalar parent, stores nothing.
        if (last.index >= array->size()) {
            if (last.index - array->size() > kMaxArrayGrowth) return;
            // With 2 elements and index 4, the array grows to 5 and indexes 2 and 3 hold null.
            array->resize(last.index + 1);  // the gap holds nulls
        }
        (*array)[last.index] = std::move(stored);
    }
}

// 0 for a missing path and for anything that is not an array, including an object.
std::size_t Json::count(std::string_view path) const {
    const JsonValue* value = locate(root_, path);
    const auto* array = value ? std::get_if<Array>(&value->v) : nullptr;
    return array ? array->size() : 0;
}

// Escapes as ordinary strings are escaped, backslashes included, and adds the quotes.
std::string json_quoted(std::string_view text) {
    std::string out;
    write_string(out, text, false);
    return out;
}

// Goes through text, so verbatim strings come back as ordinary strings with their escapes
// resolved; a missing path gives a copy with no root.
Json Json::get_object(std::string_view path) const {
    Json copy;
    copy.parse(serialize_at(path));
    return copy;
}

}  // namespace velmora
