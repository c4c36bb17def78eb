// What the program tells at its start about its settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/control_names.h"
#include "app/core.h"
#include "app/start_up.h"
#include "config/settings_file.h"
#include "foundation/run_detached.h"
#include "support/another_user.h"
#include "support/fake_desktop.h"
#include "support/read_bytes.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

// A settings file that is there but cannot be read is told, not silently replaced by the public hosts; a
// missing or readable one says nothing.
TEST(StartNotices, UnreadableSettingsFileIsToldAtStart) {
    enum class File { missing, readable, unreadable };
    for (File file : {File::missing, File::readable, File::unreadable}) {
        SCOPED_TRACE(static_cast<int>(file));
        TempHome home;
        std::filesystem::create_directories(home.path() + "/配置");
        if (file == File::readable) std::ofstream(settings_path()) << "[服务]\n主站=http://127.0.0.1:9\n";
        // A folder in the file's place cannot be read, whoever runs the test (root reads any file).
        if (file == File::unreadable) std::filesystem::create_directories(settings_path());
        Core core;
        prepare_program_state(core);
        FakeDesktop desktop;
        core.desktop.install(&desktop);
        show_start_notices(core);
        core.desktop.install(nullptr);

        if (file == File::unreadable) {
            ASSERT_EQ(desktop.notices().size(), 1u);
            EXPECT_EQ(desktop.notices()[0].text, "配置文件无法读取(不是文件),已使用默认设置: " + settings_path());
            EXPECT_EQ(desktop.notices()[0].kind, "失败");
        } else {
            EXPECT_TRUE(desktop.notices().empty());
        }
    }
}

// A settings file this program may not read: the window asks before it lets the file go; kept through a whole
// session when the user says no, moved aside whole when yes.
TEST(StartNotices, UnreadableSettingsFileIsKeptUnlessTheUserStartsAfresh) {
    TempHome home;
    const std::string bytes = "[编辑框]\n编辑框_下载路径=/media/kept\n";
    std::filesystem::create_directories(home.path() + "/配置");
    std::ofstream(settings_path()) << bytes;
    std::filesystem::permissions(settings_path(), std::filesystem::perms::none);
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        const int result = as_another_user(home.path(), [yes] {
            FakeDesktop desktop;
            desktop.answer_confirm(yes);
            Core core;
            core.desktop.install(&desktop);
            prepare_program_state(core);
            show_start_notices(core);
            core.form.set_text(control::编辑框_下载路径, "/media/window");
            const bool saved = core.settings_saver.save();
            wait_until_idle();
            core.desktop.install(nullptr);
            if (desktop.questions().size() != 1) return 1;
            if (desktop.notices().empty() || desktop.notices()[0].text.find("不会写入") == std::string::npos) return 2;
            return saved == yes ? 0 : 3;
        });
        EXPECT_EQ(result, 0);
        std::vector<std::string> copies;
        for (const auto& entry : std::filesystem::directory_iterator(home.path() + "/配置")) {
            if (entry.path().filename().string().starts_with("Velmora配置.ini.unreadable-"))
                copies.push_back(entry.path().string());
        }
        if (!yes) {
            EXPECT_TRUE(copies.empty());
            EXPECT_EQ(read_bytes(settings_path()), bytes);
        } else {
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_EQ(read_bytes(copies[0]), bytes);
            EXPECT_NE(read_bytes(settings_path()).find("/media/window"), std::string::npos);
        }
    }
}

// An ffmpeg that is not there is said at the start, not at the first merge that fails for it.
TEST(StartNotices, AMissingFfmpegIsToldAtStart) {
    for (const bool missing : {false, true}) {
        SCOPED_TRACE(missing);
        TempHome home;
        Core core;
        prepare_program_state(core);
        if (missing) core.settings.update([&](Settings& s) { s.ffmpeg = home.path() + "/no/ffmpeg"; });
        FakeDesktop desktop;
        core.desktop.install(&desktop);
        show_start_notices(core);
        core.desktop.install(nullptr);
        if (!missing) {
            EXPECT_TRUE(desktop.notices().empty());
            continue;
        }
        ASSERT_EQ(desktop.notices().size(), 1u);
        EXPECT_EQ(desktop.notices()[0].text, "找不到ffmpeg(" + home.path() + "/no/ffmpeg),无法合并画面与声音");
        EXPECT_EQ(desktop.notices()[0].kind, "失败");
    }
}

}  // namespace
}  // namespace velmora
