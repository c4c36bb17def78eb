/*
 * Builds, once, the table that describes every control of the main window: its kind, its page, its
 * caption, its starting text, items or state, and whether it is persisted. Small builder functions
 * set the fields each kind needs, and build_table assembles the entries page by page. Callers read
 * the table through controls() and find_control. settings_section tells which section of the
 * settings file a kind's value goes in, and load_control_defaults writes every entry's starting
 * state into a Form.
 */
#include "app/control_names.h"
#include "app/controls.h"

#include <utility>

#include "library/danmaku.h"
#include "service/media_server.h"

namespace velmora {

namespace {

// This is the starting text of both link boxes, 编辑框_解析下载 and 编辑框_解析链接.
constexpr const char* sample_link = "BV1m341117Ex";
// This is the caption of 标签_弹幕样式; it names, in order, the fields of a Style line as edited in
// 编辑框_弹幕样式.
constexpr const char* style_legend =
    "Style:风格名称, 字体名称, 字体大小, 主题颜色,次要颜色, 边框颜色, 阴影颜色,粗体, 斜体,下划线, 删除线, 横向缩放, "
    "纵向缩放, 字间距, 旋转, 边框样式, 边框宽度, 阴影距离, 对齐方式,字幕距左边, 字幕距右边, 字幕高度, 编码";
// This is the caption of 标签_声明内容 on the 关于 page: five numbered lines joined by line breaks.
constexpr const char* disclaimer =
    "1.本软件只提供视频解析，不提供任何资源上传、存储到服务器的功能。\n"
    "2.本软件仅解析来自B站的内容，不会对解析到的音视频进行二次编码。\n"
    "3.本软件解析得到的所有内容均来自B站UP主上传、分享，其版权均归原作者所有。内容提供者、上传者(UP主)"
    "应对其提供.上传的内容承担全部责任。\n"
    "4.本软件提供的所有资源，仅可用作学习交流使用，未经原作者授权，禁止用于其他用途。请在下载24小时内删除。"
    "为尊重作者版权，请前往资源的原始发布网站观看，支持原创，谢谢。\n"
    "5.因使用本软件产生的版权问题，软件作者概不负责。";

// The base builder sets only name, kind, page and caption and leaves every other field at
// ControlEntry's default. In particular, persisted is set only by the builders below or by hand.
ControlEntry make(std::string name, ControlKind kind, std::string page, std::string caption = {}) {
    ControlEntry entry;
    entry.name = std::move(name);
    entry.kind = kind;
    entry.page = std::move(page);
    entry.caption = std::move(caption);
    return entry;
}

// Every edit is persisted, hidden ones included. text is the value load_control_defaults writes
// into the box.
ControlEntry edit(std::string name, std::string page, std::string caption, std::string text = {}) {
    ControlEntry entry = make(std::move(name), ControlKind::Edit, std::move(page), std::move(caption));
    entry.text = std::move(text);
    entry.persisted = true;
    return entry;
}

// Used for the emby API key box and the cookies box.
ControlEntry credential(ControlEntry entry) {
    entry.masked = true;
    entry.secret = true;
    return entry;
}

// Empty by default: the downloads then go to the home folder's 下载/, which the box shows greyed.
ControlEntry folder_box(ControlEntry entry) {
    entry.download_folder = true;
    return entry;
}

ControlEntry multiline(ControlEntry entry) {
    entry.multiline = true;
    return entry;
}

// check() always places the box on 设置. A box meant for another page either has its page
// overwritten afterwards, as 选择框_AI字幕 and 选择框_刷新媒体库 do, or is built with make and persisted by
// hand.
ControlEntry check(std::string name, std::string caption, std::string tip = {}) {
    ControlEntry entry = make(std::move(name), ControlKind::CheckBox, "设置", std::move(caption));
    entry.persisted = true;
    entry.tip = std::move(tip);
    return entry;
}

// selected must be -1 or a valid index into items, because load_control_defaults reads
// items[selected] for the combo's text. With -1 the text is empty.
ControlEntry combo(std::string name, std::string page, std::string caption, std::vector<std::string> items = {},
                  int selected = -1) {
    ControlEntry entry = make(std::move(name), ControlKind::Combo, std::move(page), std::move(caption));
    entry.items = std::move(items);
    entry.selected = selected;
    entry.persisted = true;
    return entry;
}

// Tab controls start on page 0 and are not persisted; their page titles go into items.
ControlEntry tabs(std::string name, std::string page, std::vector<std::string> titles) {
    ControlEntry entry = make(std::move(name), ControlKind::Tab, std::move(page));
    entry.items = std::move(titles);
    entry.selected = 0;
    return entry;
}

// Entries are appended in order and grouped by page. find_control returns the first entry with a
// given name, so a name added twice would only ever be found at its first place.
std::vector<ControlEntry> build_table() {
    using K = ControlKind;
    std::vector<ControlEntry> t;

    // Outside the pages.
    t.push_back(make(window_frame, K::Window, "", "Velmora"));
    // These are the five main pages. The page strings of the entries below name either these
    // titles or those of settings_tabs.
    t.push_back(tabs(main_tabs, "", {"下载管理", "视频解析", "文件管理", "程序设置", "订阅"}));
    {
        ControlEntry box = make(notice_template, K::GroupBox, "", "信息框");
        box.shown = false;
        t.push_back(std::move(box));
        ControlEntry timer = make(control::线程时钟, K::Timer, "");
        timer.interval = 1000;
        timer.shown = false;
        t.push_back(std::move(timer));
        ControlEntry hot_key = make(control::热键标签, K::Label, "");
        hot_key.shown = false;
        t.push_back(std::move(hot_key));
    }

    // 下载管理
    t.push_back(edit(control::编辑框_解析下载, "下载管理", "", sample_link));
    t.push_back(make(control::按钮_解析下载, K::Button, "下载管理", "解析下载"));
    {
        ControlEntry subscribe = make(control::按钮_订阅, K::Button, "下载管理", "订阅");
        subscribe.tip = "订阅这个空间、收藏夹、合集或系列:以后检查时下载新发布的视频";
        t.push_back(std::move(subscribe));
        // The window's state, kept with the other boxes; the command line asks with --whole-collection.
        ControlEntry whole = make(control::选择框_整个合集, K::CheckBox, "下载管理", "整个合集");
        // Set by hand because check() would put the box on 设置, so the box is built with make,
        // which keeps the 下载管理 page.
        whole.persisted = true;
        t.push_back(std::move(whole));
    }
    t.push_back(make(download_list, K::List, "下载管理"));
    {
        // The widths the user gave the list's columns, kept with the settings.
        ControlEntry widths = edit(control::编辑框_列宽, "", "");
        // edit() has already marked it persisted, so only shown needs clearing.
        widths.shown = false;
        t.push_back(std::move(widths));
    }

    // 视频解析
    t.push_back(edit(control::编辑框_解析链接, "视频解析", "", sample_link));
    t.push_back(make(control::按钮_解析链接, K::Button, "视频解析", "解析链接"));
    t.push_back(combo(control::下拉框_视频part, "视频解析", "视频part:"));
    t.push_back(combo(control::下拉框_默认下载源, "视频解析", "下载源:"));
    t.push_back(make(control::按钮_下载4K, K::Button, "视频解析", "视频下载"));
    t.push_back(edit(control::编辑框_视频标题, "视频解析", "视频标题:"));
    t.push_back(edit(control::编辑框_UP名, "视频解析", "UP名:"));
    t.push_back(edit(control::编辑框_UPID, "视频解析", "UPID:"));
    t.push_back(multiline(edit(control::编辑框_视频描述, "视频解析", "视频描述:")));
    t.push_back(edit(control::编辑框_发布时间, "视频解析", "发布日期:"));
    t.push_back(edit(control::编辑框_视频数, "视频解析", "视频数:"));
    t.push_back(edit(control::编辑框_视频分区, "视频解析", "分区:"));
    t.push_back(edit(control::编辑框_视频时长, "视频解析", "视频时长:"));
    t.push_back(edit(control::编辑框_AID, "视频解析", "AID:"));
    t.push_back(edit(control::编辑框_CID, "视频解析", "CID:"));
    t.push_back(make(control::图片框_up头像, K::Picture, "视频解析"));
    t.push_back(make(control::图片框_视频封面, K::Picture, "视频解析"));
    t.push_back(make(control::图片框_视频图片1, K::Picture, "视频解析"));
    // Each statistic adds its 超级按钮 and then its count label, giving six pairs and twelve entries.
    struct Statistic {
        const char* caption;
        const char* button;
        const char* count;
    };
    const Statistic statistics[] = {
        {"点赞", control::超级按钮_点赞, control::标签_点赞数}, {"收藏", control::超级按钮_收藏, control::标签_收藏数},
        {"投币", control::超级按钮_投币, control::标签_投币数}, {"分享", control::超级按钮_分享, control::标签_分享数},
        {"评论", control::超级按钮_评论, control::标签_评论数}, {"弹幕", control::超级按钮_弹幕, control::标签_弹幕数},
    };
    for (const Statistic& s : statistics) {
        t.push_back(make(s.button, K::SuperButton, "视频解析", s.caption));
        t.push_back(make(s.count, K::Label, "视频解析", ""));  // no figures before a lookup
    }

    // 文件管理
    t.push_back(folder_box(edit(control::编辑框_文件管理, "文件管理", "")));
    t.push_back(make(control::标签_搜索, K::Label, "文件管理", "关键词:"));
    t.push_back(edit(control::编辑框_搜索, "文件管理", ""));
    t.push_back(make(control::按钮_选择目录, K::Button, "文件管理", "选择目录"));
    t.push_back(make(control::按钮_文件管理, K::Button, "文件管理", "加载列表"));
    t.push_back(make(library_cards, K::IconList, "文件管理"));

    // 订阅
    t.push_back(make(subscription_list, K::List, "订阅"));
    t.push_back(make(control::按钮_立即检查, K::Button, "订阅", "立即检查"));
    {
        // The default text is "0", which the tip describes as no automatic check.
        ControlEntry interval = edit(control::编辑框_订阅检查间隔, "订阅", "窗口开着时每隔(分钟)自动检查:", "0");
        interval.tip = "0为不自动检查";
        t.push_back(std::move(interval));
        // For the subscriptions added next; kept with the window's state.
        ControlEntry only_new = make(control::选择框_只下新视频, K::CheckBox, "订阅", "新订阅只下载以后发布的视频");
        // Same pattern as 选择框_整个合集: make keeps the 订阅 page, then persisted is set by hand.
        only_new.persisted = true;
        t.push_back(std::move(only_new));
    }

    // 程序设置
    t.push_back(make(control::图片框EX1, K::Picture, "程序设置"));
    t.push_back(tabs(settings_tabs, "程序设置", {"设置", "弹幕", "emby", "登录", "关于"}));

    // 设置
    t.push_back(make(control::标签_默认下载目录, K::Label, "设置", "默认下载目录"));
    t.push_back(folder_box(edit(control::编辑框_下载路径, "设置", "")));
    t.push_back(make(control::按钮_更改目录, K::Button, "设置", "更改目录"));
    t.push_back(edit(control::编辑框_最大线程, "设置", "下载线程数", "5"));
    t.push_back(make(control::按钮_最大线程数减, K::Button, "设置", "-"));
    t.push_back(make(control::按钮_最大线程数加, K::Button, "设置", "+"));
    t.push_back(edit(control::编辑框_分段数, "设置", "分段数", "4"));
    t.push_back(make(control::按钮_分段数减, K::Button, "设置", "-"));
    t.push_back(make(control::按钮_分段数加, K::Button, "设置", "+"));
    t.push_back(make(control::标签_呼出快捷键, K::Label, "设置", "呼出窗口热键"));
    {
        // No key until the user picks one: a global grab takes the key from every other program.
        std::vector<std::string> keys{kNoHotKey};
        // This gives thirteen items in all: kNoHotKey at index 0, which is selected, then F1 to
        // F12.
        for (int i = 1; i <= 12; ++i) keys.push_back("F" + std::to_string(i));
        t.push_back(combo(control::下拉框_热键, "设置", "", std::move(keys), 0));
    }
    t.push_back(combo(control::下拉框_皮肤, "设置", "程序皮肤颜色", {"黑色", "白色"}, 0));
    t.push_back(check(control::选择框_默认下载最高画质, "下载最高画质"));
    // The codec titles are copied from settings_key's array, and index 0 is selected.
    t.push_back(combo(control::下拉框_默认编码, "设置", "视频编码", {std::begin(settings_key::kCodecTitles), std::end(settings_key::kCodecTitles)}, 0));
    t.push_back(check(control::选择框_按类型分组, "按类型分组"));
    t.push_back(check(control::选择框_按演员分组, "按演员分组"));
    t.push_back(check(control::选择框_监控剪辑版, "监控剪贴板", "复制了BV链接时自动解析"));
    t.push_back(check(control::选择框_自动弹出窗, "自动弹出窗", "监控到BV链接后窗口自动弹出"));
    t.push_back(check(control::选择框_最小化到托盘, "隐藏到托盘"));
    t.push_back(check(control::选择框_开机启动, "置开机启动", "登录桌面时自动启动Velmora"));

    // 弹幕
    t.push_back(make(control::标签_屏蔽弹幕, K::Label, "弹幕", "屏蔽弹幕  //关键词分隔符\",\""));
    t.push_back(multiline(edit(control::编辑框_屏蔽弹幕, "弹幕", "", kDefaultDanmakuBlockList)));
    t.push_back(make(control::标签_弹幕样式1, K::Label, "弹幕", "弹幕样式:  //\"大小参数\"字符请勿随意删改, 0-关闭 1-开启"));
    t.push_back(make(control::标签_弹幕样式, K::Label, "弹幕", style_legend));
    t.push_back(multiline(edit(control::编辑框_弹幕样式, "弹幕", "", kDefaultDanmakuStyle)));
    t.push_back(edit(control::编辑框_滚动弹幕大小, "弹幕", "滚动弹幕大小:", kDefaultDanmakuSize));
    t.push_back(make(control::按钮_最大线程数加1, K::Button, "弹幕", "+"));
    t.push_back(make(control::按钮_最大线程数减1, K::Button, "弹幕", "-"));
    t.push_back(edit(control::编辑框_固定弹幕大小, "弹幕", "固定弹幕大小:", kDefaultDanmakuSize));
    t.push_back(make(control::按钮_最大线程数加2, K::Button, "弹幕", "+"));
    t.push_back(make(control::按钮_最大线程数减2, K::Button, "弹幕", "-"));
    t.push_back(make(control::按钮_刷新弹幕, K::Button, "弹幕", "刷新弹幕"));
    {
        ControlEntry nfo = make(control::按钮_刷新NFO, K::Button, "弹幕", "刷新弹幕和NFO");
        nfo.tip = "同刷新弹幕, 并按新格式重写所选文件夹内的tvshow.nfo(原文件保留为tvshow.nfo.bak)";
        t.push_back(std::move(nfo));
    }
    t.push_back(combo(control::下拉框_字幕, "弹幕", "字幕:", {"下载", "不下载"}, 0));
    t.push_back(combo(control::下拉框_弹幕来源, "弹幕", "弹幕来源:",
                      {std::begin(settings_key::kDanmakuSourceTitles), std::end(settings_key::kDanmakuSourceTitles)}, 0));
    // check() placed it on 设置, so it is moved to the 弹幕 page before it is added.
    ControlEntry ai_subtitles = check(control::选择框_AI字幕, "包含AI字幕");
    ai_subtitles.page = "弹幕";
    t.push_back(std::move(ai_subtitles));
    t.push_back(combo(control::下拉框_NFO分类, "弹幕", "NFO 分类与标签:",
                      {std::begin(settings_key::kNfoFieldTitles), std::end(settings_key::kNfoFieldTitles)}, 0));
    t.push_back(make(control::按钮_初始化, K::Button, "弹幕", "初始化"));

    // emby
    t.push_back(edit(control::编辑框_emby_url, "emby", "emby_url:", kDefaultMediaServerAddress));
    t.push_back(make(control::按钮_访问emby, K::Button, "emby", "访问emby"));
    t.push_back(credential(edit(control::编辑框_emby_api, "emby", "emby_api:")));
    t.push_back(make(control::按钮_上传头像, K::Button, "emby", "上传头像"));
    {
        // check() places it on 设置, so page is reset to emby below; it is also set to start ticked.
        ControlEntry refresh = check(control::选择框_刷新媒体库, "下载完成后让emby扫描媒体库",
                                     "填好emby_url和emby_api后,每批下载完成时请媒体库扫描新文件");
        refresh.page = "emby";
        refresh.checked = true;
        t.push_back(std::move(refresh));
    }

    // 登录
    t.push_back(make(control::按钮_获取二维码, K::Button, "登录", "获取二维码"));
    t.push_back(make(control::图片框_登录二维码, K::Picture, "登录"));
    t.push_back(credential(edit(control::编辑框_cookies, "登录", "cookies:")));
    t.push_back(make(control::标签_cookies1, K::Label, "登录",
                     "//如果发现无法解析出4K,请点击获取二维码,并扫码登录,或在浏览器F12手动复制cookies到上方编辑框也可以."));
    t.push_back(make(control::按钮_验证是否登录, K::Button, "登录", "验证是否登录"));
    t.push_back(make(control::图片框_用户头像, K::Picture, "登录"));
    t.push_back(make(control::标签_用户信息, K::Label, "登录"));

    // 关于
    t.push_back(make(control::标签_关于标题, K::Label, "关于", "关于Velmora"));
    // VELMORA_VERSION must expand to a string. The std::string on the left turns + into
    // concatenation rather than pointer arithmetic.
    t.push_back(make(control::标签_当前版本, K::Label, "关于", std::string("当前版本: ") + VELMORA_VERSION));
    t.push_back(make(control::标签_关于声明, K::Label, "关于", "免责申明"));
    t.push_back(make(control::标签_声明内容, K::Label, "关于", disclaimer));
    return t;
}

}  // namespace

// A function-local static: build_table runs on the first call only, with thread-safe
// initialisation. Pointers and references into the table stay valid until the program ends.
const std::vector<ControlEntry>& controls() {
    static const std::vector<ControlEntry> table = build_table();
    return table;
}

// A linear search that returns the first entry whose name matches, or nullptr when none does. The
// pointer targets the static table.
const ControlEntry* find_control(std::string_view name) {
    for (const auto& entry : controls())
        if (entry.name == name) return &entry;
    return nullptr;
}

// Only these three kinds have a section in the settings file. Every other kind, buttons and lists
// included, gets an empty string_view.
std::string_view settings_section(ControlKind kind) {
    switch (kind) {
        case ControlKind::Edit: return settings_key::kEditSection;
        case ControlKind::CheckBox: return settings_key::kSwitchSection;
        case ControlKind::Combo: return settings_key::kComboSection;
        default: return {};
    }
}

// Ten columns, each given as a title, a width and a flag; the first has an empty title and width
// 1.
std::vector<ListColumn> download_list_columns() {
    return {
        {"", 1, true},       {"序号", 55, true},  {"标题", 290, false}, {"part", 80, false}, {"清晰度", 60, false},
        {"大小", 70, false}, {"下载", 70, true},  {"时间", 70, true},   {"速度", 70, true},  {"状态", 96, true},
    };
}

// Six columns for the subscription list, in the same title, width and flag form.
std::vector<ListColumn> subscription_list_columns() {
    return {
        {"序号", 50, true},    {"类型", 80, false},     {"标题", 260, false},
        {"上次检查", 120, true}, {"上次新增", 70, true}, {"失败", 50, true},
    };
}

// Writes every entry's starting state into the form kind by kind, overwriting whatever the user
// had entered.
void load_control_defaults(Form& form) {
    for (const auto& entry : controls()) {
        switch (entry.kind) {
            case ControlKind::Edit:
                form.set_text(entry.name, entry.text);
                break;
            case ControlKind::Combo:
                // Items are cleared first, so calling this again does not duplicate them. Each
                // item is added with 0 for its two other fields.
                form.clear_combo_items(entry.name);
                for (const auto& item : entry.items) form.add_combo_item(entry.name, {item, 0, 0});
                form.set_selected(entry.name, entry.selected);
                // The edit text follows the selection. For the hot key combo, selected 0 gives
                // kNoHotKey; for 下拉框_视频part, selected -1 gives empty text.
                form.set_text(entry.name, entry.selected >= 0 ? entry.items[static_cast<std::size_t>(entry.selected)]
                                                             : std::string());
                break;
            case ControlKind::CheckBox:
                form.set_checked(entry.name, entry.checked);
                form.set_text(entry.name, entry.caption);
                break;
            case ControlKind::Tab:
                form.set_tab_page(entry.name, 0);
                break;
            case ControlKind::List:
                form.delete_all_rows(entry.name);
                // Only subscription_list gets the subscription columns; every other List entry,
                // download_list here, gets the download columns.
                form.set_columns(entry.name, entry.name == subscription_list ? subscription_list_columns()
                                                                             : download_list_columns());
                break;
            case ControlKind::IconList:
                form.delete_all_cards(entry.name);
                break;
            // Timers and pictures have no starting state to write.
            case ControlKind::Timer:
            case ControlKind::Picture:
                break;
            default:  // window, labels, buttons, group box: their caption is their text
                form.set_text(entry.name, entry.caption);
                break;
        }
    }
}

}  // namespace velmora
