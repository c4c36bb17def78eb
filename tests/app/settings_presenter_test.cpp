// The settings controls and the typed settings stay equal both ways, and the program starts with them equal.
#include "app/settings_presenter.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/controls.h"
#include "app/core.h"
#include "app/start_up.h"
#include "library/danmaku.h"
#include "support/ass_text.h"
#include "support/demo_catalogue.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

// A presenter with defaults loaded and started, and no desktop or settings file, so these tests
// check only the two-way sync between controls and settings.
class SettingsPresenterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        load_control_defaults(form);
        core.settings_presenter.start();
    }
    Core core;
    Form& form = core.form;
};

// The switches of the settings page and the field each one stands for.
const std::pair<const char*, bool Settings::*> kSwitches[] = {
    {"选择框_按类型分组", &Settings::group_by_category},   {"选择框_按演员分组", &Settings::group_by_uploader},
    {"选择框_默认下载最高画质", &Settings::split_streams}, {"选择框_监控剪辑版", &Settings::watch_clipboard},
    {"选择框_自动弹出窗", &Settings::raise_on_lookup},     {"选择框_最小化到托盘", &Settings::hide_to_tray},
    {"选择框_AI字幕", &Settings::ai_subtitles},
};

// The boxes of the settings page whose text is the setting as it stands.
const std::pair<const char*, std::string Settings::*> kTexts[] = {
    {"编辑框_下载路径", &Settings::download_folder},
    {"编辑框_cookies", &Settings::cookies},
    {"编辑框_滚动弹幕大小", &Settings::danmaku_scroll_size},
    {"编辑框_固定弹幕大小", &Settings::danmaku_fixed_size},
    {"编辑框_屏蔽弹幕", &Settings::danmaku_block_list},
    {"编辑框_弹幕样式", &Settings::danmaku_style},
    {"编辑框_emby_url", &Settings::media_server},
    {"编辑框_emby_api", &Settings::media_server_key},
};

TEST_F(SettingsPresenterTest, StartTakesTheControlsStartValues) {
    const Settings settings = core.settings.get();
    EXPECT_EQ(settings.max_threads, 5);
    EXPECT_EQ(settings.codec, 0);
    EXPECT_TRUE(settings.subtitles);  // 下载
    EXPECT_FALSE(settings.nfo_clean_fields);  // 按原格式
    EXPECT_FALSE(settings.ai_subtitles);
    // The text boxes map one to one, with no parsing, so each field must equal its box's start
    // text.
    for (const auto& [control, field] : kTexts) EXPECT_EQ(settings.*field, form.text(control)) << control;
    for (const auto& [control, field] : kSwitches) EXPECT_EQ(settings.*field, form.checked(control)) << control;
}

TEST_F(SettingsPresenterTest, AnEditOfAControlChangesItsSetting) {
    struct Case {
        std::string name;
        std::function<void(Form&)> edit;
        std::function<bool(const Settings&)> holds;
    };
    // Parsing rules for the number boxes. An empty or non-numeric worker limit reads as 0, and one
    // too large for an int reads as INT_MAX. Segments are capped at 16, and non-numeric segments
    // read as 1. Check minutes are capped at kMostCheckMinutes. In the combos, an index is the
    // value: codec 0, 1 and 2 are H.264, H.265 and AV1, and 字幕 index 1 means no subtitles.
    std::vector<Case> cases = {
        {"worker limit", [](Form& f) { f.set_text("编辑框_最大线程", "7"); },
         [](const Settings& s) { return s.max_threads == 7; }},
        {"worker limit empty", [](Form& f) { f.set_text("编辑框_最大线程", ""); },
         [](const Settings& s) { return s.max_threads == 0; }},
        {"worker limit past int", [](Form& f) { f.set_text("编辑框_最大线程", "99999999999"); },
         [](const Settings& s) { return s.max_threads == INT_MAX; }},
        {"worker limit not a number", [](Form& f) { f.set_text("编辑框_最大线程", "abc"); },
         [](const Settings& s) { return s.max_threads == 0; }},
        {"segments", [](Form& f) { f.set_text("编辑框_分段数", "8"); }, [](const Settings& s) { return s.segments == 8; }},
        {"segments above 16", [](Form& f) { f.set_text("编辑框_分段数", "40"); },
         [](const Settings& s) { return s.segments == 16; }},
        {"segments not a number", [](Form& f) { f.set_text("编辑框_分段数", "abc"); },
         [](const Settings& s) { return s.segments == 1; }},
        {"subscription checks", [](Form& f) { f.set_text("编辑框_订阅检查间隔", "30"); },
         [](const Settings& s) { return s.subscription_check_minutes == 30; }},
        {"subscription checks past a week", [](Form& f) { f.set_text("编辑框_订阅检查间隔", "99999999"); },
         [](const Settings& s) { return s.subscription_check_minutes == kMostCheckMinutes; }},
        {"codec H.265", [](Form& f) { f.set_selected("下拉框_默认编码", 1); },
         [](const Settings& s) { return s.codec == 1; }},
        {"codec AV1", [](Form& f) { f.set_selected("下拉框_默认编码", 2); },
         [](const Settings& s) { return s.codec == 2; }},
        {"codec back to H.264", [](Form& f) { f.set_selected("下拉框_默认编码", 0); },
         [](const Settings& s) { return s.codec == 0; }},
        {"subtitles 不下载", [](Form& f) { f.set_selected("下拉框_字幕", 1); },
         [](const Settings& s) { return !s.subtitles; }},
        {"subtitles 下载", [](Form& f) { f.set_selected("下拉框_字幕", 0); },
         [](const Settings& s) { return s.subtitles; }},
        {"NFO 仅分区与视频标签", [](Form& f) { f.set_selected("下拉框_NFO分类", 1); },
         [](const Settings& s) { return s.nfo_clean_fields; }},
        {"NFO 按原格式", [](Form& f) { f.set_selected("下拉框_NFO分类", 0); },
         [](const Settings& s) { return !s.nfo_clean_fields; }},
        {"danmaku from the XML", [](Form& f) { f.set_selected("下拉框_弹幕来源", 1); },
         [](const Settings& s) { return s.danmaku_source == DanmakuSource::xml; }},
        {"danmaku from the segments", [](Form& f) { f.set_selected("下拉框_弹幕来源", 0); },
         [](const Settings& s) { return s.danmaku_source == DanmakuSource::segments; }},
    };
    for (const auto& [control, field] : kTexts) {
        // The value names its control, so a box written into the wrong field fails.
        const std::string value = std::string("值 of ") + control;
        cases.push_back({control, [control, value](Form& f) { f.set_text(control, value); },
                         [field, value](const Settings& s) { return s.*field == value; }});
    }
    // Each switch is set on and then off, so a pass cannot come from a value that was already
    // there.
    for (const bool on : {true, false}) {
        for (const auto& [control, field] : kSwitches) {
            cases.push_back({std::string(control) + (on ? " on" : " off"),
                             [control, on](Form& f) { f.set_checked(control, on); },
                             [field, on](const Settings& s) { return s.*field == on; }});
        }
    }
    // All the cases share one form and one set of settings. Each is checked right after its edit,
    // so the update must be synchronous.
    for (const Case& c : cases) {
        c.edit(form);
        EXPECT_TRUE(c.holds(core.settings.get())) << c.name;
    }
}

TEST_F(SettingsPresenterTest, AChangeOfTheSettingsShowsInItsControl) {
    struct Case {
        std::string name;
        std::function<void(Settings&)> change;
        std::function<bool(const Form&)> shows;
    };
    // The reverse mapping: numbers are written to their boxes as decimal text, and booleans and
    // the danmaku source as combo indexes.
    std::vector<Case> cases = {
        {"worker limit", [](Settings& s) { s.max_threads = 7; },
         [](const Form& f) { return f.text("编辑框_最大线程") == "7"; }},
        {"segments", [](Settings& s) { s.segments = 6; }, [](const Form& f) { return f.text("编辑框_分段数") == "6"; }},
        {"subscription checks", [](Settings& s) { s.subscription_check_minutes = 15; },
         [](const Form& f) { return f.text("编辑框_订阅检查间隔") == "15"; }},
        {"codec H.265", [](Settings& s) { s.codec = 1; },
         [](const Form& f) { return f.selected("下拉框_默认编码") == 1; }},
        {"codec AV1", [](Settings& s) { s.codec = 2; },
         [](const Form& f) { return f.selected("下拉框_默认编码") == 2; }},
        {"codec H.264", [](Settings& s) { s.codec = 0; },
         [](const Form& f) { return f.selected("下拉框_默认编码") == 0; }},
        {"no subtitles", [](Settings& s) { s.subtitles = false; },
         [](const Form& f) { return f.selected("下拉框_字幕") == 1; }},
        {"subtitles", [](Settings& s) { s.subtitles = true; },
         [](const Form& f) { return f.selected("下拉框_字幕") == 0; }},
        {"clean NFO fields", [](Settings& s) { s.nfo_clean_fields = true; },
         [](const Form& f) { return f.selected("下拉框_NFO分类") == 1; }},
        {"danmaku XML", [](Settings& s) { s.danmaku_source = DanmakuSource::xml; },
         [](const Form& f) { return f.selected("下拉框_弹幕来源") == 1; }},
        {"danmaku segments", [](Settings& s) { s.danmaku_source = DanmakuSource::segments; },
         [](const Form& f) { return f.selected("下拉框_弹幕来源") == 0; }},
    };
    for (const auto& [control, field] : kTexts) {
        const std::string value = std::string("新 ") + control;
        cases.push_back({control, [field, value](Settings& s) { s.*field = value; },
                         [control, value](const Form& f) { return f.text(control) == value; }});
    }
    for (const bool on : {true, false}) {
        for (const auto& [control, field] : kSwitches) {
            cases.push_back({std::string(control) + (on ? " on" : " off"), [field, on](Settings& s) { s.*field = on; },
                             [control, on](const Form& f) { return f.checked(control) == on; }});
        }
    }
    for (const Case& c : cases) {
        core.settings.update(c.change);
        EXPECT_TRUE(c.shows(form)) << c.name;
    }
}

TEST_F(SettingsPresenterTest, WhatNoControlHoldsIsKeptAndAnEditInProgressStays) {
    ServiceHosts hosts;
    hosts.api = "http://127.0.0.1:9";
    // hosts and ffmpeg have no control, so they can only survive the later edit if an edit changes
    // just its own field instead of rebuilding the settings from the form.
    core.settings.update([&](Settings& s) {
        s.hosts = hosts;
        s.ffmpeg = "/opt/ff/ffmpeg";
    });
    form.set_text("编辑框_cookies", "SESSDATA=1");
    EXPECT_EQ(core.settings.get().hosts, hosts);
    EXPECT_EQ(core.settings.get().ffmpeg, "/opt/ff/ffmpeg");

    // The user has typed "07": the limit is 7, and a change elsewhere does not rewrite the box as "7".
    form.set_text("编辑框_最大线程", "07");
    EXPECT_EQ(core.settings.get().max_threads, 7);
    core.settings.update([](Settings& s) { s.cookies = "SESSDATA=2"; });
    // The box keeps "07" after the cookies change, while 编辑框_cookies shows the new session.
    EXPECT_EQ(form.text("编辑框_最大线程"), "07");
    EXPECT_EQ(form.text("编辑框_cookies"), "SESSDATA=2");
}

// A login's refresh token stays with its session when the box shows it, and goes when another is typed in.
TEST_F(SettingsPresenterTest, ASessionTypedInDropsTheRefreshTokenOfTheOneBefore) {
    core.settings.update([](Settings& s) {
        s.cookies = "SESSDATA=logged-in";
        s.refresh_token = "token-1";
    });
    EXPECT_EQ(form.text("编辑框_cookies"), "SESSDATA=logged-in");
    // An edit of another control leaves the token alone.
    form.set_text("编辑框_最大线程", "3");
    EXPECT_EQ(core.settings.get().refresh_token, "token-1");
    form.set_text("编辑框_cookies", "SESSDATA=typed");
    EXPECT_EQ(core.settings.get().cookies, "SESSDATA=typed");
    // Typing a different session into the box clears the token of the one before.
    EXPECT_EQ(core.settings.get().refresh_token, "");
}

// A change on the settings page applies to the next file made from the settings: danmaku and folder layout.
TEST_F(SettingsPresenterTest, DanmakuAndLayoutFollowTheControls) {
    // The document holds one scrolling and one fixed comment. The block list holds text to drop,
    // so blocking "第一条弹幕" removes the first and keeps the second.
    const std::string document = demo_comment_document(5001);  // a scrolling "第一条弹幕" and a fixed "顶部弹幕"
    form.set_text("编辑框_屏蔽弹幕", "第一条弹幕");
    std::string ass = ass_text(document, "5001", "BV1", core.settings.get().danmaku());
    EXPECT_EQ(ass.find("第一条弹幕"), std::string::npos);
    EXPECT_NE(ass.find("顶部弹幕"), std::string::npos);

    // "yyds" matches neither comment, so both stay. The scroll size fills the style's size slot,
    // which gives "Style: R2L,黑体,30,".
    form.set_text("编辑框_屏蔽弹幕", "yyds");
    form.set_text("编辑框_滚动弹幕大小", "30");
    ass = ass_text(document, "5001", "BV1", core.settings.get().danmaku());
    EXPECT_NE(ass.find("第一条弹幕"), std::string::npos);
    EXPECT_NE(ass.find("Style: R2L,黑体,30,"), std::string::npos);

    form.set_text("编辑框_下载路径", "/some/where");
    form.set_checked("选择框_按类型分组", true);
    form.set_checked("选择框_按演员分组", false);
    // layout() takes the box's text and both grouping switches as they stand now.
    const LayoutSettings layout = core.settings.get().layout();
    EXPECT_EQ(layout.download_box, "/some/where");
    EXPECT_TRUE(layout.group_by_category);
    EXPECT_FALSE(layout.group_by_uploader);
}

// The program's start: folders, the service and tool sections, the controls' values as settings, the scheme and
// the window's handlers, which then change the settings through the controls.
TEST(StartUp, PreparedStateReadsTheFileAndFollowsTheControls) {
    TempHome home;
    std::filesystem::create_directories(home.path() + "/配置");
    // Only main_site and ffmpeg are set. The other hosts must keep their ServiceHosts defaults,
    // and the worker limit comes from the controls' start value of 5.
    std::ofstream(home.path() + "/配置/Velmora配置.ini") << "[服务]\n主站=http://127.0.0.1:9\n[工具]\nffmpeg=/opt/ff\n";
    Core core;
    prepare_program_state(core);

    EXPECT_TRUE(std::filesystem::is_directory(home.path() + "/下载"));
    EXPECT_TRUE(std::filesystem::is_directory(home.path() + "/头像"));
    const Settings settings = core.settings.get();
    EXPECT_EQ(settings.hosts.main_site, "http://127.0.0.1:9");
    EXPECT_EQ(settings.hosts.api, ServiceHosts{}.api);
    EXPECT_EQ(settings.ffmpeg, "/opt/ff");
    EXPECT_EQ(settings.max_threads, 5);
    EXPECT_EQ(core.scheme_text_colour.load(), 0xFFFFFFFFu);

    // click returns true when a handler is installed for the control. Here the handler adds one to
    // the limit, taking it from 5 to 6.
    ASSERT_TRUE(core.actions.click("按钮_最大线程数加"));
    EXPECT_EQ(core.settings.get().max_threads, 6);
    core.settings.update([](Settings& s) { s.max_threads = 10; });
    // After the update sets 10, the box already shows 10, and the plus button leaves both the box
    // and the setting at 10.
    core.actions.click("按钮_最大线程数加");  // kept at 10
    EXPECT_EQ(core.form.text("编辑框_最大线程"), "10");
    EXPECT_EQ(core.settings.get().max_threads, 10);
}

}  // namespace
}  // namespace velmora
