/*
 * Binds the window's controls, menus, page switches and clock to the presenters held by Core, and
 * each handler reaches that state through the reference it captures. The clock handler carries two
 * watchers, kept alive by the shared pointers in its capture. On each tick it updates the title,
 * watches the queue's end, saves changed settings, watches the clipboard when that is enabled, and
 * lets the subscriptions keep their schedule. The step buttons share one helper that moves a box's
 * number toward a range from 1 to a maximum.
 */
#include "app/control_names.h"
#include "app/window_handlers.h"

#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "app/controls.h"
#include "app/core.h"
#include "app/open_target.h"
#include "app/queue_end.h"
#include "app/scheme.h"
#include "app/settings_page_handlers.h"
#include "foundation/json.h"
#include "foundation/regex.h"
#include "service/decimal.h"

namespace velmora {
namespace {

constexpr const char* kMaxThreads = control::编辑框_最大线程;

// The clipboard text the last watching tick saw, so a text is looked up once however long it stays.
struct ClipboardWatch {
    // Guards last_text, so the compare and the update happen under one lock.
    std::mutex mutex;
    std::string last_text;
};

// Takes a newly copied BV identifier into both link boxes and looks it up.
void watch_clipboard(Core& core, ClipboardWatch& watch) {
    const std::string text = core.desktop.clipboard_text();
    {
        std::lock_guard lock(watch.mutex);
        // A text seen already returns before the regex. A new text is remembered even when it
        // holds no identifier, so later ticks do not search it again.
        if (text == watch.last_text) return;
        watch.last_text = text;
    }
    Regex regex;
    regex.execute("BV[0-9a-zA-Z]{10}", text);
    if (regex.count() < 1) return;
    const std::string bvid = regex.match_text(1);
    // Only a match of exactly 12 characters, "BV" and ten more, goes into the boxes.
    if (bvid.size() != 12) return;
    core.form.set_text(control::编辑框_解析链接, bvid);
    core.form.set_text(control::编辑框_解析下载, bvid);
    // The lookup starts only after both boxes hold the identifier.
    core.details_presenter.start_lookup();
}

// The upper bound for the step buttons of both danmaku size boxes.
constexpr int kLargestDanmakuSize = 100;

void open_video_page(Core& core) {
    Json video;
    // The shown video's text is parsed anew on each click. With no video parsed, or no data.bvid
    // in it, the identifier is empty and the notice is shown instead.
    video.parse(core.details_presenter.current_video_text());
    const std::string bvid = video.get_text("data.bvid");
    if (bvid.empty()) {
        core.desktop.show_notice("请先解析一个视频", "失败");
        return;
    }
    // The address is the settings' main_site host, then "/video/", then the identifier.
    open_or_explain(core.desktop, core.settings.get().hosts.main_site + "/video/" + bvid, OpenWhat::Address);
}

// One step up or down within 1 to most. Compared before adding, so a typed number at the integer limit cannot
// overflow.
void step_count(Form& form, const char* control, int step, int most) {
    const std::int64_t value = to_integer(form.text(control));
    if (step > 0) {
        // With most at 10, a value of 9 or more steps up to 10 and 8 steps up to 9. Stepping down,
        // 2 or less gives 1 and 5 gives 4.
        form.set_text(control, value < most - 1 ? std::to_string(value + 1) : std::to_string(most));
    } else {
        form.set_text(control, value > 2 ? std::to_string(value - 1) : "1");
    }
}

}  // namespace

// Every handler captures core, or one of its presenters, by reference, so Core must outlive the
// window's actions.
void install_window_handlers(Core& core) {
    Actions& actions = core.actions;
    // A right click on the main tabs opens the exit menu.
    actions.set_handler(main_tabs, UiEvent::ContextMenu, [&core](int, int) { core.menus.open_exit_menu(60); });
    for (const char* tabs : {main_tabs, settings_tabs}) {
        // Both tab sets recolour the titles of the page left and the page shown, using the
        // scheme's text colour as it is read at the moment of the switch.
        actions.set_handler(tabs, UiEvent::PageSwitch, [&core, tabs](int page, int previous) {
            colour_tab_titles(core.form, core.scheme_text_colour.load(), tabs, previous, page);
        });
    }
    install_settings_page_handlers(core);

    // The window's clock: the title while transfers run, the settings file behind the controls, and the clipboard
    // watch. The downloads themselves are scheduled by the session's own clock.
    auto clipboard = std::make_shared<ClipboardWatch>();
    // Each watcher is made once and copied into the clock lambda as a shared pointer, so it lives
    // as long as the handler and keeps its state from one tick to the next.
    auto queue_end = std::make_shared<QueueEndWatch>(core);
    // The clipboard is read only while the watch setting is on. The subscriptions are given the
    // current time so they can tell whether their interval has passed.
    actions.set_handler(control::线程时钟, UiEvent::Tick, [&core, clipboard, queue_end](int, int) {
        core.list_presenter.update_title();
        queue_end->tick();
        core.settings_saver.save_if_changed();
        if (core.settings.get().watch_clipboard) watch_clipboard(core, *clipboard);
        core.subscriptions.on_clock(std::chrono::steady_clock::now());
    });
    // The thread count steps within 1 and 10.
    actions.set_handler(control::按钮_最大线程数加, UiEvent::Click, [&core](int, int) { step_count(core.form, kMaxThreads, 1, 10); });
    actions.set_handler(control::按钮_最大线程数减, UiEvent::Click, [&core](int, int) { step_count(core.form, kMaxThreads, -1, 10); });
    actions.set_handler(control::按钮_分段数加, UiEvent::Click, [&core](int, int) {
        step_count(core.form, control::编辑框_分段数, 1, kMostTransferSegments);
    });
    actions.set_handler(control::按钮_分段数减, UiEvent::Click, [&core](int, int) {
        step_count(core.form, control::编辑框_分段数, -1, kMostTransferSegments);
    });
    // The + and − beside the danmaku sizes.
    const std::tuple<const char*, const char*, int> size_steps[] = {
        {control::按钮_最大线程数加1, control::编辑框_滚动弹幕大小, 1}, {control::按钮_最大线程数减1, control::编辑框_滚动弹幕大小, -1},
        {control::按钮_最大线程数加2, control::编辑框_固定弹幕大小, 1}, {control::按钮_最大线程数减2, control::编辑框_固定弹幕大小, -1},
    };
    // Each tuple holds a button, the box it steps and the direction. Every danmaku size steps
    // within 1 and kLargestDanmakuSize.
    for (const auto& [button, box, step] : size_steps) {
        actions.set_handler(button, UiEvent::Click,
                            [&core, box, step](int, int) { step_count(core.form, box, step, kLargestDanmakuSize); });
    }
    // The counts under the details lead to the video's own page, where they can be given.
    for (const char* button : {control::超级按钮_点赞, control::超级按钮_收藏, control::超级按钮_投币, control::超级按钮_分享,
                               control::超级按钮_评论, control::超级按钮_弹幕}) {
        // All six counts open the same page. Until a video is shown, open_video_page refuses with
        // a notice.
        actions.set_handler(button, UiEvent::Click, [&core](int, int) { open_video_page(core); });
    }

    // A right click on a row opens its menu. The choice comes back through core.menus with the
    // row, and run_row_action acts on it.
    actions.set_handler(download_list, UiEvent::RowMenu,
                        [&core](int row, int) { core.list_presenter.open_row_menu(row); });
    core.menus.set_handler(kListMenu, [&core](const std::string& item, int row) {
        core.list_presenter.run_row_action(item, row);
    });

    actions.set_handler(control::按钮_解析链接, UiEvent::Click, [&core](int, int) { core.details_presenter.start_lookup(); });
    actions.set_handler(control::下拉框_视频part, UiEvent::Selected,
                        [&core](int, int) { core.details_presenter.on_part_selected(); });
    actions.set_handler(control::按钮_下载4K, UiEvent::Click,
                        [&core](int, int) { core.details_presenter.on_download_clicked(); });
    actions.set_handler(control::按钮_获取二维码, UiEvent::Click, [&core](int, int) { core.login_presenter.start_login(); });
    actions.set_handler(control::按钮_验证是否登录, UiEvent::Click,
                        [&core](int, int) { core.login_presenter.on_verify_clicked(); });
    actions.set_handler(control::按钮_解析下载, UiEvent::Click, [&core](int, int) { core.batch_presenter.start_batch(); });

    // This reference points into core, so it has Core's lifetime and only shortens the captures
    // below.
    SubscriptionPresenter& subscriptions = core.subscriptions;
    actions.set_handler(control::按钮_订阅, UiEvent::Click,
                        [&subscriptions](int, int) { subscriptions.subscribe_from_batch_box(); });
    actions.set_handler(control::按钮_立即检查, UiEvent::Click, [&subscriptions](int, int) { subscriptions.start_check(); });
    actions.set_handler(subscription_list, UiEvent::RowMenu,
                        [&subscriptions](int row, int) { subscriptions.open_row_menu(row); });
    // The subscription list's menu is dispatched by the menu name kSubscriptionMenu, the same way
    // as the download list's.
    core.menus.set_handler(kSubscriptionMenu, [&subscriptions](const std::string& item, int row) {
        subscriptions.run_row_action(item, row);
    });

    LibraryPresenter& library = core.library_presenter;
    actions.set_handler(control::按钮_选择目录, UiEvent::Click, [&library](int, int) { library.on_choose_folder_clicked(); });
    actions.set_handler(control::按钮_文件管理, UiEvent::Click, [&library](int, int) { library.start_load(); });
    actions.set_handler(library_cards, UiEvent::CardShown, [&library](int card, int) { library.on_card_shown(card); });
    actions.set_handler(library_cards, UiEvent::CardHidden, [&library](int card, int) { library.on_card_hidden(card); });
    actions.set_handler(library_cards, UiEvent::CardPlay, [&library](int card, int) { library.play(card, true); });
    actions.set_handler(library_cards, UiEvent::CardMenu, [&library](int card, int) { library.open_card_menu(card); });
    // The file menu's choice comes back with the card's index, not a row.
    core.menus.set_handler(kFileMenu, [&library](const std::string& item, int card) { library.run_card_action(item, card); });

    LibraryToolsPresenter& tools = core.library_tools;
    actions.set_handler(control::按钮_刷新弹幕, UiEvent::Click, [&tools](int, int) { tools.start_refresh(); });
    actions.set_handler(control::按钮_刷新NFO, UiEvent::Click, [&tools](int, int) { tools.start_refresh(true); });
    actions.set_handler(control::按钮_上传头像, UiEvent::Click, [&tools](int, int) { tools.start_upload(); });
    actions.set_handler(control::按钮_访问emby, UiEvent::Click, [&tools](int, int) { tools.visit_media_server(); });
}

}  // namespace velmora
