// The controls through the settings file: every kind comes back as it was saved, the credentials are sealed, a
// restart restores what the user left, and the file follows the edits without waiting for a clean exit.
#include "app/window_state.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "app/controls.h"
#include "app/core.h"
#include "config/file_values.h"
#include "config/ini_file.h"
#include "app/scheme.h"
#include "config/secret_box.h"
#include "config/service_settings.h"
#include "config/stored_settings.h"
#include "app/start_up.h"
#include "foundation/run_detached.h"
#include "library/danmaku.h"
#include "support/fake_desktop.h"
#include "support/refused_port.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

unsigned mode_of(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// A fresh home folder whose service hosts refuse every connection, so the login check of a start with cookies
// ends at once.
struct Home : TempHome {
    Home() {
        IniFile file;
        for (const char* key : {kMainSiteKey, kApiKey, kPassportKey, kCommentKey, kSpaceKey})
            file.set_value(kServiceSection, key, nowhere.base_url());
        file.save(settings_path());
    }
    RefusedPort nowhere;
};

// A program's start as main makes it, with a recording desktop.
struct Program {
    Program() {
        core.desktop.install(&desk);
        prepare_program_state(core);
    }
    ~Program() { wait_until_idle(); }
    FakeDesktop desk;
    Core core;
    Form& form = core.form;
};

// The settings as the settings file gives them, without a program around them. A program started with cookies
// checks the session in the background and may end it; what the file holds is asked here.
Settings restored() {
    SettingsFile file(settings_path());
    return load_settings(file).settings;
}

const std::string kTwoLineStyle = std::string(kDefaultDanmakuStyle) + "\nStyle: Top,黑体,大小参数";

TEST(SettingsFile, EveryKindOfControlComesBackAsSaved) {
    Home home;
    const std::string big(20000, 'x');
    const ComboValue parts{{{"P1 \"引\" <|> a<||>b", 11}, {"P2\n#2", -4}, {"", 0}}, 1, "P2 edit \"x\""};
    {
        Program first;
        Form& form = first.form;
        form.set_text(control::编辑框_弹幕样式, kTwoLineStyle);
        form.set_text(control::编辑框_视频标题, "a \"quoted\" title with ><br>< and #引号 inside");
        form.set_text(control::编辑框_视频描述, big);
        form.set_text(control::编辑框_emby_api, "0123456789abcdef");
        form.set_checked(control::选择框_按演员分组, true);
        form.set_checked(control::选择框_自动弹出窗, true);
        form.clear_combo_items(control::下拉框_视频part);
        for (const auto& item : parts.items) form.add_combo_item(control::下拉框_视频part, {item.title, item.data, 0});
        form.set_selected(control::下拉框_视频part, parts.selected);
        form.set_text(control::下拉框_视频part, parts.text);
        form.clear_combo_items(control::下拉框_默认下载源);  // an empty combo
        form.set_selected(control::下拉框_默认下载源, -1);
        form.set_text(control::下拉框_默认下载源, "");
        ASSERT_TRUE(first.core.settings_saver.save());
    }
    // Every value is one line of the file.
    IniFile file;
    ASSERT_TRUE(file.load(settings_path()));
    EXPECT_EQ(file.value("编辑框", "编辑框_弹幕样式"),
              std::string(kDefaultDanmakuStyle) + "><br><Style: Top,黑体,大小参数");
    EXPECT_EQ(file.value("选择框", "选择框_按演员分组"), "真");
    EXPECT_EQ(file.value("组合框", "下拉框_视频part"), "P1 #引号引#引号 #小于|#大于 a#小于||#大于b<|>11<||>P2><br><#井号2<|>-4<||><|>0<||>1<|>P2 edit #引号x#引号");
    // What kept its start value is not written: the file holds what the user changed.
    EXPECT_EQ(file.value("选择框", "选择框_按类型分组"), std::nullopt);
    EXPECT_EQ(file.value("组合框", "下拉框_默认下载源"), std::nullopt);

    Program again;
    Form& form = again.form;
    EXPECT_EQ(form.text(control::编辑框_弹幕样式), kTwoLineStyle);
    EXPECT_EQ(form.text(control::编辑框_视频标题), "a \"quoted\" title with ><br>< and #引号 inside");
    EXPECT_EQ(form.text(control::编辑框_视频描述), big);  // whole, not cut at 10,239 bytes
    EXPECT_EQ(form.text(control::编辑框_emby_api), "0123456789abcdef");
    EXPECT_TRUE(form.checked(control::选择框_按演员分组));
    EXPECT_TRUE(form.checked(control::选择框_自动弹出窗));
    EXPECT_FALSE(form.checked(control::选择框_按类型分组));
    ASSERT_EQ(form.combo_count(control::下拉框_视频part), 3);
    for (int i = 0; i < 3; ++i) {
        const ComboItem item = form.combo_item(control::下拉框_视频part, i);
        EXPECT_EQ(item.title, parts.items[static_cast<std::size_t>(i)].title);
        EXPECT_EQ(item.data, parts.items[static_cast<std::size_t>(i)].data);
        EXPECT_EQ(item.colour, scheme_colour(1));
    }
    EXPECT_EQ(form.selected(control::下拉框_视频part), 1);
    EXPECT_EQ(form.text(control::下拉框_视频part), parts.text);
    EXPECT_EQ(form.combo_count(control::下拉框_默认下载源), 0);
    EXPECT_EQ(form.selected(control::下拉框_默认下载源), -1);
    // Settings the core acts on follow the restored controls.
    EXPECT_TRUE(again.core.settings.get().group_by_uploader);
    EXPECT_EQ(again.core.settings.get().danmaku_style, kTwoLineStyle);
}

TEST(SettingsFile, AFirstStartKeepsTheLayoutValuesAndAnEmptyValueKeepsTheControlsOwn) {
    Home home;
    {
        Program first;
        EXPECT_EQ(first.form.text(control::编辑框_最大线程), "5");
        EXPECT_EQ(first.form.selected(control::下拉框_皮肤), 0);
        EXPECT_EQ(first.core.scheme_text_colour.load(), scheme_colour(1));
        EXPECT_EQ(first.form.text(control::标签_当前版本), "当前版本: 0.1.3");
        first.form.set_text(control::编辑框_滚动弹幕大小, "");
        first.core.shut_down();
        EXPECT_EQ(first.desk.end_codes(), std::vector<int>{0});
    }
    IniFile file;
    ASSERT_TRUE(file.load(settings_path()));
    EXPECT_EQ(file.value("编辑框", "编辑框_滚动弹幕大小"), "");
    Program again;
    EXPECT_EQ(again.form.text(control::编辑框_滚动弹幕大小), kDefaultDanmakuSize);
}

TEST(SettingsFile, TheUsersChoicesSurviveARestart) {
    Home home;
    {
        Program first;
        Form& form = first.form;
        form.set_text(control::编辑框_cookies, "SESSDATA=abc; bili_jct=def");
        first.desk.answer_folders({home.path() + "/library"});
        first.core.actions.click(control::按钮_更改目录);
        form.set_text(control::编辑框_最大线程, "3");
        form.set_checked(control::选择框_按类型分组, true);
        // 白色, as the view reports a choice: the form holds it, then the event runs.
        form.set_selected(control::下拉框_皮肤, 1);
        form.set_text(control::下拉框_皮肤, "白色");
        first.core.actions.ui_event(control::下拉框_皮肤, UiEvent::Selected, 1, 0);
        EXPECT_EQ(first.core.scheme_text_colour.load(), scheme_colour(2));
        first.core.shut_down();
    }
    EXPECT_EQ(restored().cookies, "SESSDATA=abc; bili_jct=def");
    Program again;
    const Settings settings = again.core.settings.get();
    EXPECT_EQ(settings.download_folder, home.path() + "/library");
    EXPECT_EQ(settings.max_threads, 3);
    EXPECT_TRUE(settings.group_by_category);
    EXPECT_EQ(again.form.selected(control::下拉框_皮肤), 1);
    EXPECT_EQ(again.core.scheme_text_colour.load(), scheme_colour(2));
    EXPECT_EQ(again.form.colour(control::编辑框_下载路径), scheme_colour(2));
}

TEST(SettingsFile, CredentialsAreSealedAndOnlyTheirOwnerReadsTheFiles) {
    Home home;
    const std::string cookies = "SESSDATA=secret-session-value; bili_jct=token";
    const std::string key = "emby-access-key-42";
    {
        Program first;
        first.form.set_text(control::编辑框_cookies, cookies);
        first.form.set_text(control::编辑框_emby_api, key);
        ASSERT_TRUE(first.core.settings_saver.save());
    }
    const std::string bytes = file_bytes(settings_path());
    EXPECT_EQ(bytes.find("secret-session-value"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find(key), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(std::string("编辑框_cookies=") + std::string(kSealedPrefix)), std::string::npos) << bytes;
    EXPECT_EQ(mode_of(settings_path()), 0600u);
    EXPECT_EQ(secret_key_path(), home.config() + "/velmora/secret.key");
    EXPECT_EQ(mode_of(secret_key_path()), 0600u);

    const Settings again = restored();
    EXPECT_EQ(again.cookies, cookies);
    EXPECT_EQ(again.media_server_key, key);
}

// The window started before a login on the command line: its saves keep the new session and it takes it.
TEST(SettingsFile, TheWindowKeepsASessionAnotherProgramStored) {
    Home home;
    Program window;
    {
        SettingsFile file(settings_path());
        SettingsStore store;
        store.set(load_settings(file).settings);
        store.update([](Settings& s) { s.cookies = "SESSDATA=from-the-cli"; });
        ASSERT_TRUE(save_settings(file, store));
    }
    window.form.set_text(control::编辑框_视频标题, "an edit of the window");
    window.form.set_text(control::编辑框_下载路径, "/media/window");
    ASSERT_TRUE(window.core.settings_saver.save());
    EXPECT_EQ(restored().cookies, "SESSDATA=from-the-cli");
    EXPECT_EQ(restored().download_folder, "/media/window");
    EXPECT_EQ(window.core.settings.get().cookies, "SESSDATA=from-the-cli");
    EXPECT_EQ(window.form.text(control::编辑框_cookies), "SESSDATA=from-the-cli");
}

// A lost key: the notice at start, and the window's saves leave the sealed session as it is.
TEST(SettingsFile, ASessionThatCannotBeOpenedIsToldAndKept) {
    Home home;
    {
        Program first;
        first.form.set_text(control::编辑框_cookies, "SESSDATA=kept");
        ASSERT_TRUE(first.core.settings_saver.save());
    }
    IniFile file;
    ASSERT_TRUE(file.load(settings_path()));
    const std::string sealed = file.value("编辑框", "编辑框_cookies").value_or("");
    ASSERT_TRUE(sealed.starts_with(kSealedPrefix));
    ASSERT_TRUE(std::filesystem::remove(secret_key_path()));

    Program again;
    show_start_notices(again.core);
    ASSERT_EQ(again.desk.notices().size(), 1u);
    EXPECT_EQ(again.desk.notices()[0].text, "登录信息无法解密,请重新登录");
    EXPECT_EQ(again.form.text(control::编辑框_cookies), "");
    again.form.set_text(control::编辑框_下载路径, "/media/meanwhile");
    again.core.shut_down();
    ASSERT_TRUE(file.load(settings_path()));
    EXPECT_EQ(file.value("编辑框", "编辑框_cookies"), sealed);
    EXPECT_EQ(file.value("编辑框", "编辑框_下载路径"), "/media/meanwhile");
}

TEST(SettingsFile, TheClockWritesEditsWithoutAnExit) {
    Home home;
    Program program;
    program.core.actions.ui_event(control::线程时钟, UiEvent::Tick);
    ASSERT_TRUE(wait_until_idle());
    program.form.set_text(control::编辑框_下载路径, "/media/after-an-edit");
    program.core.actions.ui_event(control::线程时钟, UiEvent::Tick);
    ASSERT_TRUE(wait_until_idle());
    IniFile file;
    ASSERT_TRUE(file.load(settings_path()));
    EXPECT_EQ(file.value("编辑框", "编辑框_下载路径"), "/media/after-an-edit");
}

// A program killed outright after an edit: the edit is in the file, and the file is whole.
TEST(SettingsFile, AnEditSurvivesAKillOfTheProgram) {
    Home home;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Program program;
        program.form.set_text(control::编辑框_下载路径, "/media/before-the-kill");
        for (;;) {  // the window's clock, until killed
            program.core.actions.ui_event(control::线程时钟, UiEvent::Tick);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool written = false;
    while (!written && std::chrono::steady_clock::now() < give_up) {
        written = file_bytes(settings_path()).find("/media/before-the-kill") != std::string::npos;
        if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(written);
    EXPECT_TRUE(WIFSIGNALED(status));

    Program again;
    EXPECT_EQ(again.core.settings.get().download_folder, "/media/before-the-kill");
    EXPECT_EQ(again.form.text(control::下拉框_热键), "无");  // the rest of the file is there too
}

}  // namespace
}  // namespace velmora
