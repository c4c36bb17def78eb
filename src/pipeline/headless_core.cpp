/*
 * Reads and writes the headless core's settings through its settings file, and on destruction
 * stops the session's scheduler before waiting for background routines to finish.
 */
#include "pipeline/headless_core.h"

#include <chrono>

#include "config/stored_settings.h"
#include "foundation/home_folder.h"
#include "foundation/run_detached.h"

namespace velmora {

HeadlessCore::HeadlessCore() = default;

HeadlessCore::~HeadlessCore() {
    // The scheduler is stopped before the wait, and the wait gives up after two minutes.
    session.stop_scheduler();
    // Background routines started for this core hold references into it.
    wait_until_idle(std::chrono::minutes(2));
}

const std::vector<std::string>& HeadlessCore::load_settings() {
    ensure_home_folders();
    // The store's current settings are the starting point the file is read over; the problems are
    // kept for later callers.
    SettingsRead read = velmora::load_settings(settings_file, settings.get());
    settings.set(read.settings);
    start_problems = std::move(read.problems);
    return start_problems;
}

bool HeadlessCore::save_settings() { return velmora::save_settings(settings_file, settings); }

}  // namespace velmora
