#pragma once
// Text, encoding, name, date and path helpers. Program text is UTF-8; "bytes" are raw std::string contents.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// ---- Characters ----
// Defined here so that loops over every character of long texts (comment conversion) have them inlined.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;
namespace text_bytes {
inline bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace text_bytes

// Bytes of the character at pos: its UTF-8 sequence when well formed, else 1 (an invalid byte stands alone).
inline std::size_t utf8_char_length(std::string_view text, std::size_t pos) {
    using text_bytes::is_continuation;
    if (pos >= text.size()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    const std::size_t left = text.size() - pos;
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return left >= 2 && is_continuation(p[1]) ? 2 : 1;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !is_continuation(p[2])) return 1;
        const unsigned char low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
        return p[1] >= low && p[1] <= high ? 3 : 1;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !is_continuation(p[2]) || !is_continuation(p[3])) return 1;
        const unsigned char low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
        return p[1] >= low && p[1] <= high ? 4 : 1;
    }
    return 1;
}

// The code point at pos, advancing pos past it; an invalid byte gives U+FFFD and advances by one.
inline char32_t decode_utf8(std::string_view text, std::size_t& pos) {
    const std::size_t length = utf8_char_length(text, pos);
    if (length == 0) return kReplacementCharacter;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    pos += length;
    switch (length) {
        case 1: return p[0] < 0x80 ? p[0] : kReplacementCharacter;
        case 2: return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
        case 3: return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        default:
            return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
                   (p[3] & 0x3F);
    }
}
// Appends the UTF-8 form of a code point; surrogates and values beyond U+10FFFF are written as U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

// ---- Encoding ----
// Valid UTF-8 as it stands; invalid sequences become U+FFFD. Text is cut at the first zero byte.
std::string utf8_to_text(std::string_view bytes);
// The bytes up to the first zero byte, as valid UTF-8 (invalid bytes become U+FFFD), ready for UTF-8 files.
std::string text_to_utf8(std::string_view text);
// UTF-16 code units of the text (read up to its first zero byte); invalid UTF-8 becomes U+FFFD.
std::u16string text_to_utf16(std::string_view text);
// Program text of UTF-16 units, read up to the first zero unit; lone surrogates become U+FFFD.
std::string utf16_to_text(std::u16string_view units);
// Byte length the text would have in code page 936: ASCII 1, anything else 2 when 936 holds it, else 1.
std::size_t gbk_length(std::string_view text);
// One bit per code point of the basic plane (code page 936 holds nothing beyond it), set for the characters it
// holds as two bytes: a lookup per character instead of a search.
extern const std::array<std::uint64_t, 1024> kGbkDoubleByteBits;
// The same for one character: 2 when code page 936 holds it as two bytes, else 1.
inline std::size_t gbk_char_length(char32_t c) {
    return c < 0x10000 && (kGbkDoubleByteBits[c >> 6] >> (c & 63) & 1) != 0 ? 2 : 1;
}
std::string base64_encode(std::string_view bytes);
// ASCII letters in lower case; every other byte as it is.
std::string ascii_lowered(std::string_view text);

// Every occurrence of `search`, left to right, replaced; a replacement is never searched again.
std::string replace_all(std::string_view text, std::string_view search, std::string_view replacement);

// ---- Splitting and characters ----
// Empty text gives no items; a trailing separator adds no empty item; adjacent separators give an empty item.
std::vector<std::string> split_text(std::string_view text, std::string_view separator);
// The text's characters: one UTF-8 sequence each (an invalid byte alone), CR LF together as one item.
std::vector<std::string> split_characters(std::string_view text);

// ---- Text ----
// Characters and positions below are whole characters (a Chinese character is one), positions from 1.
// Searches match only at character starts; ignore_case folds ASCII letters.
std::string unquote(std::string_view text);
std::string drop_first_chars(std::string_view text, std::size_t n);
std::string drop_last_chars(std::string_view text, std::size_t n);
// start: absent or 0 is 1; a negative start -n searches backwards for an occurrence starting at position
// length - n + 1 or earlier (-1: from the very end). Empty when not found.
std::string text_before(std::string_view text, std::string_view separator, std::optional<int> start = {},
                        bool ignore_case = false);
// The text after the last occurrence, searching backwards from the end by default (start n >= 1: for an
// occurrence starting at position length - n or earlier); a negative start -n searches forward from position n.
std::string text_after(std::string_view text, std::string_view separator, std::optional<int> start = {},
                       bool ignore_case = false);
// "#引号" in either marker stands for a double quote.
std::string text_between(std::string_view text, std::string_view left, std::string_view right,
                         std::optional<int> start = {}, bool ignore_case = false);

struct ReplacePair {
    std::optional<std::string> search;
    std::optional<std::string> replacement;  // absent deletes
};
// Pair by pair, in order; each later pair sees the result of the earlier ones.
std::string replace_pairs(std::string_view text, const std::vector<ReplacePair>& pairs,
                          std::optional<int> count = {}, int start = 1, bool case_sensitive = false);
std::string unique_items(std::string_view text, std::string_view separator, bool split);
std::string zero_pad(std::string_view text, std::size_t width);
// mode 1 doubles every backslash; any other mode makes every pair of backslashes single.
std::string escape_backslashes(std::string_view text, int mode);
// The text as a JSON string with its quotes; quotes, backslashes and control characters escaped.
std::string json_quote(std::string_view text);

// ---- Names, dates and durations ----
std::string sanitize_name(std::string_view text, int numerals);

struct DateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
std::string format_date_time(const DateTime& when, std::optional<std::string> date_separator = {},
                             std::optional<std::string> time_separator = {}, std::optional<int> layout = {});
// A service timestamp (Unix seconds) as a date-time in UTC+8.
DateTime date_time_from_unix(std::int64_t seconds);
std::string format_duration(std::int64_t seconds, std::optional<std::string> templ = {}, bool pad = false);

// ---- Paths ("/" separates) ----
bool directory_exists(const std::string& path);
bool file_exists(const std::string& path);
// True when the path's last name is a symbolic link, whatever it points to (or whether it points anywhere).
bool is_symlink(const std::string& path);
// Why nothing is written under a name that is a symbolic link: it could lead out of the library.
std::string symlink_refusal(const std::string& path);
// The path itself when it is a folder; else up to and including its last "/"; empty when it has none.
std::string directory_of(const std::string& path);

}  // namespace velmora
