/*
 * Saves and restores the window's persisted boxes that hold no setting, one key per box under its
 * kind's section. Each kind has a text form: edit boxes go through encode_edit_text, check boxes
 * become a switch value, and combos keep their items, selection and text. Loading restores the
 * boxes from the file's last read, then remembers the form's values as the base for later saves.
 */
#include "app/window_state.h"

#include "app/controls.h"
#include "config/file_values.h"
#include "config/stored_settings.h"

namespace velmora {
namespace {

bool is_window_state(const ControlEntry& entry) {
    // Settings keys are left out even when their control is persisted.
    return entry.persisted && !is_settings_key(settings_section(entry.kind), entry.name);
}

ComboValue combo_value(const Form& form, const std::string& name) {
    ComboValue combo;
    const int count = form.combo_count(name);
    for (int i = 0; i < count; ++i) {
        const ComboItem item = form.combo_item(name, i);
        combo.items.push_back({item.title, item.data});
    }
    combo.selected = form.selected(name);
    combo.text = form.text(name);
    return combo;
}

std::string file_text(const Form& form, const ControlEntry& entry) {
    switch (entry.kind) {
        case ControlKind::Edit: return encode_edit_text(form.text(entry.name));
        case ControlKind::CheckBox: return switch_value(form.checked(entry.name));
        case ControlKind::Combo: return encode_combo(combo_value(form, entry.name));
        // Any other kind of control gives an empty text.
        default: return {};
    }
}

std::vector<FileValue> file_values(const Form& form) {
    std::vector<FileValue> values;
    for (const ControlEntry& entry : controls()) {
        if (is_window_state(entry))
            values.push_back({std::string(settings_section(entry.kind)), entry.name, file_text(form, entry)});
    }
    return values;
}

void restore(Form& form, const ControlEntry& entry, const std::string& value) {
    switch (entry.kind) {
        case ControlKind::Edit:
            form.set_text(entry.name, decode_edit_text(value));
            break;
        case ControlKind::CheckBox:
            form.set_checked(entry.name, read_switch(value));
            break;
        case ControlKind::Combo: {
            const auto combo = decode_combo(value);
            // A value that does not decode leaves the combo's items, selection and text as they
            // were.
            if (!combo) break;
            // The box's colour is read before the clear and given to each restored item.
            const Argb colour = form.colour(entry.name);
            form.clear_combo_items(entry.name);
            for (const ComboValue::Item& item : combo->items) form.add_combo_item(entry.name, {item.title, item.data, colour});
            form.set_selected(entry.name, combo->selected);
            form.set_text(entry.name, combo->text);
            break;
        }
        default:
            break;
    }
}

}  // namespace

void load_window_state(Form& form, SettingsFile& file) {
    const IniFile document = file.last_read();
    for (const ControlEntry& entry : controls()) {
        if (!is_window_state(entry)) continue;
        const auto value = document.value(settings_section(entry.kind), entry.name);
        if (value && !value->empty()) restore(form, entry, *value);
    }
    // This is remembered after restoring, so the base is what the boxes hold now. That includes
    // boxes whose value was missing and that were left as they were.
    file.remember(file_values(form));
}

bool save_window_state(const Form& form, SettingsFile& file) {
    bool saved = true;
    // The window's state is its own: no other program writes these keys, so nothing comes back to take.
    file.save(file_values(form), saved);
    return saved;
}

}  // namespace velmora
