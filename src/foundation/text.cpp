/*
 * Helpers for UTF-8 text kept in std::string, where callers count positions in characters from 1
 * and char_offset turns those counts into byte offsets. Searches go through Finder, which accepts
 * a match only where a character starts and can fold ASCII case while keeping every byte offset.
 * Finder is shared by the splitting, before/after/between and replacement functions. Around these
 * sit encoding conversions (UTF-16, GBK byte length, base64), file-name cleaning, date and
 * duration formatting at a fixed UTC+8 offset, and stat-based path checks. The only shared state
 * is the double-byte bitmap, built at compile time from the range table.
 */
#include "foundation/text.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace velmora {

namespace {

// Put in place of bytes that do not form a valid sequence and of code points that UTF-8 cannot
// carry.
constexpr char32_t kReplacement = kReplacementCharacter;
using text_bytes::is_continuation;

// Number of characters before byte offset `end`.
std::size_t char_count(std::string_view text, std::size_t end = std::string_view::npos) {
    // An end of npos means the whole text. Each step moves by the length utf8_char_length reports,
    // so a stray byte it reports as length 1 counts as one character.
    end = std::min(end, text.size());
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < end; pos += utf8_char_length(text, pos)) ++count;
    return count;
}

// Byte offset after the first `chars` characters (the end when the text is shorter).
std::size_t char_offset(std::string_view text, std::size_t chars) {
    // Example: in "a中b", where 中 takes three bytes, chars = 2 moves pos from 0 to 1 and then to 4,
    // so the result is 4.
    std::size_t pos = 0;
    while (chars > 0 && pos < text.size()) {
        pos += utf8_char_length(text, pos);
        --chars;
    }
    return pos;
}

// True unless pos lies inside a well-formed multi-byte sequence that starts before it. A lead byte can never
// be inside another sequence, so looking back three bytes is enough.
bool is_char_start(std::string_view text, std::size_t pos) {
    // Example with 中 (E4 B8 AD) at offset 0: for pos 2, back 1 sees B8, a continuation byte, and
    // is skipped; back 2 sees E4, whose length of 3 exceeds 2, so the answer is false. For pos 3,
    // back 3 gives 3 <= 3, so the answer is true. Bytes below 0xC2 can never lead a multi-byte
    // sequence.
    for (std::size_t back = 1; back <= 3 && back <= pos; ++back) {
        const auto lead = static_cast<unsigned char>(text[pos - back]);
        if (lead < 0xC2 || is_continuation(lead)) continue;
        return utf8_char_length(text, pos - back) <= back;
    }
    return true;
}

// Only A to Z change. Bytes of 0x80 and above stay as they are, so multi-byte characters and every
// offset survive folding.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Searches over the text as given, or over ASCII-folded copies (folding keeps every byte offset).
class Finder {
public:
    // The views point into this object's own copies when ignoring case, and otherwise into the
    // caller's text, which must then outlive the Finder.
    Finder(std::string_view text, std::string_view needle, bool ignore_case) {
        if (ignore_case) {
            text_copy_ = ascii_lowered(text);
            needle_copy_ = ascii_lowered(needle);
            text_ = text_copy_;
            needle_ = needle_copy_;
        } else {
            text_ = text;
            needle_ = needle;
        }
    }

    // First occurrence starting at a character start at or after `from`.
    std::size_t forward(std::size_t from) const {
        // An empty needle finds nothing, so callers get "not found" rather than an occurrence at
        // every position.
        if (needle_.empty()) return std::string_view::npos;
        // A byte match that starts inside another character's bytes is rejected, and the search
        // resumes one byte later.
        for (std::size_t pos = text_.find(needle_, from); pos != std::string_view::npos;
             pos = text_.find(needle_, pos + 1)) {
            if (is_char_start(text_, pos)) return pos;
        }
        return std::string_view::npos;
    }

    // Last occurrence starting at a character start at or before `last_start`.
    std::size_t backward(std::size_t last_start) const {
        if (needle_.empty()) return std::string_view::npos;
        // rfind with last_start returns only matches that start at or before it. Stepping back
        // stops at 0, because pos - 1 would otherwise wrap.
        for (std::size_t pos = text_.rfind(needle_, last_start); pos != std::string_view::npos;
             pos = pos == 0 ? std::string_view::npos : text_.rfind(needle_, pos - 1)) {
            if (is_char_start(text_, pos)) return pos;
        }
        return std::string_view::npos;
    }

private:
    std::string text_copy_, needle_copy_;
    std::string_view text_, needle_;
};

// Byte limit for a backward search whose occurrence must start at character position `last` (1-based) or
// earlier; npos when no position qualifies.
std::size_t backward_limit(std::string_view text, std::int64_t last) {
    // Example: last = 1 gives offset 0, so only a match at the very start qualifies. In "a中b",
    // last = 3 gives char_offset 2, which is byte 4.
    if (last < 1) return std::string_view::npos;
    return char_offset(text, static_cast<std::size_t>(last - 1));
}

// Everything from the first zero byte on is ignored, as in a C string.
std::string_view up_to_zero(std::string_view text) { return text.substr(0, text.find('\0')); }

// Valid sequences are copied unchanged. Each lone byte of 0x80 or above becomes the three-byte
// U+FFFD, so the result can outgrow the reserved size.
std::string repaired_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t length = utf8_char_length(bytes, pos);
        if (length == 1 && static_cast<unsigned char>(bytes[pos]) >= 0x80) {
            append_utf8(out, kReplacement);
        } else {
            out.append(bytes.substr(pos, length));
        }
        pos += length;
    }
    return out;
}

// Inclusive on both ends.
struct Range {
    char32_t first, last;
};

// Characters that code page 936 holds as two bytes, outside ASCII: the GB2312 symbol rows (Latin letters with
// pinyin tones, Greek, Cyrillic, general punctuation, letter-like and number forms, arrows, mathematical
// operators, enclosed numerals, box drawing, shapes), CJK symbols, kana, bopomofo, the CJK Unified Ideographs
// up to U+9FA5, the user-defined area GBK maps, its few compatibility ideographs, vertical and small forms, and
// the full-width forms. Everything else non-ASCII is what the code page cannot hold and counts one byte, as the
// "?" it was replaced by.
constexpr Range kGbkDoubleByte[] = {
    {0x00A4, 0x00A4}, {0x00A7, 0x00A8}, {0x00B0, 0x00B1}, {0x00B7, 0x00B7}, {0x00D7, 0x00D7},
    {0x00E0, 0x00E1}, {0x00E8, 0x00EA}, {0x00EC, 0x00ED}, {0x00F2, 0x00F3}, {0x00F7, 0x00F7},
    {0x00F9, 0x00FA}, {0x00FC, 0x00FC}, {0x0101, 0x0101}, {0x0113, 0x0113}, {0x011B, 0x011B},
    {0x012B, 0x012B}, {0x0144, 0x0144}, {0x0148, 0x0148}, {0x014D, 0x014D}, {0x016B, 0x016B},
    {0x01CE, 0x01CE}, {0x01D0, 0x01D0}, {0x01D2, 0x01D2}, {0x01D4, 0x01D4}, {0x01D6, 0x01D6},
    {0x01D8, 0x01D8}, {0x01DA, 0x01DA}, {0x01DC, 0x01DC}, {0x0251, 0x0251}, {0x0261, 0x0261},
    {0x02C7, 0x02C7}, {0x02C9, 0x02CB}, {0x02D9, 0x02D9}, {0x0391, 0x03A1}, {0x03A3, 0x03A9},
    {0x03B1, 0x03C1}, {0x03C3, 0x03C9}, {0x0401, 0x0401}, {0x0410, 0x044F}, {0x0451, 0x0451},
    {0x2010, 0x2010}, {0x2013, 0x2016}, {0x2018, 0x2019}, {0x201C, 0x201D}, {0x2025, 0x2026},
    {0x2030, 0x2030}, {0x2032, 0x2033}, {0x2035, 0x2035}, {0x203B, 0x203B}, {0x2103, 0x2103},
    {0x2105, 0x2105}, {0x2109, 0x2109}, {0x2116, 0x2116}, {0x2121, 0x2121}, {0x2160, 0x216B},
    {0x2170, 0x2179}, {0x2190, 0x2193}, {0x2196, 0x2199}, {0x2208, 0x2208}, {0x220F, 0x220F},
    {0x2211, 0x2211}, {0x2215, 0x2215}, {0x221A, 0x221A}, {0x221D, 0x2220}, {0x2223, 0x2223},
    {0x2225, 0x2225}, {0x2227, 0x222B}, {0x222E, 0x222E}, {0x2234, 0x2237}, {0x223D, 0x223D},
    {0x2248, 0x2248}, {0x224C, 0x224C}, {0x2252, 0x2252}, {0x2260, 0x2261}, {0x2264, 0x2267},
    {0x226E, 0x226F}, {0x2295, 0x2295}, {0x2299, 0x2299}, {0x22A5, 0x22A5}, {0x22BF, 0x22BF},
    {0x2312, 0x2312}, {0x2460, 0x2469}, {0x2474, 0x249B}, {0x2500, 0x254B}, {0x2550, 0x2573},
    {0x2581, 0x258F}, {0x2593, 0x2595}, {0x25A0, 0x25A1}, {0x25B2, 0x25B3}, {0x25BC, 0x25BD},
    {0x25C6, 0x25C7}, {0x25CB, 0x25CB}, {0x25CE, 0x25CF}, {0x25E2, 0x25E5}, {0x2605, 0x2606},
    {0x2609, 0x2609}, {0x2640, 0x2640}, {0x2642, 0x2642}, {0x3000, 0x3003}, {0x3005, 0x3017},
    {0x301D, 0x301E}, {0x3021, 0x3029}, {0x3041, 0x3093}, {0x309B, 0x309E}, {0x30A1, 0x30F6},
    {0x30FC, 0x30FE}, {0x3105, 0x3129}, {0x3220, 0x3229}, {0x3231, 0x3231}, {0x32A3, 0x32A3},
    {0x338E, 0x338F}, {0x339C, 0x339E}, {0x33A1, 0x33A1}, {0x33C4, 0x33C4}, {0x33CE, 0x33CE},
    {0x33D1, 0x33D2}, {0x33D5, 0x33D5}, {0x4E00, 0x9FA5}, {0xE000, 0xE765}, {0xF92C, 0xF92C},
    {0xF979, 0xF979}, {0xF995, 0xF995}, {0xF9E7, 0xF9E7}, {0xF9F1, 0xF9F1}, {0xFA0C, 0xFA0F},
    {0xFA11, 0xFA11}, {0xFA13, 0xFA14}, {0xFA18, 0xFA18}, {0xFA1F, 0xFA21}, {0xFA23, 0xFA24},
    {0xFA27, 0xFA29}, {0xFE30, 0xFE31}, {0xFE33, 0xFE44}, {0xFE49, 0xFE52}, {0xFE54, 0xFE57},
    {0xFE59, 0xFE66}, {0xFE68, 0xFE6B}, {0xFF01, 0xFF5E}, {0xFFE0, 0xFFE5},
};

// One bit per code point below U+10000: v >> 6 picks the 64-bit word and v & 63 the bit. Example:
// U+4E00 sets bit 0 of word 312. The highest range ends at U+FFE5, in word 1023, so the index
// never leaves the array.
constexpr std::array<std::uint64_t, 1024> double_byte_bits() {
    std::array<std::uint64_t, 1024> bits{};
    for (const Range& r : kGbkDoubleByte) {
        for (char32_t v = r.first; v <= r.last; ++v) bits[v >> 6] |= std::uint64_t{1} << (v & 63);
    }
    return bits;
}

// Only 0 to 9 get a leading zero: 7 becomes "07", while -3 and 12 stay as they are.
std::string two_digits(int value) {
    std::string text = std::to_string(value);
    return value >= 0 && value < 10 ? "0" + text : text;
}

// stat follows symbolic links, so a link to a directory counts as a directory. An empty path is
// refused before any system call.
bool has_mode(const std::string& path, mode_t kind) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

}  // namespace

// Made by the compiler, so the table is there before any code runs.
constexpr std::array<std::uint64_t, 1024> kGbkDoubleByteBits = double_byte_bits();

// Plain byte search, with no character-start check. Scanning resumes after each replaced
// occurrence, so inserted text is never searched again: "aaa" with "aa" replaced by "b" gives
// "ba".
std::string replace_all(std::string_view text, std::string_view search, std::string_view replacement) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t pos = text.find(search); pos != std::string_view::npos; pos = text.find(search, from)) {
        out.append(text.substr(from, pos - from));
        out.append(replacement);
        from = pos + search.size();
    }
    out.append(text.substr(from));
    return out;
}

std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// ---- Characters ----

void append_utf8(std::string& out, char32_t c) {
    // Example: U+4E2D gives E4 (0xE0 | 4), then B8 (0x80 | 0x38), then AD (0x80 | 0x2D).
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// ---- Encoding ----

std::string utf8_to_text(std::string_view bytes) { return repaired_utf8(up_to_zero(bytes)); }

// Both directions do the same work: cut at the first zero byte and replace invalid bytes, since
// text here is already UTF-8.
std::string text_to_utf8(std::string_view text) { return repaired_utf8(up_to_zero(text)); }

// decode_utf8 advances pos itself. Characters above U+FFFF become surrogate pairs. Example:
// U+1F600 leaves 0xF600 after subtracting 0x10000, giving D83D (0xD800 + 0x3D) and DE00 (0xDC00 +
// 0x200).
std::u16string text_to_utf16(std::string_view text) {
    text = up_to_zero(text);
    std::u16string units;
    units.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = decode_utf8(text, pos);
        if (c >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return units;
}

std::string utf16_to_text(std::u16string_view units) {
    // Only a high surrogate followed directly by a low one joins into one character. The index
    // then skips the low unit.
    units = units.substr(0, units.find(u'\0'));
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else {
            append_utf8(out, u);  // a lone surrogate comes out as U+FFFD
        }
    }
    return out;
}

// ASCII counts one byte each. A non-ASCII byte that decode_utf8 consumes alone counts one byte, as
// the "?" it would become. Every other character adds gbk_char_length of its code point.
std::size_t gbk_length(std::string_view text) {
    std::size_t length = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            ++length;
            ++pos;
            continue;
        }
        const std::size_t before = pos;
        const char32_t code = decode_utf8(text, pos);
        const bool valid = pos - before > 1;
        length += valid ? gbk_char_length(code) : 1;
    }
    return length;
}


// Every three bytes become four symbols. A tail of one byte gives two symbols and "==", and a tail
// of two bytes gives three symbols and "=". Example: "M" (0x4D) gives index 19 ('T'), then index
// 16 ('Q'), so the result is "TQ==". The reserve is exact.
std::string base64_encode(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16) |
                                (std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                                static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(kAlphabet[(n >> 6) & 63]);
        out.push_back(kAlphabet[n & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t n = std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) n |= std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// ---- Splitting and characters ----

std::vector<std::string> split_text(std::string_view text, std::string_view separator) {
    // Separators count only at character starts. Leading or doubled separators give empty items,
    // but a trailing separator adds none: "a,,b," split on "," gives "a", "", "b".
    std::vector<std::string> items;
    if (text.empty()) return items;
    if (separator.empty()) {
        items.emplace_back(text);
        return items;
    }
    const Finder finder(text, separator, false);
    std::size_t from = 0;
    for (std::size_t pos = finder.forward(0); pos != std::string_view::npos; pos = finder.forward(from)) {
        items.emplace_back(text.substr(from, pos - from));
        from = pos + separator.size();
    }
    if (from < text.size()) items.emplace_back(text.substr(from));
    return items;
}

// A CR LF pair stays one item, so it is not split into two line breaks.
std::vector<std::string> split_characters(std::string_view text) {
    std::vector<std::string> items;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t length = utf8_char_length(text, pos);
        if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') length = 2;
        items.emplace_back(text.substr(pos, length));
        pos += length;
    }
    return items;
}

// ---- Text ----

std::string unquote(std::string_view text) {
    // Each end is stripped on its own, at most one quote per end, so a lone `"` becomes empty.
    if (!text.empty() && text.front() == '"') text.remove_prefix(1);
    if (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return std::string(text);
}

// n counts characters. Dropping more characters than the text has gives an empty result.
std::string drop_first_chars(std::string_view text, std::size_t n) {
    return std::string(text.substr(char_offset(text, n)));
}

// n counts characters. Dropping as many characters as the text has, or more, gives an empty
// result.
std::string drop_last_chars(std::string_view text, std::size_t n) {
    const std::size_t total = char_count(text);
    if (n >= total) return {};
    return std::string(text.substr(0, char_offset(text, total - n)));
}

// A start of 0 or more begins a forward search at that 1-based character (0 and 1 both mean the
// start). A negative start finds the last occurrence starting at character total + s + 1 or
// earlier. Example: in "a,b,c" (5 characters), s = -1 gives limit byte 4, the match at 3, and the
// result "a,b". s = -3 gives limit 2, the match at 1, and the result "a". No occurrence gives
// empty.
std::string text_before(std::string_view text, std::string_view separator, std::optional<int> start,
                        bool ignore_case) {
    const Finder finder(text, separator, ignore_case);
    const std::int64_t s = start.value_or(0);
    std::size_t pos;
    if (s >= 0) {
        pos = finder.forward(char_offset(text, static_cast<std::size_t>(std::max<std::int64_t>(s, 1) - 1)));
    } else {
        const auto total = static_cast<std::int64_t>(char_count(text));
        const std::size_t limit = backward_limit(text, total + s + 1);
        pos = limit == std::string_view::npos ? limit : finder.backward(limit);
    }
    if (pos == std::string_view::npos) return {};
    return std::string(text.substr(0, pos));
}

// This mirrors text_before. A negative start searches forward from character -s. A start of 0 or
// more takes the last occurrence starting at character total - s or earlier. Example: in "a,b,c",
// s = 0 gives "c", and s = 2 gives limit byte 2, the match at 1, and the result "b,c".
std::string text_after(std::string_view text, std::string_view separator, std::optional<int> start,
                       bool ignore_case) {
    const Finder finder(text, separator, ignore_case);
    const std::int64_t s = start.value_or(0);
    std::size_t pos;
    if (s < 0) {
        pos = finder.forward(char_offset(text, static_cast<std::size_t>(-s - 1)));
    } else {
        const auto total = static_cast<std::int64_t>(char_count(text));
        const std::size_t limit = backward_limit(text, total - s);
        pos = limit == std::string_view::npos ? limit : finder.backward(limit);
    }
    if (pos == std::string_view::npos) return {};
    return std::string(text.substr(pos + separator.size()));
}

std::string text_between(std::string_view text, std::string_view left, std::string_view right,
                         std::optional<int> start, bool ignore_case) {
    // "#引号" in either marker stands for a double quote.
    const std::string left_marker = replace_all(left, "#引号", "\"");
    const std::string right_marker = replace_all(right, "#引号", "\"");
    const Finder left_finder(text, left_marker, ignore_case);
    // A start below 1 counts as 1. The right marker is searched from the end of the left one, so
    // the two never overlap. A missing or empty marker gives empty.
    const int s = std::max(start.value_or(1), 1);
    const std::size_t left_pos = left_finder.forward(char_offset(text, static_cast<std::size_t>(s - 1)));
    if (left_pos == std::string_view::npos) return {};
    const std::size_t inner = left_pos + left_marker.size();
    const Finder right_finder(text, right_marker, ignore_case);
    const std::size_t right_pos = right_finder.forward(inner);
    if (right_pos == std::string_view::npos) return {};
    return std::string(text.substr(inner, right_pos - inner));
}

// Pairs apply in order, each to the previous result, so a later pair can match text an earlier one
// inserted. A pair with no or empty search text is skipped. A count of 0 or less replaces nothing,
// and no count replaces every occurrence. count limits each pair separately. Text before the
// 1-based start character is copied unchanged.
std::string replace_pairs(std::string_view text, const std::vector<ReplacePair>& pairs, std::optional<int> count,
                          int start, bool case_sensitive) {
    std::string current(text);
    for (const ReplacePair& pair : pairs) {
        if (!pair.search || pair.search->empty()) continue;
        if (count && *count <= 0) continue;
        const std::string& search = *pair.search;
        const std::string replacement = pair.replacement.value_or(std::string());
        const Finder finder(current, search, !case_sensitive);
        std::string out;
        out.reserve(current.size());
        std::size_t from = char_offset(current, static_cast<std::size_t>(std::max(start, 1) - 1));
        out.append(current, 0, from);
        int done = 0;
        for (std::size_t pos = finder.forward(from); pos != std::string_view::npos; pos = finder.forward(from)) {
            out.append(current, from, pos - from);
            out.append(replacement);
            from = pos + search.size();
            if (count && ++done >= *count) break;
        }
        out.append(current, from, std::string::npos);
        current = std::move(out);
    }
    return current;
}

// The first occurrence of each item is kept, in order, compared byte for byte. kept holds views
// into items, which lives until the function returns. Example: "a,b,a" on "," gives "a,b". When
// split is false the items are characters, joined with separator.
std::string unique_items(std::string_view text, std::string_view separator, bool split) {
    const std::vector<std::string> items = split ? split_text(text, separator) : split_characters(text);
    std::vector<std::string_view> kept;
    std::string out;
    for (const std::string& item : items) {
        if (std::find(kept.begin(), kept.end(), item) != kept.end()) continue;
        if (!kept.empty()) out.append(separator);
        out.append(item);
        kept.push_back(item);
    }
    return out;
}

// Width counts characters, not bytes: "中" padded to width 3 gives "00中".
std::string zero_pad(std::string_view text, std::size_t width) {
    const std::size_t length = char_count(text);
    if (length >= width) return std::string(text);
    return std::string(width - length, '0') + std::string(text);
}

std::string json_quote(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}


// Mode 1 doubles every backslash. Any other mode turns each pair back into one.
std::string escape_backslashes(std::string_view text, int mode) {
    return mode == 1 ? replace_all(text, "\\", "\\\\") : replace_all(text, "\\\\", "\\");
}

// ---- Names, dates and durations ----

std::string sanitize_name(std::string_view text, int numerals) {
    // Order of steps: the reserved file-name characters are removed, then control bytes, then '-'
    // becomes '_', then dots and both ASCII and full-width parentheses are removed.
    std::string name(text);
    for (const char* removed : {"\\", "/", ":", "*", "?", "\"", "<", ">", "|"}) name = replace_all(name, removed, "");
    // Control characters (a zero byte would even cut the name short) have no place in a file name; they are
    // single bytes in UTF-8, never part of another character.
    name.erase(std::remove_if(name.begin(), name.end(),
                              [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
               name.end());
    name = replace_all(name, "-", "_");
    for (const char* removed : {".", ")", "(", "）", "（"}) name = replace_all(name, removed, "");
    // Each ASCII digit becomes the matching Chinese numeral, a three-byte character.
    if (numerals == 1) {
        static constexpr std::array<const char*, 10> kNumerals = {"零", "一", "二", "三", "四",
                                                                  "五", "六", "七", "八", "九"};
        std::string out;
        out.reserve(name.size() * 2);
        for (char c : name) {
            if (c >= '0' && c <= '9') {
                out.append(kNumerals[static_cast<std::size_t>(c - '0')]);
            } else {
                out.push_back(c);
            }
        }
        name = std::move(out);
    }
    // At most 100 trailing spaces are trimmed.
    for (int i = 0; i < 100 && !name.empty() && name.back() == ' '; ++i) name.pop_back();
    return name;
}

// Layout 1 (the default) gives the time alone, 2 the date, 3 the date and time with a space, and 4
// both joined with nothing between. Any other layout gives empty. The year is not padded.
std::string format_date_time(const DateTime& when, std::optional<std::string> date_separator,
                             std::optional<std::string> time_separator, std::optional<int> layout) {
    const std::string ds = date_separator.value_or("-");
    const std::string ts = time_separator.value_or(":");
    const std::string date = std::to_string(when.year) + ds + two_digits(when.month) + ds + two_digits(when.day);
    const std::string time = two_digits(when.hour) + ts + two_digits(when.minute) + ts + two_digits(when.second);
    switch (layout.value_or(1)) {
        case 1: return time;
        case 2: return date;
        case 3: return date + " " + time;
        case 4: return date + time;
        default: return {};
    }
}

DateTime date_time_from_unix(std::int64_t seconds) {
    constexpr std::int64_t kDay = 86400;
    // Far beyond any real timestamp, but keeps the arithmetic below and the year within range.
    constexpr std::int64_t kLimit = 100'000'000'000'000;
    // A fixed eight hours are added, so the fields are UTC+8 whatever the system zone. A negative
    // remainder borrows a day, so the split rounds toward earlier times.
    const std::int64_t local = std::clamp<std::int64_t>(seconds, -kLimit, kLimit) + 8 * 3600;
    std::int64_t days = local / kDay;
    std::int64_t rest = local % kDay;
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    const std::int64_t z = days + 719468;
    // The era is a 400-year cycle of 146097 days. Example: seconds 0 gives local 28800, so days 0,
    // era 4, doe 135080, yoe 369, doy 306, mp 10, day 1, month 1, year 1970, and 08:00:00.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so 10 and 11 are January and February, and these add 1 to the
    // year in the line below.
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    DateTime when;
    when.year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    when.month = static_cast<int>(month);
    when.day = static_cast<int>(day);
    when.hour = static_cast<int>(rest / 3600);
    when.minute = static_cast<int>(rest % 3600 / 60);
    when.second = static_cast<int>(rest % 60);
    return when;
}

// Each letter is replaced only at its last occurrence, in the order d, h, m, s. Inserted digits
// hold no letters, so later searches are unaffected. A unit missing from the template is dropped,
// not carried into the others: with template "h:m", 90061 seconds gives "1:1" and the day is lost.
// Example: 90061 with the default template gives "1天1小时1分1秒", and with pad each number has two
// digits.
std::string format_duration(std::int64_t seconds, std::optional<std::string> templ, bool pad) {
    std::string text = templ && !templ->empty() ? *templ : std::string("d天h小时m分s秒");
    const std::int64_t values[] = {seconds / 86400, seconds % 86400 / 3600, seconds % 86400 % 3600 / 60,
                                   seconds % 86400 % 3600 % 60};
    const char letters[] = {'d', 'h', 'm', 's'};
    for (int i = 0; i < 4; ++i) {
        const std::size_t pos = text.rfind(letters[i]);
        if (pos == std::string::npos) continue;
        std::string number = std::to_string(values[i]);
        if (pad) number = zero_pad(number, 2);
        text.replace(pos, 1, number);
    }
    return text;
}

// ---- Paths ----

bool directory_exists(const std::string& path) { return has_mode(path, S_IFDIR); }

// Anything existing that is not a directory counts as a file. stat follows links.
bool file_exists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) != S_IFDIR;
}

// lstat looks at the link itself, so a link whose target is missing still counts.
bool is_symlink(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The path followed by a Chinese message saying it is a symbolic link and will not be written.
std::string symlink_refusal(const std::string& path) { return path + ": 是符号链接,不会写入"; }

// An existing directory is returned as given. Otherwise the result is the part through the last
// slash, slash kept: "/tmp/a.txt" gives "/tmp/". A path with no slash gives empty.
std::string directory_of(const std::string& path) {
    if (directory_exists(path)) return path;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1);
}

}  // namespace velmora
