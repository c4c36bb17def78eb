/*
 * Shows the subscription list and runs subscription checks, one check at a time. The store is
 * opened lazily, on first use, under `mutex_`. `row_ids_` maps each list row to its subscription
 * id and is rebuilt by `show_rows`. A check is claimed on `core_.busy` in `start_check` and runs
 * detached. `check` releases the claim on every exit. Checks come from a new subscription, a row
 * menu, or the clock once the configured interval has passed.
 */
#include "app/subscription_presenter.h"


#include "app/control_names.h"
#include "app/controls.h"
#include "app/core.h"
#include "foundation/run_detached.h"
#include "pipeline/task_store.h"

namespace velmora {
std::string subscription_kind_word(const std::string& kind) {
    if (kind == "space") return "空间";
    if (kind == "space-tab") return "空间投稿";
    if (kind == "space-page") return "空间列表页";
    if (kind == "space-search") return "空间搜索";
    if (kind == "favourites") return "收藏夹";
    if (kind == "collection") return "合集";
    if (kind == "series") return "系列";
    if (kind == "watch-later") return "稍后再看";
    if (kind == "bangumi") return "番剧";
    // A kind with no word here is shown as the raw string.
    return kind;
}

// Example: (3, 1, 0, 0) gives "订阅检查完成:新增3个视频,1个解析失败".
std::string subscription_check_text(int new_videos, int failed, int given_up, int unreadable_listings) {
    std::string text = new_videos > 0 ? "订阅检查完成:新增" + std::to_string(new_videos) + "个视频" : "订阅检查完成:没有新视频";
    if (failed > 0) text += "," + std::to_string(failed) + "个解析失败";
    if (given_up > 0) text += "," + std::to_string(given_up) + "个多次失败已放弃";
    if (unreadable_listings > 0) text += "," + std::to_string(unreadable_listings) + "个列表读取失败";
    return text;
}

SubscriptionPresenter::SubscriptionPresenter(Core& core) : core_(core) {}

SubscriptionStore* SubscriptionPresenter::store() {
    std::lock_guard lock(mutex_);
    if (!store_) {
        std::string problem;
        // If opening fails, `store_` stays null and the next call tries again. The problem text is
        // not used.
        store_ = SubscriptionStore::open(store_path(), problem);
    }
    return store_.get();
}

std::optional<std::int64_t> SubscriptionPresenter::id_at(int row) {
    std::lock_guard lock(mutex_);
    if (row < 0 || row >= static_cast<int>(row_ids_.size())) return std::nullopt;
    return row_ids_[static_cast<std::size_t>(row)];
}

void SubscriptionPresenter::show_rows() {
    // The store is fetched before `mutex_` is taken. `store()` locks the same mutex, and locking
    // it twice would deadlock.
    SubscriptionStore* subscriptions = store();
    if (subscriptions == nullptr) return;
    const std::vector<Subscription> all = subscriptions->list();
    std::lock_guard lock(mutex_);
    Form& form = core_.form;
    form.delete_all_rows(subscription_list);
    row_ids_.clear();
    for (const Subscription& s : all) {
        const int row = form.add_row(subscription_list);
        row_ids_.push_back(s.id);
        form.set_cell(subscription_list, row, 0, std::to_string(s.id));
        form.set_cell(subscription_list, row, 1, subscription_kind_word(s.kind));
        // Shows the link when there is no title, and always puts the link in the tooltip.
        form.set_cell(subscription_list, row, 2, s.title.empty() ? s.link : s.title);
        form.set_cell_tip(subscription_list, row, 2, s.link);
        form.set_cell(subscription_list, row, 3, last_check_text(s) + (s.listing_failed ? " 读取失败" : ""));
        form.set_cell(subscription_list, row, 4, std::to_string(s.new_count));
        form.set_cell(subscription_list, row, 5, std::to_string(s.failures));
        if (s.given_up > 0) {
            form.set_cell_tip(subscription_list, row, 5, std::to_string(s.given_up) + "个视频多次失败,不再重试");
        }
    }
}

void SubscriptionPresenter::subscribe_from_batch_box() {
    const std::string text =
        subscription_address(core_.form.text(control::编辑框_解析下载), core_.settings.get().hosts);
    const BatchLink link = classify_batch_link(text, core_.settings.get().hosts);
    const std::string kind = subscription_kind(link.kind);
    // An empty kind means the link is not of a type that can be subscribed to, so nothing is
    // saved.
    if (kind.empty()) {
        core_.desktop.show_notice("无法订阅此链接", "失败");
        return;
    }
    SubscriptionStore* subscriptions = store();
    const std::optional<std::int64_t> id =
        subscriptions == nullptr
            ? std::nullopt
            : subscriptions->add(text, kind, {.only_new = core_.form.checked(control::选择框_只下新视频)});
    if (!id) {
        core_.desktop.show_notice("订阅无法保存", "失败");
        return;
    }
    show_rows();
    core_.desktop.show_notice("已订阅", "完成");
    // Checks only the new subscription, so its first videos are found straight away.
    start_check(*id);
}

bool SubscriptionPresenter::start_check(std::optional<std::int64_t> id, bool asked) {
    // The busy claim stops a second check from overlapping a running one. Silent callers, such as
    // the clock, are not told.
    if (!core_.busy.claim(kBusySubscriptions)) {
        if (asked) core_.desktop.show_notice("请稍后再检查", "失败");
        return false;
    }
    run_detached([this, id, asked] { check(id, asked); });
    return true;
}

void SubscriptionPresenter::check(std::optional<std::int64_t> id, bool asked) {
    SubscriptionStore* subscriptions = store();
    if (subscriptions == nullptr) {
        if (asked) core_.desktop.show_notice("订阅库无法打开", "失败");
        core_.busy.release(kBusySubscriptions);
        return;
    }
    std::vector<std::int64_t> ids;
    // No id means every subscription, in the order the store lists them.
    if (id) {
        ids.push_back(*id);
    } else {
        for (const Subscription& s : subscriptions->list()) ids.push_back(s.id);
    }
    int new_videos = 0;
    int failed = 0;
    int given_up = 0;
    int unreadable = 0;
    for (const std::int64_t each : ids) {
        const std::optional<Subscription> subscription = subscriptions->find(each);
        // A subscription removed while the check runs is skipped.
        if (!subscription) continue;
        // What the downloads queued by earlier checks came to.
        given_up += static_cast<int>(settle_subscription(*subscriptions, each, core_.session.tasks()).size());
        const Settings settings = core_.settings.get();
        std::optional<std::int64_t> stream;
        if (subscription->options.quality) {
            // Example: quality 80 with codec 1 gives stream 1080. With no codec set, the codec
            // from the settings is used.
            stream = *subscription->options.quality + 1000 * subscription->options.codec.value_or(settings.codec);
        }
        // Counted as queued here: a video listed anew whose files are there already is nothing new to the user.
        const CheckOutcome outcome =
            check_subscription(*subscriptions, each, settings.hosts, core_.service_gate, settings.cookies,
                               [this, stream, &new_videos](const std::string& bvid) {
                                   // A video already in the session counts as handled but is not
                                   // counted as new.
                                   if (core_.session.has_video(bvid)) return true;
                                   const bool queued = core_.session.queue_video(bvid, {}, stream);
                                   if (queued) ++new_videos;
                                   return queued;
                               });
        failed += static_cast<int>(outcome.failed.size());
        given_up += static_cast<int>(outcome.given_up.size());
        unreadable += outcome.listing_failed ? 1 : 0;
        // The list is refreshed after each subscription, so progress shows during a long check.
        show_rows();
    }
    const std::string text = subscription_check_text(new_videos, failed, given_up, unreadable);
    const bool trouble = failed > 0 || given_up > 0 || unreadable > 0;
    if (asked || new_videos > 0 || trouble) {
        // With failures, the notice is marked "提示" if there were also new videos and "失败" if not.
        // A clean check is "完成", and it is shown only when asked for or when new videos were
        // found.
        core_.desktop.show_notice(text, trouble ? (new_videos > 0 ? "提示" : "失败") : "完成");
    }
    if (new_videos > 0) core_.desktop.notify("订阅有新视频", text);
    core_.busy.release(kBusySubscriptions);
}

void SubscriptionPresenter::open_row_menu(int row) {
    core_.menus.set_target(row);
    core_.menus.open(kSubscriptionMenu, {"立即检查", "删除订阅"}, 60);
}

void SubscriptionPresenter::run_row_action(const std::string& item, int row) {
    const std::optional<std::int64_t> id = id_at(row);
    if (!id) return;
    if (item == "立即检查") {
        start_check(*id);
    } else if (item == "删除订阅") {
        SubscriptionStore* subscriptions = store();
        // The notice appears only when the removal succeeded.
        if (subscriptions != nullptr && subscriptions->remove(*id)) {
            show_rows();
            core_.desktop.show_notice("已删除订阅,已下载的文件保留", "完成");
        }
    }
}

void SubscriptionPresenter::on_clock(std::chrono::steady_clock::time_point now) {
    const int minutes = core_.settings.get().subscription_check_minutes;
    // The first tick only records the time, so the first automatic check waits a full interval
    // after start.
    if (!last_check_) last_check_ = now;
    // An interval of 0 or less turns automatic checks off.
    if (minutes <= 0 || now - *last_check_ < std::chrono::minutes(minutes)) return;
    // The time is reset even if the busy claim then fails, so a skipped check waits another full
    // interval.
    last_check_ = now;
    start_check(std::nullopt, false);
}

}  // namespace velmora
