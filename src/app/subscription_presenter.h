#pragma once
// The window's subscriptions: the 订阅 page's list (each one's last check, new videos and failures), 订阅 beside
// 解析下载, 立即检查, the list's menu (立即检查, 删除订阅) and the checks on the window's own schedule. A check runs
// on a thread of its own and queues what is new in the download list; a subscription that another process (a
// systemd timer's velmora-cli sync) is checking is left to it.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/subscription_check.h"
#include "pipeline/subscription_store.h"

namespace velmora {

class Core;

// "空间", "收藏夹" ...: a kind as the list shows it; a kind this version has no word for stands as it is stored.
std::string subscription_kind_word(const std::string& kind);
// The notice at a check's end; empty when an automatic check found nothing to tell.
std::string subscription_check_text(int new_videos, int failed, int given_up, int unreadable_listings);

class SubscriptionPresenter {
  public:
    explicit SubscriptionPresenter(Core& core);

    // The store's subscriptions into the list, in the order of their numbers.
    void show_rows();
    // The click of 订阅: the batch box's link becomes a subscription (with 选择框_只下新视频's choice) and is checked.
    void subscribe_from_batch_box();
    // 立即检查 (every subscription, or the one given): starts a check on a thread of its own; false, with the
    // notice "请稍后再检查", while one runs.
    bool start_check(std::optional<std::int64_t> id = {}, bool asked = true);
    // The check itself, on the calling thread; frees the check slot as its last step.
    void check(std::optional<std::int64_t> id, bool asked);

    void open_row_menu(int row);
    void run_row_action(const std::string& item, int row);

    // The window's clock: a check of every subscription once the setting's interval has passed since the last
    // one began (or since the window opened).
    void on_clock(std::chrono::steady_clock::time_point now);

  private:
    // The home's store, opened at first use; null when it cannot be.
    SubscriptionStore* store();
    std::optional<std::int64_t> id_at(int row);

    Core& core_;
    std::mutex mutex_;
    std::unique_ptr<SubscriptionStore> store_;
    std::vector<std::int64_t> row_ids_;
    std::optional<std::chrono::steady_clock::time_point> last_check_;
};

// The list menu's name and items.
inline constexpr const char kSubscriptionMenu[] = "订阅菜单";

}  // namespace velmora
