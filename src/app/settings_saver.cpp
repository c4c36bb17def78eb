/*
 * Marks when a persisted control or the settings change, and writes the settings and window state
 * to the file. The write happens either directly or on a background routine. `changed_` is an
 * atomic flag shared by the observers, the clock tick and the background save. `saving_` lets only
 * one save run at a time.
 */
#include "app/settings_saver.h"

#include <set>
#include <string>

#include "app/controls.h"
#include "app/window_state.h"
#include "config/stored_settings.h"
#include "foundation/run_detached.h"

namespace velmora {
namespace {

bool is_persisted(const std::string& name) {
    // The set of persisted names is built once, on the first call, from `controls()`.
    static const std::set<std::string, std::less<>> names = [] {
        std::set<std::string, std::less<>> out;
        for (const ControlEntry& entry : controls())
            if (entry.persisted) out.insert(entry.name);
        return out;
    }();
    return names.contains(name);
}

}  // namespace

SettingsSaver::SettingsSaver(Form& form, SettingsStore& settings, SettingsFile& file)
    : form_(form), settings_(settings), file_(file) {}

SettingsSaver::~SettingsSaver() {
    if (form_observer_ != 0) form_.unobserve(form_observer_);
    if (settings_observer_ != 0) settings_.unobserve(settings_observer_);
}

void SettingsSaver::follow() {
    if (form_observer_ != 0) return;
    form_observer_ = form_.observe([this](const std::string& control, Change change) {
        // Only property and item changes count; other kinds of change on a persisted control do
        // not mark the file as out of date.
        if ((change == Change::Property || change == Change::Items) && is_persisted(control)) changed_ = true;
    });
    settings_observer_ = settings_.observe([this](const Settings&) { changed_ = true; });
}

bool SettingsSaver::save() {
    std::lock_guard lock(saving_);
    const bool settings_saved = save_settings(file_, settings_);
    // The window state is written even when the settings failed to save, because it is the left
    // operand and is always evaluated.
    const bool saved = save_window_state(form_, file_) && settings_saved;
    if (!saved) changed_ = true;  // tried again at the next tick
    return saved;
}

void SettingsSaver::save_if_changed() {
    // The flag is cleared before the background save starts. A change made during that save sets
    // it again and is picked up on the next tick.
    if (changed_.exchange(false)) run_detached([this] { save(); });
}

}  // namespace velmora
