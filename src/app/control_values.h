#pragma once
// How a control's state is written as one value of the settings file and read back.
//
// Edit texts: a line break is written "><br><" and a double quote "#引号", so the value stays on one line of the
// file. Files written that way read back as before. So that a text which itself holds those sequences comes back
// unchanged, a literal "#" is written "#井号" and a literal ">" "#大于": every ">" and "#" in a value then starts
// one of the markers.
//
// Combo boxes: each item as title "<|>" data "<||>", then the chosen index (-1 for none), "<|>" and the edit
// text, for example A<|>3<||>B<|>5<||>1<|>B. Titles and the edit text are written as edit texts, so they hold no
// ">" of their own and the separators cannot be mistaken.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/form.h"

namespace velmora {

std::string encode_edit_text(std::string_view text);
// Line breaks come back as "\n".
std::string decode_edit_text(std::string_view value);

// "真" or "假"; read back, everything but "假" is ticked.
std::string switch_value(bool checked);
bool read_switch(std::string_view value);

struct ComboState {
    std::vector<ComboItem> items;  // titles and data; the colour is the scheme's, not saved
    int selected = -1;
    std::string text;

    bool operator==(const ComboState&) const = default;
};

std::string encode_combo(const ComboState& combo);
// Nothing for an empty value. A chosen index outside the items reads as -1; data that is no number as 0.
std::optional<ComboState> decode_combo(std::string_view value);

}  // namespace velmora
