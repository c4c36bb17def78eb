#pragma once
// Every setting the core acts on, as one value. The window's settings controls and the settings file are two
// views of it; core code takes it as a value and never looks at a control.
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "library/danmaku.h"
#include "library/layout.h"
#include "net/service_hosts.h"
#include "service/comment_document.h"
#include "service/media_server.h"

namespace velmora {

inline constexpr int kMostTransferSegments = 16;
inline constexpr int kMostCheckMinutes = 7 * 24 * 60;

struct Settings {
    std::string download_folder;  // as typed; a folder that does not exist means the home folder's 下载/
    bool group_by_category = false;
    bool group_by_uploader = false;
    int max_threads = 5;           // transfers at once; below 1 starts none
    int segments = 4;              // connections per transfer to a server that announces ranges (1 to 16)
    int transfer_tries = 5;        // requests per transfer before it fails (cut bodies, lost connections, 5xx)
    int stall_seconds = 30;        // without a byte this long, a try is cut and tried again
    std::string cookies;           // the session cookie text
    int codec = 0;                 // 0 H.264, 1 H.265, 2 AV1 (AV1 only in the current form)
    bool split_streams = false;    // fetch picture and sound apart (only with cookies)
    std::string danmaku_scroll_size = kDefaultDanmakuSize;
    std::string danmaku_fixed_size = kDefaultDanmakuSize;
    std::string danmaku_block_list = kDefaultDanmakuBlockList;
    std::string danmaku_style = kDefaultDanmakuStyle;
    // A refresh replaces a comment document only by one holding at least this share (percent) of its comments.
    int danmaku_keep_share = kDefaultDanmakuKeepShare;
    DanmakuSource danmaku_source = DanmakuSource::segments;  // 弹幕来源
    bool subtitles = true;         // the part's closed captions as SRT beside the video
    bool ai_subtitles = false;     // and the service's AI ones too
    bool nfo_clean_fields = false; // a show's genre is its category and its tags the video's own, nothing else
    bool watch_clipboard = false;
    bool raise_on_lookup = false;  // show the details page and the window after a lookup
    bool hide_to_tray = false;
    std::string media_server = kDefaultMediaServerAddress;  // the media server's address, as typed
    std::string media_server_key;                          // its API key
    bool refresh_media_server = true;  // ask it to scan when downloads end (with address and key set)
    // The window checks the subscriptions this often while it is open; 0: only when asked.
    int subscription_check_minutes = 0;
    ServiceHosts hosts;
    std::string ffmpeg;            // empty: ffmpeg found on PATH

    LayoutSettings layout() const { return {download_folder, group_by_category, group_by_uploader}; }
    DanmakuSettings danmaku() const;
    MediaServer media_server_access() const { return {media_server, media_server_key}; }
    // What to start for ffmpeg: the setting, else "ffmpeg".
    std::string ffmpeg_program() const { return ffmpeg.empty() ? std::string("ffmpeg") : ffmpeg; }

    bool operator==(const Settings&) const = default;
};

// The settings in use, shared by the threads of one program. A reader gets a copy, so a change never tears a
// value that a worker is using.
class SettingsStore {
  public:
    using Observer = std::function<void(const Settings&)>;

    Settings get() const;
    // Replaces the settings; observers learn of it (outside the lock) only when something changed.
    void set(const Settings& settings);
    // Changes the settings in place, atomically; the change must not call back into the store.
    void update(const std::function<void(Settings&)>& change);

    int observe(Observer observer);
    void unobserve(int id);

  private:
    void notify(const Settings& settings);

    mutable std::mutex mutex_;
    Settings settings_;
    std::mutex observers_mutex_;
    std::map<int, Observer> observers_;
    int next_observer_ = 1;
};

}  // namespace velmora
