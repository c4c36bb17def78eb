#include "app/start_up.h"

#include <string>

#include "app/control_names.h"
#include "app/controls.h"
#include "app/core.h"
#include "app/ini_file.h"
#include "app/settings_file.h"
#include "app/service_settings.h"
#include "app/settings_page_handlers.h"
#include "app/tool_settings.h"
#include "app/transfer_settings.h"
#include "app/window_handlers.h"
#include "foundation/home_folder.h"

namespace velmora {

std::string settings_path() { return home_folder() + "/配置/Velmora配置.ini"; }

std::string settings_file_problem() {
    IniFile file;
    if (file.load(settings_path())) return {};
    return "配置文件无法读取,已使用默认设置";
}

void finish_start_up(Core& core) {
    register_chosen_hot_key(core, true);
    // The entry on disk decides, whatever the settings file remembers.
    core.form.set_checked(control::选择框_开机启动, core.desktop.autostart_enabled());
}

void show_start_notices(Core& core) {
    if (const std::string problem = settings_file_problem(); !problem.empty()) {
        core.desktop.show_notice(problem, "失败");
    }
}

void prepare_program_state(Core& core) {
    ensure_home_folders();
    const std::string file = settings_path();
    core.settings.update([&file](Settings& settings) {
        settings.hosts = load_service_settings(file, settings.hosts);
        settings.ffmpeg = load_tool_settings(file, settings.ffmpeg);
        settings.transfer_tries = load_transfer_tries(file, settings.transfer_tries);
    });
    load_control_defaults(core.form);
    load_settings(core.form, file);
    apply_scheme(core, 0, true);
    core.settings_presenter.start();
    core.settings_saver.follow();
    install_window_handlers(core);
    core.login_presenter.check_at_start();
}

}  // namespace velmora
