#include "app/settings_saver.h"

#include <set>
#include <string>

#include "app/controls.h"
#include "app/settings_file.h"
#include "app/start_up.h"
#include "foundation/run_detached.h"

namespace velmora {
namespace {

bool is_persisted(const std::string& name) {
    static const std::set<std::string, std::less<>> names = [] {
        std::set<std::string, std::less<>> out;
        for (const ControlEntry& entry : controls())
            if (entry.persisted) out.insert(entry.name);
        return out;
    }();
    return names.contains(name);
}

}  // namespace

SettingsSaver::SettingsSaver(Form& form) : form_(form) {}

SettingsSaver::~SettingsSaver() {
    if (observer_ != 0) form_.unobserve(observer_);
}

void SettingsSaver::follow() {
    if (observer_ != 0) return;
    observer_ = form_.observe([this](const std::string& control, Change change) {
        if ((change == Change::Property || change == Change::Items) && is_persisted(control)) changed_ = true;
    });
}

bool SettingsSaver::save() {
    std::lock_guard lock(saving_);
    const bool saved = save_settings(form_, settings_path());
    if (!saved) changed_ = true;  // tried again at the next tick
    return saved;
}

void SettingsSaver::save_if_changed() {
    if (changed_.exchange(false)) run_detached([this] { save(); });
}

}  // namespace velmora
