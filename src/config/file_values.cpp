/*
 * Turns settings values into single-line strings and back. Texts are escaped with markers that
 * encode_edit_text writes and decode_edit_text turns back into the original characters. Combo
 * boxes are built on top of them: every title and the edit text go through encode_edit_text, so
 * the "<|>" and "<||>" separators can be found by plain searching.
 */
#include "config/file_values.h"

#include <charconv>

namespace velmora {
namespace {

// decode_edit_text tests these markers in this order at each position, and falls back to copying
// one byte.
constexpr std::string_view kLineBreak = "><br><";
constexpr std::string_view kQuote = "#引号";
constexpr std::string_view kHash = "#井号";
constexpr std::string_view kGreater = "#大于";
constexpr std::string_view kLess = "#小于";
constexpr std::string_view kField = "<|>";
constexpr std::string_view kItem = "<||>";

// Anything that is not wholly a number reads as 0: "12a" gives 0, and so does an empty text.
std::int64_t number_or_zero(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

std::string encode_edit_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '\r':
                // A CR LF pair becomes one marker, as does a lone CR. "a\r\nb" and "a\nb"
                // therefore both encode to a><br><b and decode with "\n".
                if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
                out += kLineBreak;
                break;
            case '\n': out += kLineBreak; break;
            case '"': out += kQuote; break;
            case '#': out += kHash; break;
            case '>': out += kGreater; break;
            case '<': out += kLess; break;
            default: out += c;
        }
    }
    return out;
}

std::string decode_edit_text(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    // Bytes outside markers are copied one at a time, so multibyte UTF-8 passes through unchanged.
    while (!value.empty()) {
        if (value.starts_with(kLineBreak)) {
            out += '\n';
            value.remove_prefix(kLineBreak.size());
        } else if (value.starts_with(kQuote)) {
            out += '"';
            value.remove_prefix(kQuote.size());
        } else if (value.starts_with(kHash)) {
            out += '#';
            value.remove_prefix(kHash.size());
        } else if (value.starts_with(kGreater)) {
            out += '>';
            value.remove_prefix(kGreater.size());
        } else if (value.starts_with(kLess)) {
            out += '<';
            value.remove_prefix(kLess.size());
        } else {
            out += value.front();
            value.remove_prefix(1);
        }
    }
    return out;
}

std::string switch_value(bool checked) { return checked ? "真" : "假"; }

// Anything but exactly "假" reads as ticked, including an empty value.
bool read_switch(std::string_view value) { return value != "假"; }

std::string encode_combo(const ComboValue& combo) {
    std::string out;
    for (const ComboValue::Item& item : combo.items) {
        out += encode_edit_text(item.title);
        out += kField;
        out += std::to_string(item.data);
        out += kItem;
    }
    // The chosen index and the edit text are always written, even for a combo with no items. An
    // empty combo with selected -1 and no text becomes "-1<|>".
    out += std::to_string(combo.selected);
    out += kField;
    out += encode_edit_text(combo.text);
    return out;
}

std::optional<ComboValue> decode_combo(std::string_view value) {
    if (value.empty()) return std::nullopt;
    ComboValue combo;
    // Each piece up to "<||>" is one item: the title before "<|>" and the data after it. A piece
    // without "<|>" keeps its whole text as title, with data 0.
    for (auto end = value.find(kItem); end != std::string_view::npos; end = value.find(kItem)) {
        const std::string_view piece = value.substr(0, end);
        const auto field = piece.find(kField);
        ComboValue::Item item;
        item.title = decode_edit_text(piece.substr(0, field));
        if (field != std::string_view::npos) item.data = number_or_zero(piece.substr(field + kField.size()));
        combo.items.push_back(std::move(item));
        value.remove_prefix(end + kItem.size());
    }
    const auto field = value.find(kField);
    const std::int64_t chosen = number_or_zero(value.substr(0, field));
    // In A<|>3<||>B<|>5<||>1<|>B there are two items, so 1 selects B. A stored 2, or -5, would
    // read as -1.
    combo.selected = chosen >= 0 && chosen < static_cast<std::int64_t>(combo.items.size()) ? static_cast<int>(chosen) : -1;
    if (field != std::string_view::npos) combo.text = decode_edit_text(value.substr(field + kField.size()));
    return combo;
}

}  // namespace velmora
