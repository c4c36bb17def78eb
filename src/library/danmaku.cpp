#include "library/danmaku.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/text.h"

namespace velmora {
namespace {

// ---- Reading the document ----

struct Entry {
    std::string_view time;
    std::string_view mode;
    std::string_view colour;
    std::string_view text;
};

bool is_letter(char c, char lower) { return c == lower || c == lower - ('a' - 'A'); }

// Finds the entries <d p="f1,...,f9">text</d> the way the service's documents have always been read: letters of
// the tags in any case, nine comma-separated non-empty fields (the last one running to the first '">'), and nothing
// of an entry on a second line. Each field is the shortest that lets the rest of the entry follow, so a surplus
// comma goes into the ninth field. An empty text ends at its own "</d>" instead of swallowing the next entry.
// Every search moves forward only, and a line on which an entry cannot be completed is left at once (no later
// start on that line could complete either), so a scan is linear in the document.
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
    std::size_t find_start(std::size_t from) const {
        while (from < text_.size()) {
            const std::size_t lt = text_.find('<', from);
            if (lt == std::string_view::npos || lt + 6 > text_.size()) return std::string_view::npos;
            if (is_letter(text_[lt + 1], 'd') && text_[lt + 2] == ' ' && is_letter(text_[lt + 3], 'p') &&
                text_[lt + 4] == '=' && text_[lt + 5] == '"') {
                return lt;
            }
            from = lt + 1;
        }
        return std::string_view::npos;
    }

    std::size_t find_end_tag(std::string_view line, std::size_t from) const {
        while (from < line.size()) {
            const std::size_t lt = line.find('<', from);
            if (lt == std::string_view::npos || lt + 4 > line.size()) return std::string_view::npos;
            if (line[lt + 1] == '/' && is_letter(line[lt + 2], 'd') && line[lt + 3] == '>') return lt;
            from = lt + 1;
        }
        return std::string_view::npos;
    }

    bool match_at(std::size_t start, Entry& entry) {
        const std::string_view line = text_.substr(0, line_end_);
        std::array<std::string_view, 9> fields;
        std::size_t p = start + 6;
        for (std::size_t i = 0; i < 8; ++i) {
            // Fields are short: a plain loop beats a library search per field.
            std::size_t comma = p + 1;
            while (comma < line.size() && line[comma] != ',') ++comma;
            if (comma >= line.size()) return false;
            fields[i] = line.substr(p, comma - p);
            p = comma + 1;
        }
        const std::size_t close = line.find("\">", p + 1);
        if (close == std::string_view::npos) return false;
        fields[8] = line.substr(p, close - p);
        p = close + 2;
        const std::size_t end = find_end_tag(line, p);
        if (end == std::string_view::npos) return false;
        entry = Entry{fields[0], fields[1], fields[3], line.substr(p, end - p)};
        pos_ = end + 4;
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_end_ = std::string_view::npos;
};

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

// Length of the character at text[i]: one UTF-8 sequence, or CR LF together, as split_characters counts them.
std::size_t character_length(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t n = 1;
    if (lead == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        n = 2;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        n = 4;
    } else if (lead >= 0xE0) {
        n = lead <= 0xEF ? 3 : 1;
    } else if (lead >= 0xC0) {
        n = 2;
    }
    return std::min(n, text.size() - i);
}

// Empty and one-character texts count as all the same.
bool all_characters_same(std::string_view text) {
    if (text.empty()) return true;
    const std::size_t first_length = character_length(text, 0);
    const std::string_view first = text.substr(0, first_length);
    for (std::size_t i = first_length; i < text.size();) {
        const std::size_t n = character_length(text, i);
        if (text.substr(i, n) != first) return false;
        i += n;
    }
    return true;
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

// A kept comment. Its decoded text lies in one buffer shared by all comments of the document, which keeps a
// large document to a few allocations.
struct Comment {
    std::int64_t second = 0;   // whole seconds of the start
    float time = 0;            // the sort key, as precise as the service's players keep it
    std::uint32_t colour = 0;
    std::uint32_t bytes = 0;   // code-page-936 length of the text
    std::uint32_t text_size = 0;
    std::size_t text_offset = 0;
    std::array<char, 2> hundredths{'0', '0'};
    char mode = '1';
};

// Field 1: the time as the sort key, its whole seconds and its hundredths (the first two decimals). A negative or
// unreadable time counts as 0.
void read_time(std::string_view field, Comment& comment) {
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    (void)end;
    if (error != std::errc() || !(value > 0)) {
        comment.time = 0;
        return;
    }
    value = std::min(value, 1e12);  // beyond any video's length; keeps the arithmetic finite
    comment.time = static_cast<float>(value);
    comment.second = static_cast<std::int64_t>(value);
    const std::size_t dot = field.find('.');
    if (dot == std::string_view::npos) return;
    for (std::size_t i = 0; i < 2 && dot + 1 + i < field.size(); ++i) {
        const char c = field[dot + 1 + i];
        if (c < '0' || c > '9') break;
        comment.hundredths[i] = c;
    }
}

std::uint32_t read_colour(std::string_view field) {
    std::int64_t value = 0;
    std::from_chars(field.data(), field.data() + field.size(), value);
    return static_cast<std::uint32_t>(value);
}

// Subtitle times: whole seconds as hours (within the day), minutes and seconds, two digits each, of which the
// first hour digit falls away; then the hundredths. Neighbouring comments share seconds, so the last one is kept.
class TimeWriter {
public:
    std::string_view write(std::int64_t second, const std::array<char, 2>& hundredths) {
        if (second != second_) {
            second_ = second;
            std::string filled = format_duration(second, std::string("h小时m分s秒"), true);
            std::string clock = "00:";
            for (std::size_t i = 0; i < filled.size();) {
                if (filled.compare(i, 6, "小时") == 0) {
                    clock += ':';
                    i += 6;
                } else if (filled.compare(i, 3, "分") == 0) {
                    clock += ':';
                    i += 3;
                } else if (filled.compare(i, 3, "秒") == 0) {
                    clock += '.';
                    i += 3;
                } else {
                    clock += filled[i++];
                }
            }
            clock_ = clock;
        }
        result_ = clock_;
        result_ += hundredths[0];
        result_ += hundredths[1];
        if (result_.size() > 10) result_.erase(0, result_.size() - 10);
        return result_;
    }

private:
    std::int64_t second_ = -1;
    std::string clock_;
    std::string result_;
};

void append_number(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append_colour(std::string& out, std::uint32_t colour) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (int byte = 0; byte < 3; ++byte) {  // least significant first: blue, green, red
        const unsigned value = (colour >> (8 * byte)) & 0xFF;
        out += digits[value >> 4];
        out += digits[value & 0xF];
    }
}

// The text as shown: without "." and "?". A subtitle line must stay one line of plain text, so line breaks and
// other control characters become blanks and braces (which would open an override block) become their full-width
// forms.
void append_shown_text(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' || c == '?') continue;
        if (c == '{') {
            out += "｛";
        } else if (c == '}') {
            out += "｝";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += ' ';
        } else {
            out += c;
        }
    }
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

std::string danmaku_to_ass(std::string_view document, std::string_view cid, std::string_view bvid,
                           const DanmakuSettings& settings) {
    const std::int64_t lane_height = leading_number(settings.scroll_size) + 1;
    const std::int64_t row_height = leading_number(settings.fixed_size) + 1;
    const std::vector<std::string> blocked_items = split_text(settings.block_list, ",");
    const std::unordered_set<std::string_view> blocked(blocked_items.begin(), blocked_items.end());

    // The document is read as text up to its first zero byte. Only the comment texts are converted: a repaired
    // byte never is, nor turns into, one of the ASCII characters that delimit entries and fields, so scanning
    // the bytes finds the same entries as scanning the converted whole, without a copy of the document.
    EntryScanner scanner(document.substr(0, document.find('\0')));
    std::vector<Comment> comments;
    comments.reserve(document.size() / 96);  // about the size of an entry of the service's documents
    std::string texts;
    std::int64_t entries = 0;
    Entry entry;
    while (scanner.next(entry)) {
        ++entries;
        // Advanced and code comments have no place among the lanes and rows.
        if (entry.mode != "1" && entry.mode != "4" && entry.mode != "5") continue;
        std::string text = utf8_to_text(entry.text);
        if (text.find('&') != std::string::npos) text = decode_references(text);
        if (all_characters_same(text)) continue;
        Comment comment;
        comment.mode = entry.mode[0];
        comment.bytes = static_cast<std::uint32_t>(std::min<std::size_t>(gbk_length(text), UINT32_MAX));
        if (comment.mode == '1' && (comment.bytes > 30 || blocked.count(text) != 0)) continue;
        read_time(entry.time, comment);
        comment.colour = read_colour(entry.colour);
        comment.text_offset = texts.size();
        comment.text_size = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), UINT32_MAX));
        texts.append(text, 0, comment.text_size);
        comments.push_back(comment);
    }

    // By time; equal times keep the document's order.
    std::vector<std::pair<float, std::uint32_t>> order(comments.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = {comments[i].time, i};
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::string out = header(cid, bvid, settings);
    if (order.empty()) return out;
    out.reserve(out.size() + comments.size() * 96);

    const auto last_second = static_cast<std::int64_t>(order.back().first);
    const std::int64_t density = last_second > 0 ? entries / last_second : 0;
    const std::int64_t limit = lane_limit(density, lane_height);

    std::int64_t lane = 0;
    std::int64_t top = 5;
    std::int64_t bottom = 3;
    TimeWriter start_writer;
    TimeWriter end_writer;
    for (const auto& [time, index] : order) {
        const Comment& comment = comments[index];
        ++lane;
        std::int64_t duration = 4;
        if (comment.mode == '1') {
            const auto bytes = static_cast<std::int64_t>(comment.bytes);
            duration = bytes <= 20 ? 16 : bytes * 4 / 5;
        }
        out += "\r\nDialogue: 0,";
        out += start_writer.write(comment.second, comment.hundredths);
        out += ',';
        out += end_writer.write(comment.second + duration, comment.hundredths);
        if (comment.mode == '1') {
            const auto width = static_cast<std::int64_t>(comment.bytes) * 10;
            // Lanes in the order 2, 1, 4, 3 ...: y is the bottom edge of the line.
            const std::int64_t y = lane % 2 == 1 ? lane_height * (lane + 1) : lane_height * (lane - 1);
            out += ",R2L,,20,20,2,,{\\move(";
            append_number(out, 560 + width);
            out += ',';
            append_number(out, y);
            out += ",-";
            append_number(out, width);
            out += ',';
            append_number(out, y);
            out += ")}";
        } else {
            std::int64_t y;
            if (comment.mode == '5') {
                y = row_height * (top % 5 + 1);
                ++top;
            } else {
                y = 450 - row_height * (bottom % 3 + 2);
                ++bottom;
            }
            out += ",Fix,,20,20,2,,{\\pos(280,";
            append_number(out, y);
            out += ")\\c&H";
            append_colour(out, comment.colour);
            out += '}';
        }
        append_shown_text(out, std::string_view(texts).substr(comment.text_offset, comment.text_size));
        if (lane == limit) lane = 0;
    }
    return out;
}

}  // namespace velmora
