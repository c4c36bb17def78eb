/*
 * Writes the chosen scheme's text colour into the window's controls. light_text judges whether a
 * colour is light, which picks the lighter or darker greys for inactive tab titles and the 关于
 * labels. apply_scheme_colours walks the whole control table, while colour_tab_titles changes only
 * two titles after a page switch. The current text colour is an atomic owned by the caller, and
 * scheme numbers other than 1 and 2 leave it as stored.
 */
#include "app/control_names.h"
#include "app/scheme.h"

#include "app/controls.h"

namespace velmora {

namespace {

// Each combo item carries its own colour, so all items are read first and the list is rebuilt only
// when at least one differs. Clearing the items would lose the selection and the edit text, so
// both are saved beforehand and restored afterwards.
void recolour_combo(Form& form, const std::string& name, Argb colour) {
    const int count = form.combo_count(name);
    std::vector<ComboItem> items;
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        items.push_back(form.combo_item(name, i));
        changed = changed || items.back().colour != colour;
    }
    if (!changed) return;
    const int chosen = form.selected(name);
    const std::string text = form.text(name);
    form.clear_combo_items(name);
    for (auto& item : items) {
        item.colour = colour;
        form.add_combo_item(name, item);
    }
    form.set_selected(name, chosen);
    form.set_text(name, text);
}

// Alpha is ignored and the three channels are summed against 384. White gives 765, which counts as
// light; black gives 0, which counts as dark.
bool light_text(Argb colour) {
    const unsigned red = (colour >> 16) & 0xFF;
    const unsigned green = (colour >> 8) & 0xFF;
    const unsigned blue = colour & 0xFF;
    return red + green + blue >= 3 * 128;
}

}  // namespace

Argb inactive_tab_colour(Argb text_colour) { return light_text(text_colour) ? 0xFF9A9A9A : 0xFF5F6368; }

Argb about_text_colour(Argb text_colour) { return light_text(text_colour) ? 0xFFA0A3A8 : 0xFF606266; }

Argb scheme_colour(int scheme) {
    switch (scheme) {
        case 1: return 0xFFFFFFFF;
        case 2: return 0xFE000000;
        default: return 0;
    }
}

void apply_scheme_colours(Form& form, std::atomic<Argb>& text_colour, int scheme) {
    // scheme_colour returns 0 for other numbers, which tests false, so only schemes 1 and 2 change
    // the stored colour and the frame.
    if (const Argb colour = scheme_colour(scheme)) {
        text_colour.store(colour);
        form.set_colour(window_frame, colour);
    }
    const Argb colour = text_colour.load();
    for (const auto& entry : controls()) {
        switch (entry.kind) {
            case ControlKind::Edit:
            case ControlKind::CheckBox:
            case ControlKind::Label:
                form.set_colour(entry.name, colour);
                break;
            case ControlKind::Combo:
                form.set_colour(entry.name, colour);
                recolour_combo(form, entry.name, colour);
                break;
            // Only the page currently shown gets the full text colour; every other title gets the
            // grey.
            case ControlKind::Tab: {
                const int current = form.tab_page(entry.name);
                for (int page = 0; page < static_cast<int>(entry.items.size()); ++page)
                    form.set_tab_title_colour(entry.name, page, page == current ? colour : inactive_tab_colour(colour));
                break;
            }
            default:
                break;
        }
    }
    // This runs after the loop, so these four labels end up grey even if the loop gave them the
    // text colour.
    for (const char* label : {control::标签_关于标题, control::标签_当前版本, control::标签_关于声明, control::标签_声明内容})
        form.set_colour(label, about_text_colour(colour));
}

void colour_tab_titles(Form& form, Argb text_colour, const std::string& tabs, int previous, int current) {
    // A previous page of -1 or equal to current is skipped, and a negative current colours no
    // title.
    if (previous >= 0 && previous != current) form.set_tab_title_colour(tabs, previous, inactive_tab_colour(text_colour));
    if (current >= 0) form.set_tab_title_colour(tabs, current, text_colour);
}

}  // namespace velmora
