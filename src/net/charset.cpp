/*
 * Turns bytes in a declared character set into program text. A name that passes plain_name and
 * spells utf-8 or utf8 goes straight to utf8_to_text. Any other name is mapped by decoder_name and
 * given to an iconv converter owned by Iconv. The converted output then passes through
 * utf8_to_text once more.
 */
#include "net/charset.h"

#include <iconv.h>

#include <cerrno>

#include "foundation/text.h"
#include "net/http_text.h"

namespace velmora {

namespace {

// Owns one iconv descriptor that converts into UTF-8. iconv_open's failure value (-1 cast to
// iconv_t) marks it invalid, and an invalid one is never closed; copying is deleted so the
// descriptor is closed only once.
class Iconv {
public:
    explicit Iconv(const std::string& from) : cd_(iconv_open("UTF-8", from.c_str())) {}
    ~Iconv() {
        if (valid()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Only letters, digits and - _ . : up to 40 characters reach iconv_open, so an empty name or one
// such as "utf 8" yields nullopt.
bool plain_name(std::string_view name) {
    if (name.empty() || name.size() > 40) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.' || c == ':';
        if (!ok) return false;
    }
    return true;
}

std::string decoder_name(std::string_view charset) {
    // Names are compared whole, ignoring case: "GBK" becomes GB18030, while "gbk2" goes to iconv
    // as written.
    static constexpr std::string_view kChinese[] = {"gb2312", "gbk", "x-gbk", "gb_2312-80", "cp936", "euc-cn"};
    for (std::string_view name : kChinese) {
        if (name.size() == charset.size() && starts_with_ignore_case(charset, name)) return "GB18030";
    }
    return std::string(charset);
}

}  // namespace

std::optional<std::string> decode_charset(std::string_view bytes, std::string_view charset) {
    if (!plain_name(charset)) return std::nullopt;
    if (starts_with_ignore_case(charset, "utf-8") && charset.size() == 5) return utf8_to_text(bytes);
    if (starts_with_ignore_case(charset, "utf8") && charset.size() == 4) return utf8_to_text(bytes);
    Iconv converter(decoder_name(charset));
    if (!converter.valid()) return std::nullopt;

    std::string out;
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    while (in_left > 0) {
        char* put = buffer;
        std::size_t room = sizeof buffer;
        // Output is appended before errors are looked at. E2BIG only means the 4096-byte buffer
        // filled, so the loop simply calls again.
        const std::size_t done = iconv(converter.get(), &in, &in_left, &put, &room);
        out.append(buffer, static_cast<std::size_t>(put - buffer));
        if (done != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // An invalid or cut-off sequence: one replacement character, then go on after its first byte.
        out += "\xEF\xBF\xBD";
        // EINVAL, a sequence cut off at the end, stops after its one replacement character. EILSEQ
        // skips one byte and goes on: a bad lead byte followed by valid text gives U+FFFD and then
        // that text.
        if (errno != EILSEQ) break;
        ++in;
        --in_left;
    }
    // Stateful encodings may still hold a shift back to their initial state.
    char* put = buffer;
    std::size_t room = sizeof buffer;
    iconv(converter.get(), nullptr, nullptr, &put, &room);
    out.append(buffer, static_cast<std::size_t>(put - buffer));
    return utf8_to_text(out);
}

}  // namespace velmora
