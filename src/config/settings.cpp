/*
 * Derives the comment settings from Settings and guards the shared Settings with two mutexes:
 * mutex_ for the value and observers_mutex_ for the observer map. set and update store the new
 * value under mutex_. notify then copies the observers and calls them with no lock held.
 */
#include "config/settings.h"

#include <utility>
#include <vector>

namespace velmora {

DanmakuSettings Settings::danmaku() const {
    DanmakuSettings d;
    d.scroll_size = danmaku_scroll_size;
    d.fixed_size = danmaku_fixed_size;
    d.block_list = danmaku_block_list;
    d.style = danmaku_style;
    d.keep_share = danmaku_keep_share;
    // The page and comment bases are appended to the configured hosts; for example, a main_site of
    // "h" gives "h/video/".
    d.video_page_base = hosts.main_site + "/video/";
    d.comment_base = hosts.comment + "/";
    return d;
}

Settings SettingsStore::get() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void SettingsStore::set(const Settings& settings) {
    {
        std::lock_guard lock(mutex_);
        if (settings_ == settings) return;
        settings_ = settings;
    }
    notify(settings);
}

void SettingsStore::notify(const Settings& settings) {
    std::vector<Observer> observers;
    {
        std::lock_guard lock(observers_mutex_);
        for (const auto& [id, observer] : observers_) observers.push_back(observer);
    }
    // Running observers outside the lock lets an observer call observe or unobserve without
    // deadlock.
    for (const Observer& observer : observers) observer(settings);
}

void SettingsStore::update(const std::function<void(Settings&)>& change) {
    Settings settings;
    {
        // Read, change and store under one hold of the lock, so two threads' changes never undo each other.
        std::lock_guard lock(mutex_);
        settings = settings_;
        change(settings);
        if (settings == settings_) return;
        settings_ = settings;
    }
    notify(settings);
}

int SettingsStore::observe(Observer observer) {
    std::lock_guard lock(observers_mutex_);
    // Ids start at 1 and are not reused; unobserve with an unknown id erases nothing.
    const int id = next_observer_++;
    observers_[id] = std::move(observer);
    return id;
}

void SettingsStore::unobserve(int id) {
    std::lock_guard lock(observers_mutex_);
    observers_.erase(id);
}

}  // namespace velmora
