/*
 * Checks the control table and the code that fills a Form from it. Names must be unique, and a
 * control is persisted exactly when its kind has a settings section. Lookup by name gives each
 * control's page and flags, and loading defaults writes texts, combo items, selections and list
 * columns, replacing them on a second load. Scheme colours must reach controls, combo items and
 * tab titles, both when applied directly and through the window handlers for a page switch or a
 * skin choice.
 */
#include "app/controls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>

#include "app/core.h"
#include "app/scheme.h"
#include "app/window_handlers.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

// settings_section returns an empty section for kinds that are not saved, so persisted must match
// a non-empty section. The per-section counts fix how many edit boxes, check boxes and combo boxes
// the settings store; adding or dropping a persisted control of these kinds means changing a count
// here.
TEST(ControlsTest, EveryNameOnceAndTheSavedKindsCounted) {
    std::set<std::string> names;
    std::map<std::string_view, int> saved;
    for (const auto& entry : controls()) {
        // set::insert reports false in .second for a name already seen, so a duplicate fails here
        // with that name printed.
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        const auto section = settings_section(entry.kind);
        EXPECT_EQ(entry.persisted, !section.empty()) << entry.name;
        if (entry.persisted) ++saved[section];
    }
    EXPECT_EQ(saved["编辑框"], 26);  // with the list's column widths
    EXPECT_EQ(saved["选择框"], 11);
    EXPECT_EQ(saved["组合框"], 8);
}

// Each control maps to the tab page it sits on; controls outside the tab pages, such as the timer,
// the hot-key label and the window itself, map to an empty page.
TEST(ControlsTest, PagesHoldTheirControls) {
    const std::map<std::string, std::string> where = {
        {"超级列表框_下载列表", "下载管理"}, {"按钮_下载4K", "视频解析"},      {"超级按钮_弹幕", "视频解析"},
        {"标签_弹幕数", "视频解析"},         {"图标列表框_文件管理", "文件管理"}, {"选择夹_设置", "程序设置"},
        {"下拉框_皮肤", "设置"},             {"按钮_最大线程数减2", "弹幕"},     {"编辑框_emby_api", "emby"},
        {"标签_cookies1", "登录"},           {"标签_声明内容", "关于"},           {"线程时钟", ""},
        {"热键标签", ""},                    {"分组框_弹出提示", ""},             {"窗口EX1", ""},
        {"下拉框_字幕", "弹幕"},             {"选择框_AI字幕", "弹幕"},           {"按钮_订阅", "下载管理"},
        {"超级列表框_订阅列表", "订阅"},     {"按钮_立即检查", "订阅"},           {"编辑框_订阅检查间隔", "订阅"},
        {"选择框_整个合集", "下载管理"},     {"下拉框_弹幕来源", "弹幕"},
    };
    for (const auto& [name, page] : where) {
        const ControlEntry* entry = find_control(name);
        // ASSERT stops this test before the null entry would be dereferenced on the next line.
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->page, page) << name;
    }
    // An unknown name gives nullptr rather than failing. masked is set on the cookies box and the
    // API key box but not on the URL box beside them.
    EXPECT_EQ(find_control("按钮_不存在"), nullptr);
    EXPECT_TRUE(find_control("编辑框_cookies")->masked);
    EXPECT_TRUE(find_control("编辑框_emby_api")->masked);
    EXPECT_FALSE(find_control("编辑框_emby_url")->masked);
    EXPECT_EQ(find_control("线程时钟")->interval, 1000);
    EXPECT_FALSE(find_control("热键标签")->shown);
}

// A control with no default, such as the cookies box or a like count, reads back empty after
// load_control_defaults.
TEST(ControlsTest, DefaultsLoadIntoTheForm) {
    Form form;
    load_control_defaults(form);
    EXPECT_EQ(form.text("编辑框_解析链接"), "BV1m341117Ex");
    EXPECT_EQ(form.text("编辑框_解析下载"), "BV1m341117Ex");
    EXPECT_EQ(form.text("编辑框_最大线程"), "5");
    EXPECT_EQ(form.text("编辑框_滚动弹幕大小"), "20");
    EXPECT_EQ(form.text("编辑框_弹幕样式"),
              "Style: R2L,黑体,大小参数,&H80FFFFFF,&H80FFFFFF,&H80000000,&H80000000,0,0,0,0,100,100,0.00,0.00,1,1.00,"
              "0.00,2,30,30,30,0");
    // substr counts bytes: the seven digits, their seven commas and the two Chinese characters at
    // three bytes each make 20.
    EXPECT_EQ(form.text("编辑框_屏蔽弹幕").substr(0, 20), "1,2,3,4,5,6,7,打卡");
    EXPECT_TRUE(form.text("编辑框_屏蔽弹幕").ends_with(",?,666,999,yyds,YYDS"));
    EXPECT_EQ(form.text("标签_当前版本"), "当前版本: 0.1.3");
    EXPECT_EQ(form.text("按钮_下载4K"), "视频下载");
    EXPECT_EQ(form.text("标签_点赞数"), "");  // no placeholder figures before a lookup
    EXPECT_EQ(form.text("窗口EX1"), "Velmora");
    EXPECT_EQ(form.text("编辑框_cookies"), "");

    // The hot-key combo holds 13 items, a none entry at index 0 and F1 to F12 at indices 1 to 12,
    // with index 0 selected so its text starts as the none title.
    ASSERT_EQ(form.combo_count("下拉框_热键"), 13);
    EXPECT_EQ(form.combo_item("下拉框_热键", 0).title, "无");  // no hot key until one is chosen
    EXPECT_EQ(form.combo_item("下拉框_热键", 1).title, "F1");
    EXPECT_EQ(form.combo_item("下拉框_热键", 12).title, "F12");
    EXPECT_EQ(form.selected("下拉框_热键"), 0);
    EXPECT_EQ(form.text("下拉框_热键"), "无");
    ASSERT_EQ(form.combo_count("下拉框_皮肤"), 2);
    EXPECT_EQ(form.combo_item("下拉框_皮肤", 1).title, "白色");
    EXPECT_EQ(form.selected("下拉框_皮肤"), 0);
    EXPECT_EQ(form.combo_item("下拉框_默认编码", 1).title, "H.265");
    // The part combo starts with no items; a lookup fills it.
    EXPECT_EQ(form.combo_count("下拉框_视频part"), 0);

    const auto columns = form.columns("超级列表框_下载列表");
    ASSERT_EQ(columns.size(), 10u);
    EXPECT_EQ(columns[0].width, 1);
    EXPECT_EQ(columns[2].title, "标题");
    EXPECT_EQ(columns[9].title, "状态");
}

// Defaults clear the items before adding them, so a second load leaves 13 hot keys rather than 26,
// and the skin selection changed to 1 is put back to 0.
TEST(ControlsTest, LoadingDefaultsAgainReplacesItemsInsteadOfAddingThem) {
    Form form;
    load_control_defaults(form);
    form.set_selected("下拉框_皮肤", 1);
    load_control_defaults(form);
    EXPECT_EQ(form.combo_count("下拉框_热键"), 13);
    EXPECT_EQ(form.selected("下拉框_皮肤"), 0);
}

// apply_scheme_colours writes one text colour to the shared atomic, to the controls, to each combo
// item and to the selected tab's title. Other tab titles get inactive_tab_colour of it and the
// about text gets about_text_colour of it.
TEST(SchemeTest, DarkAndLightSchemesColourTextAndTabs) {
    Form form;
    std::atomic<Argb> text_colour{0};
    load_control_defaults(form);
    apply_scheme_colours(form, text_colour, 1);
    EXPECT_EQ(text_colour.load(), 0xFFFFFFFFu);
    EXPECT_EQ(form.colour("窗口EX1"), 0xFFFFFFFFu);
    EXPECT_EQ(form.colour("编辑框_下载路径"), 0xFFFFFFFFu);
    EXPECT_EQ(form.colour("标签_呼出快捷键"), 0xFFFFFFFFu);
    EXPECT_EQ(form.combo_item("下拉框_热键", 3).colour, 0xFFFFFFFFu);
    EXPECT_EQ(form.tab_title_colour("选择夹_组件", 0), 0xFFFFFFFFu);
    EXPECT_EQ(form.tab_title_colour("选择夹_组件", 3), inactive_tab_colour(0xFFFFFFFFu));
    EXPECT_EQ(form.colour("标签_声明内容"), about_text_colour(0xFFFFFFFFu));

    // The choice is changed first so the next call can show that recolouring the items leaves both
    // the selection and the text alone.
    form.set_selected("下拉框_热键", 4);
    form.set_text("下拉框_热键", "F5");
    apply_scheme_colours(form, text_colour, 2);
    EXPECT_EQ(text_colour.load(), 0xFE000000u);
    EXPECT_EQ(form.colour("选择框_开机启动"), 0xFE000000u);
    EXPECT_EQ(form.combo_item("下拉框_热键", 3).colour, 0xFE000000u);
    EXPECT_EQ(form.selected("下拉框_热键"), 4);  // recolouring keeps the choice
    EXPECT_EQ(form.text("下拉框_热键"), "F5");

    apply_scheme_colours(form, text_colour, 7);  // no such scheme: the colours stay
    EXPECT_EQ(text_colour.load(), 0xFE000000u);
    EXPECT_EQ(form.colour("窗口EX1"), 0xFE000000u);
}

// Switching 选择夹_设置 to page 2 greys the title of page 0 and colours page 2. Choosing skin 1 through
// the handlers then gives the colour that scheme 2 gave above, and both titles are repainted in
// it.
TEST(SchemeTest, PageSwitchGreysThePageLeft) {
    TempHome home;  // a scheme change saves the settings first
    Core core;
    Form& form = core.form;
    load_control_defaults(form);
    apply_scheme_colours(form, core.scheme_text_colour, 1);
    install_window_handlers(core);
    // The form's page is set as the widget would set it before it raises PageSwitch.
    form.set_tab_page("选择夹_设置", 2);
    core.actions.ui_event("选择夹_设置", UiEvent::PageSwitch, 2, 0);
    EXPECT_EQ(form.tab_title_colour("选择夹_设置", 0), inactive_tab_colour(0xFFFFFFFFu));
    EXPECT_EQ(form.tab_title_colour("选择夹_设置", 2), 0xFFFFFFFFu);

    // The skin change runs through the settings, which is why TempHome gives them a home to save
    // into.
    core.actions.ui_event("下拉框_皮肤", UiEvent::Selected, 1);
    EXPECT_EQ(core.scheme_text_colour.load(), 0xFE000000u);
    EXPECT_EQ(form.tab_title_colour("选择夹_设置", 2), 0xFE000000u);
    EXPECT_EQ(form.tab_title_colour("选择夹_设置", 0), inactive_tab_colour(0xFE000000u));
}

}  // namespace
}  // namespace velmora
