#include "foundation/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

#include "foundation/text.h"

namespace velmora {

class JsonValue {
public:
    enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

    Kind kind = Kind::null;
    bool flag = false;  // a boolean's value; for a string, the verbatim mark
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;    // array elements, or the values of an object's members
    std::vector<std::string> names;  // an object's member names, in order, beside their values in items
};

namespace {

using Kind = JsonValue::Kind;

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

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text), p_(text.data()), end_(text.data() + text.size()) {}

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

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
            return false;
        p_ += word.size();
        return true;
    }

    bool parse_value(JsonValue& out, int depth) {
        if (p_ >= end_) return false;
        switch (*p_) {
            case '{': return parse_object(out, depth + 1);
            case '[': return parse_array(out, depth + 1);
            case '"':
                out.kind = Kind::string;
                return parse_string(out.text);
            case 't':
                out.kind = Kind::boolean;
                out.flag = true;
                return literal("true");
            case 'f':
                out.kind = Kind::boolean;
                out.flag = false;
                return literal("false");
            case 'n':
                out.kind = Kind::null;
                return literal("null");
            default:
                out.kind = Kind::number;
                return parse_number(out.number);
        }
    }

    bool parse_array(JsonValue& out, int depth) {
        if (depth > kMaxDepth) return false;
        out.kind = Kind::array;
        ++p_;
        skip_white();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            out.items.emplace_back();
            skip_white();
            if (!parse_value(out.items.back(), depth)) return false;
            skip_white();
            if (p_ >= end_) return false;
            const char c = *p_++;
            if (c == ']') return true;
            if (c != ',') return false;
        }
    }

    bool parse_object(JsonValue& out, int depth) {
        if (depth > kMaxDepth) return false;
        out.kind = Kind::object;
        ++p_;
        skip_white();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        for (;;) {
            skip_white();
            if (p_ >= end_ || *p_ != '"') return false;
            out.names.emplace_back();
            if (!parse_string(out.names.back())) return false;
            skip_white();
            if (p_ >= end_ || *p_ != ':') return false;
            ++p_;
            skip_white();
            out.items.emplace_back();
            if (!parse_value(out.items.back(), depth)) return false;
            skip_white();
            if (p_ >= end_) return false;
            const char c = *p_++;
            if (c == '}') break;
            if (c != ',') return false;
        }
        merge_duplicate_names(out);
        return true;
    }

    // A name given twice keeps the place of its first occurrence and the value of its last.
    void merge_duplicate_names(JsonValue& object) {
        std::vector<std::string>& names = object.names;
        const std::size_t n = names.size();
        if (n < 2) return;
        bool duplicate = false;
        if (n <= 8) {
            for (std::size_t i = 1; i < n && !duplicate; ++i)
                for (std::size_t j = 0; j < i && !duplicate; ++j) duplicate = names[i] == names[j];
        } else {
            hashes_.clear();
            for (std::size_t i = 0; i < n; ++i) hashes_.emplace_back(std::hash<std::string>{}(names[i]), i);
            std::sort(hashes_.begin(), hashes_.end());
            for (std::size_t i = 1; i < n && !duplicate; ++i)
                for (std::size_t j = i; j > 0 && hashes_[j - 1].first == hashes_[i].first && !duplicate; --j)
                    duplicate = names[hashes_[j - 1].second] == names[hashes_[i].second];
        }
        if (!duplicate) return;
        std::vector<std::size_t> place(n);
        std::vector<bool> first(n);
        std::size_t kept = 0;
        {
            std::unordered_map<std::string_view, std::size_t> first_place;
            for (std::size_t i = 0; i < n; ++i) {
                const auto [it, inserted] = first_place.try_emplace(names[i], kept);
                if (inserted) ++kept;
                place[i] = it->second;
                first[i] = inserted;
            }
        }
        std::vector<std::string> kept_names(kept);
        std::vector<JsonValue> kept_items(kept);
        for (std::size_t i = 0; i < n; ++i) {
            if (first[i]) kept_names[place[i]] = std::move(names[i]);
            kept_items[place[i]] = std::move(object.items[i]);
        }
        names = std::move(kept_names);
        object.items = std::move(kept_items);
    }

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
        if (plain_integer && digits <= 15) {  // exact in a double
            out = negative ? -static_cast<double>(whole) : static_cast<double>(whole);
            return true;
        }
        const auto result = std::from_chars(start, p_, out);
        if (result.ec == std::errc::result_out_of_range) out = out_of_range_value(start, p_, negative);
        return result.ptr == p_ || result.ec == std::errc::result_out_of_range;
    }

    // A number beyond the range of a double: infinity when too large, zero when too small.
    static double out_of_range_value(const char* start, const char* end, bool negative) {
        long exponent = 0;
        const char* e = std::find_if(start, end, [](char c) { return c == 'e' || c == 'E'; });
        if (e != end) {
            const char* digits = e + 1;
            const bool minus = digits < end && *digits == '-';
            if (digits < end && (*digits == '+' || *digits == '-')) ++digits;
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
        if (!seen_point) place = 1;
        const double magnitude = exponent + place > 0 ? HUGE_VAL : 0.0;
        return negative ? -magnitude : magnitude;
    }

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
                return false;
            } else {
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
                const int high = end_ - p_ >= 3 ? hex_value(p_[1]) : -1;
                const int low = high >= 0 ? hex_value(p_[2]) : -1;
                if (low < 0) {
                    out.push_back('x');
                    break;
                }
                append_utf8(out, static_cast<char32_t>(high * 16 + low));
                p_ += 3;
                return true;
            }
            case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
                // An octal character code: \0 to \377, as JavaScript reads it.
                char32_t code = static_cast<char32_t>(c - '0');
                ++p_;
                const int more = c <= '3' ? 2 : 1;
                for (int i = 0; i < more && p_ < end_ && *p_ >= '0' && *p_ <= '7'; ++i, ++p_)
                    code = code * 8 + static_cast<char32_t>(*p_ - '0');
                append_utf8(out, code);
                return true;
            }
            default: {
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

    std::string_view text_;
    const char* p_;
    const char* end_;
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

void append_unicode_escape(std::string& out, char32_t c) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char escape[6] = {'\\', 'u', kHex[(c >> 12) & 15], kHex[(c >> 8) & 15], kHex[(c >> 4) & 15], kHex[c & 15]};
    out.append(escape, 6);
}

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
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    if (value == 0) {
        out.push_back('0');
        return;
    }
    char buffer[40];
    if (std::abs(value) < 1e15 && value == std::trunc(value)) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
        out.append(buffer, result.ptr);
        return;
    }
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
    std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                    exponent_text.data() + exponent_text.size(), exponent);
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;  // the value is 0.digits times 10^n
    if (k <= n && n <= 21) {
        out.append(digits);
        out.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out.append(digits, 0, static_cast<std::size_t>(n));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        out.append("0.");
        out.append(static_cast<std::size_t>(-n), '0');
        out.append(digits);
    } else {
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

void write_value(std::string& out, const JsonValue& value) {
    switch (value.kind) {
        case Kind::null: out.append("null"); break;
        case Kind::boolean: out.append(value.flag ? "true" : "false"); break;
        case Kind::number: append_number(out, value.number); break;
        case Kind::string: write_string(out, value.text, value.flag); break;
        case Kind::array:
            out.push_back('[');
            for (std::size_t i = 0; i < value.items.size(); ++i) {
                if (i > 0) out.push_back(',');
                write_value(out, value.items[i]);
            }
            out.push_back(']');
            break;
        case Kind::object:
            out.push_back('{');
            for (std::size_t i = 0; i < value.items.size(); ++i) {
                if (i > 0) out.push_back(',');
                write_string(out, value.names[i], false);
                out.push_back(':');
                write_value(out, value.items[i]);
            }
            out.push_back('}');
            break;
    }
}

// The value as JavaScript turns it into a string.
void append_plain_text(std::string& out, const JsonValue& value) {
    switch (value.kind) {
        case Kind::null: break;
        case Kind::boolean: out.append(value.flag ? "true" : "false"); break;
        case Kind::number: append_number(out, value.number); break;
        case Kind::string: out.append(value.text); break;
        case Kind::object: out.append("[object Object]"); break;
        case Kind::array:
            for (std::size_t i = 0; i < value.items.size(); ++i) {
                if (i > 0) out.push_back(',');
                append_plain_text(out, value.items[i]);
            }
            break;
    }
}

// ---- Paths ----

struct Step {
    bool is_index = false;
    std::string name;       // a member name; for an index step, its digits as a member name
    std::size_t index = 0;  // for an index step; SIZE_MAX when too large for any array
};

// False when the path is not made of the steps the syntax allows.
bool parse_path(std::string_view path, std::vector<Step>& steps) {
    std::size_t pos = 0;
    while (pos < path.size()) {
        Step step;
        if (path[pos] == '[') {
            ++pos;
            if (pos < path.size() && path[pos] == '\'') {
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
                if (pos == first || pos >= path.size() || path[pos] != ']') return false;
                std::string_view digits = path.substr(first, pos - first);
                while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
                step.is_index = true;
                step.name = std::string(digits);
                ++pos;
            }
        } else {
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

JsonValue* child(JsonValue& value, const Step& step) {
    if (value.kind == Kind::object) {
        const auto found = std::find(value.names.begin(), value.names.end(), step.name);
        return found == value.names.end() ? nullptr : &value.items[static_cast<std::size_t>(found - value.names.begin())];
    }
    if (value.kind == Kind::array && step.is_index && step.index < value.items.size()) return &value.items[step.index];
    return nullptr;
}

// The value that the first `count` steps name, or null when they name nothing.
JsonValue* resolve(JsonValue* root, const std::vector<Step>& steps, std::size_t count) {
    JsonValue* value = root;
    for (std::size_t i = 0; i < count && value; ++i) value = child(*value, steps[i]);
    return value;
}

const JsonValue* locate(const std::unique_ptr<JsonValue>& root, std::string_view path) {
    std::vector<Step> steps;
    if (!root || !parse_path(path, steps)) return nullptr;
    return resolve(root.get(), steps, steps.size());
}

}  // namespace

Json::Json() : root_(std::make_unique<JsonValue>()) { root_->kind = Kind::object; }

Json::Json(const Json& other) : root_(other.root_ ? std::make_unique<JsonValue>(*other.root_) : nullptr) {}

Json& Json::operator=(const Json& other) {
    if (this != &other) root_ = other.root_ ? std::make_unique<JsonValue>(*other.root_) : nullptr;
    return *this;
}

Json::Json(Json&&) noexcept = default;
Json& Json::operator=(Json&&) noexcept = default;
Json::~Json() = default;

bool Json::parse(std::string_view text) {
    root_.reset();
    if (text.empty()) return false;
    auto root = std::make_unique<JsonValue>();
    if (!Parser(text).parse_document(*root)) {
        root_ = std::make_unique<JsonValue>();
        return false;
    }
    root_ = std::move(root);
    return root_->kind != Kind::null;
}

std::string Json::serialize() const { return serialize_at(""); }

std::string Json::serialize_at(std::string_view path) const {
    const JsonValue* value = locate(root_, path);
    if (!value) return {};
    std::string out;
    write_value(out, *value);
    return out;
}

std::string Json::get_text(std::string_view path) const {
    const JsonValue* value = locate(root_, path);
    if (!value) return {};
    if (value->kind == Kind::string) return value->text;
    std::string out;
    append_plain_text(out, *value);
    return out;
}

void Json::set_text(std::string_view path, std::string_view text) {
    std::vector<Step> steps;
    if (!root_ || !parse_path(path, steps) || steps.empty()) return;
    JsonValue* parent = resolve(root_.get(), steps, steps.size() - 1);
    if (!parent) return;
    JsonValue stored;
    stored.kind = Kind::string;
    stored.flag = true;
    stored.text = std::string(text);
    const Step& last = steps.back();
    if (parent->kind == Kind::object) {
        const auto found = std::find(parent->names.begin(), parent->names.end(), last.name);
        if (found != parent->names.end()) {
            parent->items[static_cast<std::size_t>(found - parent->names.begin())] = std::move(stored);
        } else {
            parent->names.push_back(last.name);
            parent->items.push_back(std::move(stored));
        }
    } else if (parent->kind == Kind::array && last.is_index) {
        if (last.index >= parent->items.size()) {
            if (last.index - parent->items.size() > kMaxArrayGrowth) return;
            parent->items.resize(last.index + 1);  // the gap holds nulls
        }
        parent->items[last.index] = std::move(stored);
    }
}

std::size_t Json::count(std::string_view path) const {
    const JsonValue* value = locate(root_, path);
    return value && value->kind == Kind::array ? value->items.size() : 0;
}

Json Json::get_object(std::string_view path) const {
    Json copy;
    copy.parse(serialize_at(path));
    return copy;
}

}  // namespace velmora
