#include "app/start_up.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "app/control_names.h"
#include "app/controls.h"
#include "app/core.h"
#include "app/settings_page_handlers.h"
#include "app/window_handlers.h"
#include "app/window_state.h"
#include "foundation/text.h"
#include "library/layout.h"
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
    // A download folder that went away (an unplugged disk) would have the files land in the home folder unseen.
    const std::string folder = core.settings.get().download_folder;
    if (!folder.empty() && !directory_exists(folder)) {
        std::error_code error;
        if (core.desktop.confirm("下载路径 " + folder + " 不存在。现在建立它?") &&
            (std::filesystem::create_directories(folder, error) || directory_exists(folder))) {
            core.desktop.show_notice("已建立下载路径 " + folder, "完成");
        } else {
            core.desktop.show_notice("下载路径 " + folder + " 不存在，文件将下载到 " + download_root(""), "失败");
        }
    }
    // A file the program cannot read stays as it is unless the user lets it go.
    if (!core.settings_file.held() ||
        !core.desktop.confirm("配置文件 " + core.settings_file.path() + " 无法读取。另存它并从默认设置开始?")) {
        return;
    }
    const std::string aside = core.settings_file.start_afresh();
    if (aside.empty()) {
        core.desktop.show_notice("无法另存配置文件 " + core.settings_file.path(), "失败");
    } else {
        core.desktop.show_notice("配置文件已另存为 " + aside + ",设置从默认开始", "完成");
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
