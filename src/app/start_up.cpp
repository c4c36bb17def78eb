#include "app/start_up.h"

#include <string>

#include "app/control_names.h"
#include "app/controls.h"
#include "app/core.h"
#include "app/settings_page_handlers.h"
#include "app/window_handlers.h"
#include "app/window_state.h"
#include "pipeline/command.h"
#include "words/problem_words.h"

namespace velmora {

void finish_start_up(Core& core) {
    register_chosen_hot_key(core, true);
    // The entry on disk decides, whatever the settings file remembers.
    core.form.set_checked(control::选择框_开机启动, core.desktop.autostart_enabled());
}

void show_start_notices(Core& core) {
    for (const std::string& problem : core.start_problems) core.desktop.show_notice(problem, "失败");
    // Said now rather than at the first merge, which would fail.
    const std::string ffmpeg = core.settings.get().ffmpeg_program();
    if (!program_found(ffmpeg)) {
        core.desktop.show_notice(problem_words({.kind = ProblemKind::FfmpegMissing, .detail = ffmpeg}), "失败");
    }
}

void prepare_program_state(Core& core) {
    core.load_settings();
    load_control_defaults(core.form);
    load_window_state(core.form, core.settings_file);
    apply_scheme(core, 0, true);
    core.settings_presenter.start();
    core.settings_saver.follow();
    install_window_handlers(core);
    core.login_presenter.check_at_start();
}

}  // namespace velmora
