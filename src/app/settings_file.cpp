/*
 * Moves the window's persisted controls to and from the settings file and writes a single edit box
 * on its own. Each kind of control has its own section, and each control is stored under its name.
 * Saving and single-box writes both load the whole file first, set their keys, and save it again,
 * so other sections survive. Loading turns each stored string back into control state through
 * `restore`. Edit boxes marked secret go through `seal_text` on the way out and `open_text` on the
 * way in.
 */
#include "app/settings_file.h"

#include "app/control_values.h"
#include "app/controls.h"
#include "app/ini_file.h"
#include "app/secret_box.h"

namespace velmora {
namespace {

// The value an edit box is saved as; nothing when a credential cannot be sealed (it is then not kept at all).
std::optional<std::string> edit_value(const ControlEntry& entry, const std::string& text) {
    // A plain box is only encoded. A secret one is sealed first and then encoded, so `restore`
    // must decode before it opens.
    if (!entry.secret) return encode_edit_text(text);
    const auto sealed = seal_text(text);
    if (!sealed) return std::nullopt;
    return encode_edit_text(*sealed);
}

// Takes the combo's whole state (every item, the selected index and the edit text) so that
// `encode_combo` can rebuild it later.
ComboState combo_state(const Form& form, const std::string& name) {
    ComboState combo;
    const int count = form.combo_count(name);
    for (int i = 0; i < count; ++i) combo.items.push_back(form.combo_item(name, i));
    combo.selected = form.selected(name);
    combo.text = form.text(name);
    return combo;
}

void restore(Form& form, const ControlEntry& entry, const std::string& value) {
    switch (entry.kind) {
        case ControlKind::Edit: {
            // If a credential cannot be opened, or the text comes out empty, the box keeps what it
            // already shows.
            const auto text = entry.secret ? open_text(decode_edit_text(value)) : decode_edit_text(value);
            if (text && !text->empty()) form.set_text(entry.name, *text);
            break;
        }
        case ControlKind::CheckBox:
            form.set_checked(entry.name, read_switch(value));
            break;
        case ControlKind::Combo: {
            const auto combo = decode_combo(value);
            if (!combo) break;
            // The saved items get the control's current colour, so a restored list matches the
            // colour scheme now in use.
            const Argb colour = form.colour(entry.name);
            form.clear_combo_items(entry.name);
            for (ComboItem item : combo->items) {
                item.colour = colour;
                form.add_combo_item(entry.name, item);
            }
            form.set_selected(entry.name, combo->selected);
            form.set_text(entry.name, combo->text);
            break;
        }
        default:
            break;
    }
}

}  // namespace

bool save_settings(const Form& form, const std::string& settings_file) {
    IniFile file;
    // The file is loaded before anything is set. This keeps other sections and keys, and a file
    // that cannot be read is never overwritten.
    if (!file.load(settings_file)) return false;
    for (const ControlKind kind : {ControlKind::Edit, ControlKind::CheckBox, ControlKind::Combo}) {
        const std::string_view section = settings_section(kind);
        for (const ControlEntry& entry : controls()) {
            if (entry.kind != kind || !entry.persisted) continue;
            std::optional<std::string> value;
            if (kind == ControlKind::Edit) value = edit_value(entry, form.text(entry.name));
            if (kind == ControlKind::CheckBox) value = switch_value(form.checked(entry.name));
            if (kind == ControlKind::Combo) value = encode_combo(combo_state(form, entry.name));
            // A credential that could not be sealed is written as an empty value, and
            // `load_settings` skips empty values.
            file.set_value(section, entry.name, value.value_or(""));
        }
    }
    return file.save(settings_file);
}

bool load_settings(Form& form, const std::string& settings_file) {
    IniFile file;
    if (!file.load(settings_file)) return false;
    for (const ControlEntry& entry : controls()) {
        if (!entry.persisted) continue;
        const auto value = file.value(settings_section(entry.kind), entry.name);
        // An empty value leaves the control alone, so a credential that failed to seal does not
        // clear the box.
        if (value && !value->empty()) restore(form, entry, *value);
    }
    return true;
}

bool store_control_text(const std::string& settings_file, const std::string& control, const std::string& text) {
    const ControlEntry* entry = find_control(control);
    // Only a known edit box can be stored; an unknown name or a different kind of control gives
    // false.
    if (entry == nullptr || entry->kind != ControlKind::Edit) return false;
    const auto value = edit_value(*entry, text);
    IniFile file;
    // If sealing fails, the file is not even loaded, and nothing is written.
    if (!value || !file.load(settings_file)) return false;
    return file.set_value(settings_section(entry->kind), entry->name, *value) && file.save(settings_file);
}

}  // namespace velmora
