#pragma once
// How one value of the settings file is written and read back: texts, switches and combo boxes.
//
// Texts: a line break is written "><br><" and a double quote "#引号", so the value stays on one line of the
// file. Files written that way read back as before. So that a text which itself holds those sequences comes back
// unchanged, a literal "#" is written "#井号", a literal ">" "#大于" and a literal "<" "#小于": every "<", ">"
// and "#" in a value then belongs to one of the markers.
//
// Combo boxes: each item as title "<|>" data "<||>", then the chosen index (-1 for none), "<|>" and the edit
// text, for example A<|>3<||>B<|>5<||>1<|>B. Titles and the edit text are written as texts; the only "<" in them
// is then the line break's, which ends in "<" and so cannot complete a separator with what follows it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <cstdint>

namespace velmora {

std::string encode_edit_text(std::string_view text);
// Line breaks come back as "\n".
std::string decode_edit_text(std::string_view value);

// "真" or "假"; read back, everything but "假" is ticked.
std::string switch_value(bool checked);
bool read_switch(std::string_view value);

struct ComboValue {
    struct Item {
        std::string title;
        std::int64_t data = 0;
        bool operator==(const Item&) const = default;
    };
    std::vector<Item> items;
    int selected = -1;
    std::string text;

    bool operator==(const ComboValue&) const = default;
};

std::string encode_combo(const ComboValue& combo);
// Nothing for an empty value. A chosen index outside the items reads as -1; data that is no number as 0.
std::optional<ComboValue> decode_combo(std::string_view value);

}  // namespace velmora
