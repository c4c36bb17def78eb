#include "library/danmaku.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/text.h"
#include "library/whole_file.h"

namespace velmora {
namespace {

// ---- Reading the document ----

struct Entry {
    std::string_view fields;  // the p attribute's value
    std::string_view text;
};

bool is_letter(char c, char lower) { return c == lower || c == lower - ('a' - 'A'); }

// Finds the entries <d p="fields">text</d> the way the service's documents have always been read: letters of
// the tags in any case, the attribute running to the first '">', and nothing of an entry on a second line. An
// empty text ends at its own "</d>" instead of swallowing the next entry. Every search moves forward only, and a
// line on which an entry cannot be completed is left at once (no later start on that line could complete
// either), so a scan is linear in the document.
class EntryScanner {
public:
    explicit EntryScanner(std::string_view text) : text_(text) {}

    bool next(Entry& entry) {
        for (;;) {
            const std::size_t start = find_start(pos_);
            if (start == std::string_view::npos) {
                pos_ = text_.size();
                return false;
            }
            if (start >= line_end_ || line_end_ == std::string_view::npos) {
                const void* lf = std::memchr(text_.data() + start, '\n', text_.size() - start);
                line_end_ = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text_.data()) : text_.size();
            }
            if (match_at(start, entry)) return true;
            if (line_end_ >= text_.size()) {
                pos_ = text_.size();
                return false;
            }
            pos_ = line_end_ + 1;
        }
    }

private:
    // The first c in [from, to), or npos.
    std::size_t find(char c, std::size_t from, std::size_t to) const {
        if (from >= to) return std::string_view::npos;
        const void* at = std::memchr(text_.data() + from, c, to - from);
        return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text_.data()) : std::string_view::npos;
    }

    std::size_t find_start(std::size_t from) const {
        for (;;) {
            const std::size_t lt = find('<', from, text_.size());
            if (lt == std::string_view::npos || lt + 6 > text_.size()) return std::string_view::npos;
            if (is_letter(text_[lt + 1], 'd') && text_[lt + 2] == ' ' && is_letter(text_[lt + 3], 'p') &&
                text_[lt + 4] == '=' && text_[lt + 5] == '"') {
                return lt;
            }
            from = lt + 1;
        }
    }

    bool match_at(std::size_t start, Entry& entry) {
        const std::size_t fields = start + 6;
        std::size_t close = fields;
        for (;; ++close) {
            close = find('"', close, line_end_);
            if (close == std::string_view::npos || close + 1 >= line_end_) return false;
            if (text_[close + 1] == '>') break;
        }
        const std::size_t text = close + 2;
        for (std::size_t lt = text;; ++lt) {
            lt = find('<', lt, line_end_);
            if (lt == std::string_view::npos || lt + 4 > line_end_) return false;
            if (text_[lt + 1] == '/' && is_letter(text_[lt + 2], 'd') && text_[lt + 3] == '>') {
                entry = Entry{text_.substr(fields, close - fields), text_.substr(text, lt - text)};
                pos_ = lt + 4;
                return true;
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_end_ = std::string_view::npos;
};

// The fields a conversion reads: the time (first), the mode (second) and the colour (fourth). Documents have
// carried eight fields and nine; whatever follows the fourth is not read.
struct Fields {
    std::string_view time;
    std::string_view mode;
    std::string_view colour;
};

bool read_fields(std::string_view attribute, Fields& fields) {
    std::array<std::string_view, 4> first;
    std::size_t from = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t comma = attribute.find(',', from);
        if (comma == std::string_view::npos && i < 3) return false;
        first[i] = attribute.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
        from = comma + 1;
    }
    fields = Fields{first[0], first[1], first[3]};
    return true;
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The reference starting at text[0] ('&'): its length and the characters it stands for; 0 when it is not one.
std::size_t read_reference(std::string_view text, std::string& out) {
    const std::size_t semicolon = text.substr(0, 12).find(';');
    if (semicolon == std::string_view::npos || semicolon < 2) return 0;
    const std::string_view name = text.substr(1, semicolon - 1);
    static constexpr std::pair<std::string_view, char> named[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, character] : named) {
        if (name == entity) {
            out += character;
            return semicolon + 1;
        }
    }
    if (name[0] != '#' || name.size() < 2) return 0;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    std::uint32_t code = 0;
    for (char c : digits) {
        int value;
        if (c >= '0' && c <= '9') {
            value = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            value = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            value = c - 'A' + 10;
        } else {
            return 0;
        }
        code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + static_cast<std::uint32_t>(value), 0x110000);
    }
    // Code points XML does not allow as characters stand for themselves no longer: they become the usual
    // replacement character.
    if (code == 0 || code >= 0x110000 || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    append_utf8(out, code);
    return semicolon + 1;
}

// Comment texts are XML character data: "&amp;" is what the viewer typed as "&".
std::string decode_references(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        const std::size_t used = read_reference(text.substr(amp), out);
        if (used == 0) {
            out += '&';
            i = amp + 1;
        } else {
            i = amp + used;
        }
    }
    return out;
}

// The leading decimal number of a setting's text (blanks before it allowed), 0 without one.
std::int64_t leading_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), INT_MAX);
    }
    return value;
}

// What the filters need of a comment's text, found in one pass over its bytes, since every comment asks.
struct TextMeasure {
    bool plain = true;      // valid UTF-8 without character references: usable where it stands
    std::size_t bytes = 0;  // code-page-936 length
    bool same = true;       // one character repeated (CR LF counting as one), or empty
};

// bytes and same hold for valid UTF-8, which a text that is not plain is made into before it is measured again.
TextMeasure measure_text(std::string_view text) {
    TextMeasure measure;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t first = 0;  // length of the first character
    for (std::size_t i = 0; i < size;) {
        const unsigned char c = p[i];
        std::size_t n = 1;
        if (c < 0x80) {
            if (c == '&') measure.plain = false;
            if (c == '\r' && i + 1 < size && p[i + 1] == '\n') n = 2;
            measure.bytes += n;
        } else {
            std::size_t at = i;
            const char32_t code = decode_utf8(text, at);
            n = at - i;
            if (n == 1) {
                measure.plain = false;
                ++measure.bytes;
            } else {
                measure.bytes += gbk_char_length(code);
            }
        }
        if (i == 0) {
            first = n;
        } else if (measure.same && (n != first || std::memcmp(p + i, p, n) != 0)) {
            measure.same = false;
        }
        i += n;
    }
    return measure;
}

// Scrolling comments whose whole text is one of the block list's items. Most texts are longer than any item,
// so their length alone clears them.
class BlockList {
public:
    explicit BlockList(std::string_view list) : items_(split_text(list, ",")), set_(items_.begin(), items_.end()) {
        for (const std::string& item : items_) {
            if (item.size() >= lengths_.size()) lengths_.resize(item.size() + 1);
            lengths_[item.size()] = true;
        }
    }

    bool holds(std::string_view text) const {
        return text.size() < lengths_.size() && lengths_[text.size()] && set_.count(text) != 0;
    }

private:
    std::vector<std::string> items_;
    std::unordered_set<std::string_view> set_;
    std::vector<bool> lengths_;
};

// A kept comment. Its text is where the document holds it; only a text that had to be repaired or decoded is
// kept apart.
struct Comment {
    std::uint32_t text_offset = 0;
    std::uint32_t text_size = 0;
    std::uint32_t colour = 0;
    std::uint32_t second = 0;  // whole seconds of the start, within the day (all a subtitle time shows)
    std::uint16_t bytes = 0;   // code-page-936 length of the text, at most 65535
    std::array<char, 2> hundredths{'0', '0'};
    char mode = '1';
    bool decoded = false;  // the text is in the decoded texts, not in the document
};

// Field 1: the time as the sort key (as precise as the service's players keep it), its seconds and its hundredths
// (the first two decimals). A negative time counts as 0; false when the field is not a number.
bool read_time(std::string_view field, float& key, Comment& comment) {
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (end != field.data() + field.size() || (error != std::errc() && error != std::errc::result_out_of_range)) {
        return false;
    }
    key = 0;
    if (error != std::errc() || !(value > 0)) return true;
    value = std::min(value, 1e12);  // beyond any video's length; keeps the arithmetic finite
    key = static_cast<float>(value);
    comment.second = static_cast<std::uint32_t>(static_cast<std::int64_t>(value) % 86400);
    const std::size_t dot = field.find('.');
    if (dot == std::string_view::npos) return true;
    for (std::size_t i = 0; i < 2 && dot + 1 + i < field.size(); ++i) {
        const char c = field[dot + 1 + i];
        if (c < '0' || c > '9') break;
        comment.hundredths[i] = c;
    }
    return true;
}

// Field 4: a decimal number; one beyond 64 bits counts as 0.
bool read_colour(std::string_view field, std::uint32_t& colour) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (end != field.data() + field.size() || (error != std::errc() && error != std::errc::result_out_of_range)) {
        return false;
    }
    colour = error == std::errc() ? static_cast<std::uint32_t>(value) : 0;
    return true;
}

// ---- Writing the subtitle ----

// The subtitle's bytes gathered into pieces of about 64 KiB, each handed to the writer when full.
class PieceBuffer {
public:
    explicit PieceBuffer(const PieceWriter& write) : write_(write), buffer_(std::size_t{64} * 1024, '\0') {}

    // A place for up to n bytes; commit says where they ended.
    char* room(std::size_t n) {
        if (used_ + n > buffer_.size()) {
            flush();
            if (n > buffer_.size()) buffer_.resize(n);
        }
        return buffer_.data() + used_;
    }
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }

    void append(std::string_view text) {
        char* at = room(text.size());
        std::memcpy(at, text.data(), text.size());
        commit(at + text.size());
    }

    bool failed() const { return !ok_; }

    bool finish() {
        flush();
        return ok_;
    }

private:
    void flush() {
        if (used_ > 0 && ok_) ok_ = write_(std::string_view(buffer_.data(), used_));
        used_ = 0;
    }

    const PieceWriter& write_;
    std::string buffer_;
    std::size_t used_ = 0;
    bool ok_ = true;
};

char* put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* put_number(char* out, std::int64_t value) { return std::to_chars(out, out + 24, value).ptr; }

// Subtitle times: hours, minutes and seconds within the day, two digits each of which the first hour digit falls
// away, then the hundredths: "H:MM:SS.cc".
char* put_time(char* out, std::uint32_t second, const std::array<char, 2>& hundredths) {
    const std::uint32_t hour = second / 3600 % 10, minute = second / 60 % 60, rest = second % 60;
    *out++ = static_cast<char>('0' + hour);
    *out++ = ':';
    *out++ = static_cast<char>('0' + minute / 10);
    *out++ = static_cast<char>('0' + minute % 10);
    *out++ = ':';
    *out++ = static_cast<char>('0' + rest / 10);
    *out++ = static_cast<char>('0' + rest % 10);
    *out++ = '.';
    *out++ = hundredths[0];
    *out++ = hundredths[1];
    return out;
}

char* put_colour(char* out, std::uint32_t colour) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (int byte = 0; byte < 3; ++byte) {  // least significant first: blue, green, red
        const unsigned value = (colour >> (8 * byte)) & 0xFF;
        *out++ = digits[value >> 4];
        *out++ = digits[value & 0xF];
    }
    return out;
}

// Bytes the shown text treats apart: '.', '?', braces and control characters.
constexpr auto kSpecialShownByte = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = true;
    for (const char c : {'.', '?', '{', '}', '\x7F'}) table[static_cast<unsigned char>(c)] = true;
    return table;
}();

// The text as shown: without "." and "?". A subtitle line must stay one line of plain text, so line breaks and
// other control characters become blanks and braces (which would open an override block) become their full-width
// forms. Writes at most three bytes for each of the text's.
char* put_shown_text(char* out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!kSpecialShownByte[static_cast<unsigned char>(c)]) {
            *out++ = c;
        } else if (c == '{') {
            out = put(out, "｛");
        } else if (c == '}') {
            out = put(out, "｝");
        } else if (c != '.' && c != '?') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            *out++ = ' ';
        }
    }
    return out;
}

std::string header(std::string_view cid, std::string_view bvid, const DanmakuSettings& settings) {
    const std::string fix_style = replace_pairs(settings.style, {{"Style: R2L,", "Style: Fix,"},
                                                                 {"大小参数", settings.fixed_size}});
    const std::string r2l_style = replace_pairs(settings.style, {{"大小参数", settings.scroll_size}});
    std::string text;
    text += "[Script Info]\r\n";
    text += "Title: " + settings.video_page_base + "," + settings.comment_base + "\r\n";
    text += "Original Script: [bid_";
    text += bvid;
    text += "],[cid_";
    text += cid;
    text += "]$\r\n";
    text +=
        "ScriptType: v4.00+\r\n"
        "Collisions: Normal\r\n"
        "PlayResX: 560\r\n"
        "PlayResY: 420\r\n"
        "Timer: 10.0000\r\n"
        "\r\n"
        "[V4+ Styles]\r\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
        "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
        "MarginL, MarginR, MarginV, Encoding\r\n";
    text += fix_style + "\r\n";
    text += r2l_style + "\r\n";
    text +=
        "\r\n"
        "[Events]\r\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";
    return text;
}

// How many scrolling lanes are used before the lanes start again from the top: fewer for a sparse document.
std::int64_t lane_limit(std::int64_t density, std::int64_t lane_height) {
    const double lanes = (560.0 - 2.0 * static_cast<double>(lane_height)) / static_cast<double>(lane_height);
    double limit;
    if (density <= 0) {
        limit = lanes / 4;
    } else if (density <= 2) {
        limit = lanes / 2;
    } else if (density == 3) {
        limit = lanes / 4 * 3;
    } else {
        limit = lanes;
    }
    return static_cast<std::int64_t>(std::trunc(limit));
}

}  // namespace

std::string inflate_raw(std::string_view bytes, std::size_t limit) {
    if (bytes.empty()) return {};
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) return {};
    struct StreamEnd {
        z_stream* stream;
        ~StreamEnd() { inflateEnd(stream); }
    } stream_end{&stream};

    std::string out;
    out.reserve(std::min(bytes.size() * 3, limit));
    std::vector<unsigned char> window(64 * 1024);
    std::size_t fed = 0;
    for (;;) {
        if (stream.avail_in == 0 && fed < bytes.size()) {
            const std::size_t chunk = std::min<std::size_t>(bytes.size() - fed, UINT_MAX);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + fed));
            stream.avail_in = static_cast<uInt>(chunk);
            fed += chunk;
        }
        stream.next_out = window.data();
        stream.avail_out = static_cast<uInt>(window.size());
        const int result = inflate(&stream, Z_SYNC_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return {};
        const std::size_t produced = window.size() - stream.avail_out;
        if (produced > limit - out.size()) return {};
        out.append(reinterpret_cast<const char*>(window.data()), produced);
        // Z_BUF_ERROR: no progress is possible, the input ended before the stream did; keep what it held.
        if (result != Z_OK) return out;
    }
}

bool write_danmaku_ass(std::string_view document, std::string_view cid, std::string_view bvid,
                       const DanmakuSettings& settings, const PieceWriter& write) {
    const std::int64_t lane_height = leading_number(settings.scroll_size) + 1;
    const std::int64_t row_height = leading_number(settings.fixed_size) + 1;
    const BlockList blocked(settings.block_list);

    // The document is read as text up to its first zero byte. Only the comment texts are converted: a repaired
    // byte never is, nor turns into, one of the ASCII characters that delimit entries and fields, so scanning
    // the bytes finds the same entries as scanning the converted whole, without a copy of the document. Texts
    // are placed by 32-bit offsets, which the inflater's limit keeps far from running out.
    document = document.substr(0, std::min<std::size_t>(document.find('\0'), UINT32_MAX / 4));
    EntryScanner scanner(document);
    // Room for as many entries as the document could hold; pages reserved and never written cost no memory, and
    // the lists never move.
    const std::size_t most = document.size() / 22;  // the shortest entry: <d p="0,1,2,3">ab</d>
    std::vector<Comment> comments;
    comments.reserve(most);
    // Sort keys: the time's bits (a non-negative float orders as its bits do) above the comment's index, so
    // equal times keep the document's order.
    std::vector<std::uint64_t> order;
    order.reserve(most);
    std::string decoded;  // texts that had to be repaired or decoded
    std::string scratch;
    std::int64_t entries = 0;
    Entry entry;
    Fields fields;
    while (scanner.next(entry)) {
        Comment comment;
        float time = 0;
        if (!read_fields(entry.fields, fields) || !all_digits(fields.mode) || !read_time(fields.time, time, comment) ||
            !read_colour(fields.colour, comment.colour)) {
            continue;
        }
        ++entries;
        // Advanced and code comments have no place among the lanes and rows.
        if (fields.mode != "1" && fields.mode != "4" && fields.mode != "5") continue;
        std::string_view text = entry.text;
        TextMeasure measure = measure_text(text);
        if (!measure.plain) {
            scratch = utf8_to_text(text);
            if (scratch.find('&') != std::string::npos) scratch = decode_references(scratch);
            text = scratch;
            measure = measure_text(text);
        }
        if (measure.same) continue;
        comment.mode = fields.mode[0];
        const std::size_t bytes = measure.bytes;
        if (comment.mode == '1' && (bytes > 30 || blocked.holds(text))) continue;
        comment.bytes = static_cast<std::uint16_t>(std::min<std::size_t>(bytes, UINT16_MAX));
        comment.text_size = static_cast<std::uint32_t>(text.size());
        if (text.data() == scratch.data()) {
            comment.decoded = true;
            comment.text_offset = static_cast<std::uint32_t>(decoded.size());
            decoded += text;
        } else {
            comment.text_offset = static_cast<std::uint32_t>(text.data() - document.data());
        }
        order.push_back(std::uint64_t{std::bit_cast<std::uint32_t>(time)} << 32 | comments.size());
        comments.push_back(comment);
    }
    std::sort(order.begin(), order.end());

    PieceBuffer out(write);
    out.append(header(cid, bvid, settings));
    if (order.empty()) return out.finish();

    const auto last_second =
        static_cast<std::int64_t>(std::bit_cast<float>(static_cast<std::uint32_t>(order.back() >> 32)));
    const std::int64_t density = last_second > 0 ? entries / last_second : 0;
    const std::int64_t limit = lane_limit(density, lane_height);
    const auto text_of = [&](const Comment& comment) {
        return std::string_view(comment.decoded ? decoded : document).substr(comment.text_offset, comment.text_size);
    };

    std::int64_t lane = 0;
    std::int64_t top = 5;
    std::int64_t bottom = 3;
    for (std::size_t i = 0; i < order.size() && !out.failed(); ++i) {
        // In time order the comments come from all over the document: fetch them, then their texts, ahead.
        const auto comment_at = [&](std::size_t k) -> const Comment& {
            return comments[static_cast<std::uint32_t>(order[k])];
        };
        if (i + 16 < order.size()) __builtin_prefetch(&comment_at(i + 16));
        if (i + 8 < order.size()) __builtin_prefetch(text_of(comment_at(i + 8)).data());
        const Comment& comment = comment_at(i);
        const std::string_view text = text_of(comment);
        ++lane;
        std::int64_t duration = 4;
        if (comment.mode == '1') {
            const std::int64_t bytes = comment.bytes;
            duration = bytes <= 20 ? 16 : bytes * 4 / 5;
        }
        char* o = out.room(128 + 3 * text.size());
        o = put(o, "\r\nDialogue: 0,");
        o = put_time(o, comment.second, comment.hundredths);
        *o++ = ',';
        o = put_time(o, static_cast<std::uint32_t>((comment.second + duration) % 86400), comment.hundredths);
        if (comment.mode == '1') {
            const std::int64_t width = std::int64_t{comment.bytes} * 10;
            // Lanes in the order 2, 1, 4, 3 ...: y is the bottom edge of the line.
            const std::int64_t y = lane % 2 == 1 ? lane_height * (lane + 1) : lane_height * (lane - 1);
            o = put(o, ",R2L,,20,20,2,,{\\move(");
            o = put_number(o, 560 + width);
            *o++ = ',';
            o = put_number(o, y);
            o = put(o, ",-");
            o = put_number(o, width);
            *o++ = ',';
            o = put_number(o, y);
            o = put(o, ")}");
        } else {
            std::int64_t y;
            if (comment.mode == '5') {
                y = row_height * (top % 5 + 1);
                ++top;
            } else {
                y = 450 - row_height * (bottom % 3 + 2);
                ++bottom;
            }
            o = put(o, ",Fix,,20,20,2,,{\\pos(280,");
            o = put_number(o, y);
            o = put(o, ")\\c&H");
            o = put_colour(o, comment.colour);
            *o++ = '}';
        }
        out.commit(put_shown_text(o, text));
        if (lane == limit) lane = 0;
    }
    return out.finish();
}

long long count_danmaku(std::string_view document) {
    const auto trim = [&document] {
        while (!document.empty() && std::isspace(static_cast<unsigned char>(document.front()))) document.remove_prefix(1);
        while (!document.empty() && std::isspace(static_cast<unsigned char>(document.back()))) document.remove_suffix(1);
    };
    trim();
    if (document.starts_with("<?xml")) {
        const std::size_t end = document.find("?>");
        if (end == std::string_view::npos) return -1;
        document.remove_prefix(end + 2);
        trim();
    }
    // The whole document is one <i> element: an empty answer, an error page or a cut one is not.
    if (!document.starts_with("<i>") || !document.ends_with("</i>")) return -1;
    EntryScanner scanner(document);
    Entry entry;
    long long count = 0;
    while (scanner.next(entry)) ++count;
    return count;
}

bool save_danmaku_ass(const std::string& path, std::string_view document, std::string_view cid,
                      std::string_view bvid, const DanmakuSettings& settings) {
    return write_file_in_pieces(
        path, [&](const PieceWriter& write) { return write_danmaku_ass(document, cid, bvid, settings, write); });
}

}  // namespace velmora
