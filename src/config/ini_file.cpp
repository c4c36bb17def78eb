/*
 * Loads, edits and saves an INI document as a list of Line records, each keeping the original text
 * with the section and key it belongs to. load checks the file before parse builds the lines.
 * value, number and keys read them; set_value either rewrites one line in place or inserts lines.
 * text rejoins the lines with the byte order mark and line ending remembered by parse, and save
 * writes that text through a temporary file renamed over the target.
 */
#include "config/ini_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "foundation/text.h"

namespace velmora {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Only spaces and tabs count as blanks; other whitespace stays part of a name or value.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Case is folded for ASCII letters only; every other byte, including UTF-8, must match exactly.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The explicit length 3 keeps the zero byte in the set, so a NUL is refused like a line break.
bool has_line_break(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string encode_value(std::string_view value) {
    // "  a" is written "\"  a\"", and "\"x\"" is written "\"\"x\"\"". decode_value strips one pair
    // from each, giving back "  a" and "\"x\"".
    const bool padded = !value.empty() && (is_blank(value.front()) || is_blank(value.back()));
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    if (padded || quoted) return "\"" + std::string(value) + "\"";
    return std::string(value);
}

std::string decode_value(std::string_view raw) {
    std::string_view value = trim(raw);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

}  // namespace

bool IniFile::load(const std::string& path, std::string* problem) {
    auto fail = [problem](std::string what) {
        if (problem != nullptr) *problem = std::move(what);
        return false;
    };
    std::error_code error;
    // A missing file still resets the document to empty. Only an error from the existence check
    // itself makes the load fail.
    if (!std::filesystem::exists(path, error)) {
        parse({});
        return !error || fail(error.message());
    }
    // A folder opens like a file here and reads as empty; it is no settings file.
    if (!std::filesystem::is_regular_file(path, error)) return fail("不是文件");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("无法打开");
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return fail("读取出错");
    const std::string text = content.str();
    // Half a text would be taken for the whole: its missing keys for defaults, and the next save would drop them.
    if (text.find('\0') != std::string::npos) return fail("含有零字节");
    // The walk advances by utf8_char_length. A byte at or above 0x80 for which it reports length 1
    // fails the load.
    for (std::size_t at = 0; at < text.size(); at += utf8_char_length(text, at)) {
        if (static_cast<unsigned char>(text[at]) >= 0x80 && utf8_char_length(text, at) == 1)
            return fail("不是UTF-8文本");
    }
    parse(text);
    return true;
}

bool IniFile::save(const std::string& path) const {
    std::error_code error;
    const std::filesystem::path target(path);
    // A folder that cannot be created makes mkstemp fail below, so the save returns false there.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);

    // A name of its own for every save, so two programs saving at once never write into one temporary file.
    // The file holds credentials: only its owner may read it.
    std::string temporary = path + ".XXXXXX";
    // mkstemp fills in the X's of temporary, and that same name is later renamed or removed.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    const std::string content = text();
    bool ok = ::fchmod(fd, 0600) == 0;
    // write may write less than asked, so the loop continues from where it stopped. EINTR retries,
    // and a result of 0 or an error ends the loop as a failure.
    for (std::size_t written = 0; ok && written < content.size();) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) written += static_cast<std::size_t>(n);
    }
    // fsync runs before rename so that the renamed file's content is on disk. close runs even
    // after an earlier failure, because ok is tested after each call.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // The rename happens only when every earlier step succeeded. On any failure the temporary file
    // is deleted and the old file stays.
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

void IniFile::parse(std::string_view text) {
    lines_.clear();
    // The byte order mark and the line ending are remembered so that text() writes them back. The
    // ending is decided by the first line alone.
    bom_ = text.substr(0, kBom.size()) == kBom;
    if (bom_) text.remove_prefix(kBom.size());
    crlf_ = false;
    if (const auto lf = text.find('\n'); lf != std::string_view::npos) crlf_ = lf > 0 && text[lf - 1] == '\r';

    std::string section;
    while (!text.empty()) {
        const auto lf = text.find('\n');
        std::string_view raw = text.substr(0, lf);
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        // A trailing CR is removed from every line, whichever ending the file used.
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

        Line line{std::string(raw), section, false, {}};
        const std::string_view body = trim(raw);
        // A "[" line with no "]" stays a plain line: it has no key and does not change the
        // section.
        if (!body.empty() && body.front() == '[') {
            const auto close = body.find(']');
            if (close != std::string_view::npos) {
                // "[ Main ] x" opens the section "Main"; text after "]" is ignored.
                section = std::string(trim(body.substr(1, close - 1)));
                line.section = section;
                line.header = true;
            }
        } else if (!body.empty() && body.front() != ';' && body.front() != '#') {
            if (const auto equals = body.find('='); equals != std::string_view::npos) {
                line.key = std::string(trim(body.substr(0, equals)));
            }
        }
        lines_.push_back(std::move(line));
    }
}

// Every line gets the line ending, the last one included, so a file without a final newline gains
// one on save.
std::string IniFile::text() const {
    std::string out = bom_ ? std::string(kBom) : std::string();
    const char* end = crlf_ ? "\r\n" : "\n";
    for (const Line& line : lines_) {
        out += line.text;
        out += end;
    }
    return out;
}

// With low 0 and high 5, a value of "7", "5x" or " 3" yields otherwise.
int IniFile::number(std::string_view section, std::string_view key, int low, int high, int otherwise) const {
    const std::optional<std::string> text = value(section, key);
    if (!text) return otherwise;
    int read = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), read);
    return error == std::errc() && end == text->data() + text->size() && read >= low && read <= high ? read : otherwise;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    for (const Line& line : lines_) {
        if (line.header || line.key.empty() || !same_name(line.section, section) ||
            !same_name(line.key, key)) {
            continue;
        }
        const std::string_view body = trim(line.text);
        // Only lines that contained "=" have a key, so find cannot fail here. The value is
        // everything after the first "=".
        return decode_value(body.substr(body.find('=') + 1));
    }
    return std::nullopt;
}

bool IniFile::set_value(std::string_view section, std::string_view key, std::string_view value) {
    if (section.empty() || has_line_break(section) || section.find(']') != std::string_view::npos ||
        trim(section) != section) {
        return false;
    }
    if (key.empty() || has_line_break(key) || key.find('=') != std::string_view::npos || trim(key) != key ||
        key.front() == '[' || key.front() == ';' || key.front() == '#') {
        return false;
    }
    if (has_line_break(value)) return false;

    const std::string text = std::string(key) + "=" + encode_value(value);
    std::optional<std::size_t> header;
    // last_entry starts at the header, so a new key in an empty section goes right below the
    // header.
    std::optional<std::size_t> last_entry;  // last line of the section's first block that is not blank
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (!same_name(line.section, section)) {
            // Lines after the first header that belong to another section close the block, even if
            // the section appears again later.
            if (header) break;  // the first block of the section has ended
            continue;
        }
        if (line.header) {
            if (header) break;  // a repeated header: the first block is where keys are read from
            header = i;
            last_entry = i;
            continue;
        }
        if (!header) continue;  // lines before any header belong to no section that can be named
        if (!line.key.empty() && same_name(line.key, key)) {
            lines_[i].text = text;
            return true;
        }
        // Blank lines are not counted, so a new key goes before the gap that separates this
        // section from the next.
        if (!trim(line.text).empty()) last_entry = i;
    }

    Line entry{text, std::string(section), false, std::string(key)};
    if (header) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*last_entry) + 1, std::move(entry));
        return true;
    }
    // A blank line is added when the file does not already end with one. It takes the last line's
    // section so that it stays in that section's block.
    if (!lines_.empty() && !trim(lines_.back().text).empty())
        lines_.push_back(Line{"", lines_.back().section, false, {}});
    lines_.push_back(Line{"[" + std::string(section) + "]", std::string(section), true, {}});
    lines_.push_back(std::move(entry));
    return true;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    for (const Line& line : lines_) {
        if (line.header || line.key.empty() || !same_name(line.section, section)) continue;
        bool seen = false;
        // Duplicates are compared without regard to case; the spelling of the first occurrence is
        // kept.
        for (const std::string& key : out) seen = seen || same_name(key, line.key);
        if (!seen) out.push_back(line.key);
    }
    return out;
}

}  // namespace velmora
