// The settings page's handlers against a recording desktop: the folder chooser, the buttons that open things, the
// danmaku style's reset, the hot key's choice and press, the autostart switch; and the autostart entry on disk.
#include "app/settings_page_handlers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/autostart_entry.h"
#include "app/controls.h"
#include "app/core.h"
#include "config/ini_file.h"
#include "app/shutdown.h"
#include "app/start_up.h"
#include "app/window_handlers.h"
#include "foundation/run_detached.h"
#include "library/danmaku.h"
#include "support/fake_desktop.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

// Builds a page the way the program does, minus the settings file. The desktop is installed first
// so every handler's call to it is recorded. Control defaults are loaded before the presenter
// starts because its start copies the controls' values into the settings.
class SettingsPage : public ::testing::Test {
  protected:
    void SetUp() override {
        core.desktop.install(&desk);
        load_control_defaults(form);
        core.settings_presenter.start();
        install_window_handlers(core);
    }
    // Detached work, such as a save started by a handler, must end before the members, the
    // temporary home among them, are destroyed.
    void TearDown() override { ASSERT_TRUE(wait_until_idle()); }
    // Reads the file again on every call, so a test sees what is on disk now. An absent key comes
    // back as "<missing>", which fails apart from an empty value.
    std::string saved(const char* key) const {
        IniFile file;
        EXPECT_TRUE(file.load(settings_path()));
        return file.value("编辑框", key).value_or("<missing>");
    }

    // Declared first, so it is made before the core and removed after it.
    TempHome home;
    FakeDesktop desk;
    Core core;
    Form& form = core.form;
};

// answer_folders queues one answer, taken by the first click. The second click is the cancel and
// must leave the box, the settings and the file as the first click left them.
TEST_F(SettingsPage, ChangingTheFolderSavesTheChoiceAndACancelKeepsTheFolder) {
    desk.answer_folders({home.path() + "/电影"});
    core.actions.click(control::按钮_更改目录);
    EXPECT_EQ(desk.folder_titles(), std::vector<std::string>{"选择下载目录"});
    EXPECT_EQ(form.text(control::编辑框_下载路径), home.path() + "/电影");
    // Read straight from disk with no shut_down call, so a folder choice reaches the file at once.
    EXPECT_EQ(saved("编辑框_下载路径"), home.path() + "/电影");

    core.actions.click(control::按钮_更改目录);  // cancelled
    EXPECT_EQ(form.text(control::编辑框_下载路径), home.path() + "/电影");
    EXPECT_EQ(core.settings.get().download_folder, home.path() + "/电影");
}

TEST_F(SettingsPage, TheFolderLabelAndTheEmbyButtonOpenWhatTheyName) {
    // The box's placeholder names no folder: the downloads go to the home folder's 下载/ (made at start).
    std::filesystem::create_directories(home.path() + "/下载");
    core.actions.click(control::标签_默认下载目录);
    std::filesystem::create_directories(home.path() + "/lib");
    form.set_text(control::编辑框_下载路径, home.path() + "/lib");
    core.actions.click(control::标签_默认下载目录);
    form.set_text(control::编辑框_emby_url, "http://192.168.1.7:8096/");
    core.actions.click(control::按钮_访问emby);
    // Both folders are opened with a trailing slash added. The emby address is opened exactly as
    // typed.
    EXPECT_EQ(desk.opened(), (std::vector<std::string>{home.path() + "/下载/", home.path() + "/lib/",
                                                        "http://192.168.1.7:8096/"}));
}

TEST_F(SettingsPage, InitialiseRestoresTheDanmakuStyle) {
    form.set_text(control::编辑框_弹幕样式, "Style: mine");
    core.actions.click(control::按钮_初始化);
    // The default keeps the placeholder 大小参数 where the size goes. In the presenter tests a scroll
    // size of 30 turns it into "Style: R2L,黑体,30,".
    EXPECT_EQ(form.text(control::编辑框_弹幕样式),
              "Style: R2L,黑体,大小参数,&H80FFFFFF,&H80FFFFFF,&H80000000,&H80000000,0,0,0,0,100,100,0.00,0.00,1,1.00,"
              "0.00,2,30,30,30,0");
    EXPECT_EQ(core.settings.get().danmaku_style, kDefaultDanmakuStyle);
}

TEST_F(SettingsPage, TheHotKeyIsRegisteredAndItsPressTogglesTheWindow) {
    // No key is asked for until the user picks one.
    EXPECT_FALSE(register_chosen_hot_key(core, true));
    EXPECT_TRUE(desk.hot_keys().empty());
    EXPECT_EQ(form.text(control::标签_呼出快捷键), "呼出窗口热键");
    // At start a success leaves the label's caption.
    form.set_selected(control::下拉框_热键, 1);
    EXPECT_TRUE(register_chosen_hot_key(core, true));
    EXPECT_EQ(form.text(control::标签_呼出快捷键), "呼出窗口热键");
    form.set_selected(control::下拉框_热键, 5);
    core.actions.ui_event(control::下拉框_热键, UiEvent::Selected, 5, 1);
    // Index n asks for key "F" + n: 1 gives F1 and 5 gives F5. The true passed to
    // register_chosen_hot_key marks a start, which leaves the caption alone on success, while a
    // choice through the event writes 热键注册成功.
    EXPECT_EQ(desk.hot_keys(), (std::vector<std::string>{"F1", "F5"}));
    EXPECT_EQ(form.text(control::标签_呼出快捷键), "热键注册成功");
    // 无 lets the key go.
    form.set_selected(control::下拉框_热键, 0);
    core.actions.ui_event(control::下拉框_热键, UiEvent::Selected, 0, 5);
    // Choosing 无 registers an empty key, which releases the one before, and puts the caption back.
    EXPECT_EQ(desk.hot_keys(), (std::vector<std::string>{"F1", "F5", ""}));
    EXPECT_EQ(form.text(control::标签_呼出快捷键), "呼出窗口热键");

    desk.answer_hot_key(false);
    form.set_selected(control::下拉框_热键, 12);
    core.actions.ui_event(control::下拉框_热键, UiEvent::Selected, 12, 0);
    EXPECT_EQ(desk.hot_keys().back(), "F12");
    EXPECT_EQ(form.text(control::标签_呼出快捷键), "热键注册失败");
    form.set_text(control::标签_呼出快捷键, "呼出窗口热键");
    EXPECT_FALSE(register_chosen_hot_key(core, true));
    // A failure rewrites the caption even at start, unlike a success.
    EXPECT_EQ(form.text(control::标签_呼出快捷键), "热键注册失败");

    ASSERT_TRUE(desk.visible());
    // Each click on 热键标签 flips the window's visibility, so two clicks give one hide and one show.
    core.actions.click(control::热键标签);
    EXPECT_FALSE(desk.visible());
    core.actions.click(control::热键标签);
    EXPECT_TRUE(desk.visible());
    EXPECT_EQ(desk.hides(), 1);
    EXPECT_EQ(desk.shows(), 1);
}

TEST_F(SettingsPage, TheAutostartSwitchEndsAsTheEntryIsAndSaysSo) {
    struct Case {
        bool tick;
        bool works;
        bool ticked_after;
        FakeDesktop::Notice notice;
    };
    // In every case the box ends as the entry ends. A failed tick leaves it unticked, and a failed
    // untick leaves it ticked, since the entry is still there.
    const Case cases[] = {
        {true, false, false, {"开机启动设置失败", "失败"}},
        {true, true, true, {"开机启动设置成功", "完成"}},
        {false, false, true, {"开机启动取消失败", "失败"}},
        {false, true, false, {"开机启动取消完成", "完成"}},
    };
    for (const Case& c : cases) {
        desk.answer_autostart(c.works);
        form.set_checked(control::选择框_开机启动, c.tick);  // the click's new state, as the view sets it
        core.actions.click(control::选择框_开机启动);
        EXPECT_EQ(form.checked(control::选择框_开机启动), c.ticked_after) << c.notice.text;
        ASSERT_FALSE(desk.notices().empty());
        EXPECT_EQ(desk.notices().back().text, c.notice.text);
        EXPECT_EQ(desk.notices().back().kind, c.notice.kind);
    }
    // At start the entry decides, not the file.
    form.set_checked(control::选择框_开机启动, false);
    // finish_start_up sets the box from whether the fake reports an entry, whatever the form held
    // before.
    finish_start_up(core);
    EXPECT_FALSE(form.checked(control::选择框_开机启动));
    desk.answer_autostart(true);
    desk.set_autostart(true);
    finish_start_up(core);
    EXPECT_TRUE(form.checked(control::选择框_开机启动));
}

TEST_F(SettingsPage, CloseIsRefusedOnlyWhileHidingToTheTrayIsTickedAndThereIsATray) {
    // The second argument says whether a tray is there to hide into.
    EXPECT_TRUE(can_close(core, true));
    form.set_checked(control::选择框_最小化到托盘, true);
    EXPECT_FALSE(can_close(core, true));
    EXPECT_TRUE(can_close(core, false));  // nowhere to hide: the close button quits
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(AutostartEntry, IsWrittenWithTheProgramsPathAndRemoved) {
    TempHome home;
    // The entry lives in the autostart folder of the temporary config folder.
    EXPECT_EQ(autostart_entry_path(), home.config() + "/autostart/velmora.desktop");
    EXPECT_FALSE(autostart_entry_exists());
    ASSERT_TRUE(write_autostart_entry("/opt/velmora/bin/velmora"));
    EXPECT_TRUE(autostart_entry_exists());
    EXPECT_EQ(read_file(autostart_entry_path()),
              "[Desktop Entry]\nType=Application\nName=Velmora\nExec=/opt/velmora/bin/velmora\nTerminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_TRUE(remove_autostart_entry());
    EXPECT_FALSE(autostart_entry_exists());
    // remove_autostart_entry reports success when there is no entry to remove.
    EXPECT_TRUE(remove_autostart_entry());  // nothing left to remove is no failure
}

TEST(AutostartEntry, QuotesAPathThatNeedsIt) {
    struct Case {
        std::string path;
        std::string exec;
    };
    const Case cases[] = {
        {"/home/a b/velmora", "Exec=\"/home/a b/velmora\""},
        {"/home/it's/v", "Exec=\"/home/it's/v\""},
        {"/x/$HOME\"/v", "Exec=\"/x/\\\\$HOME\\\\\"/v\""},
        {"/x/100%/v", "Exec=/x/100%%/v"},
        {"/x/a\\b", "Exec=\"/x/a\\\\\\\\b\""},
    };
    for (const Case& c : cases) {
        const std::string text = autostart_entry_text(c.path);
        EXPECT_NE(text.find("\n" + c.exec + "\n"), std::string::npos) << c.path << "\n" << text;
    }
    // A newline in the path, or an empty path, gives no entry text at all.
    EXPECT_EQ(autostart_entry_text("/x/a\nb"), "");
    EXPECT_EQ(autostart_entry_text(""), "");
}

}  // namespace
}  // namespace velmora
