/*
 * Shows the library folder as a card grid and loads each card lazily. start_load claims the
 * library busy slot and runs load_library on a detached thread; it clears the cards, scans, stores
 * the list under mutex_ with a new scan number, and adds one empty card per entry, card n standing
 * for entry n. The grid reports cards shown and hidden: shown cards are queued, and up to
 * kMaxLoaders detached drain loops take the latest first and call load_library_item, which reads
 * title and cover outside the lock and drops its result if a newer scan began. Hidden cards lose
 * their picture again.
 */
#include "app/library_presenter.h"
#include "app/control_names.h"

#include <algorithm>
#include <chrono>

#include "app/controls.h"
#include "app/core.h"
#include "app/open_target.h"
#include "foundation/home_folder.h"
#include "foundation/run_detached.h"
#include "foundation/text.h"
#include "library/layout.h"
#include "library/library_scan.h"
#include "library/whole_file.h"

namespace velmora {
namespace {

constexpr const char* kFolderBox = control::编辑框_文件管理;
constexpr int kCoverWidth = 251;
constexpr int kCoverHeight = 158;
// Covers are decoded by a few loaders at a time: a fast scroll through thousands of cards asks for each, and
// the ones already scrolled away are passed over instead of decoded.
constexpr int kMaxLoaders = 2;

}  // namespace

LibraryPresenter::LibraryPresenter(Core& core) : core_(core) {}

void LibraryPresenter::on_choose_folder_clicked() {
    const std::string box = core_.form.text(kFolderBox);
    // An empty box or a folder that no longer exists starts the chooser at the home folder.
    const std::string start = directory_exists(box) ? box : home_folder();
    const std::string folder = core_.desktop.choose_folder("选择要浏览的媒体库文件夹", start);
    if (folder.empty()) return;
    core_.form.set_text(kFolderBox, folder);
    start_load();
}

bool LibraryPresenter::start_load() {
    // The claim is made before the thread starts, so a second click while a scan runs gets the
    // notice at once.
    if (!core_.busy.claim(kBusyLibrary)) {
        core_.desktop.show_notice("正在加载文件列表", "失败");
        return false;
    }
    core_.set_window_title("正在加载目录...");
    run_detached([this] { load_library(); });
    return true;
}

void LibraryPresenter::load_library() {
    const auto started = std::chrono::steady_clock::now();
    // Clearing first raises the form's card_set, so the view treats the cards added below as a new
    // set.
    core_.form.delete_all_cards(library_cards);
    const std::string box = core_.form.text(kFolderBox);
    // An empty or missing folder stands for the home folder's 下载/, as for the downloads.
    std::vector<std::string> found = scan_library(download_root(box), core_.form.text(control::编辑框_搜索));
    const int count = static_cast<int>(found.size());
    {
        std::lock_guard lock(mutex_);
        library_ = std::move(found);
        // The new scan number makes any loader still working on the previous list discard its
        // result; the on-screen and pending indexes are cleared because they refer to the old
        // list.
        ++scan_;
        on_screen_.clear();
        pending_.clear();
    }
    // The cards come empty; each gets its content when the grid first shows it.
    for (int i = 0; i < count; ++i) core_.form.add_card(library_cards, {});

    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    core_.set_window_title("加载" + std::to_string(count) + "个视频," + scan_time_text(elapsed));
    // A hidden window is shown once the list is loaded.
    if (!core_.desktop.window_visible()) core_.desktop.show_window();
    core_.busy.release(kBusyLibrary);
}

std::vector<std::string> LibraryPresenter::library() const {
    std::lock_guard lock(mutex_);
    return library_;
}

std::string LibraryPresenter::entry(int index) const {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(library_.size())) return {};
    return library_[static_cast<std::size_t>(index)];
}

void LibraryPresenter::on_card_shown(int index) {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(library_.size())) return;
    on_screen_.insert(index);
    pending_.push_back(index);
    // With kMaxLoaders drains already running, the index just waits in pending_; e.g. a third card
    // shown while two load is picked up by whichever drain finishes first.
    if (loaders_ >= kMaxLoaders) return;
    ++loaders_;
    run_detached([this] { drain(); });
}

void LibraryPresenter::on_card_hidden(int index) {
    std::lock_guard lock(mutex_);
    // erase returns 0 for a card that was not on screen, which leaves its picture as it is.
    if (on_screen_.erase(index) == 0) return;
    // Only the cards on screen keep their picture, so memory follows the screen, not the library.
    core_.form.set_card_picture(library_cards, index, {});
}

// The latest shown card first: after a fast scroll, the cards the user now looks at come before those passed.
void LibraryPresenter::drain() {
    // Picks the newest pending index still on screen, dropping the rest; with pending_ [3, 7, 9]
    // and 9 scrolled away, 9 is discarded and 7 loads. The loader count falls under the same lock
    // that found the queue empty, so on_card_shown never counts a drain that is about to exit.
    for (;;) {
        int index = -1;
        {
            std::lock_guard lock(mutex_);
            while (!pending_.empty() && index < 0) {
                const int candidate = pending_.back();
                pending_.pop_back();
                if (on_screen_.count(candidate)) index = candidate;
            }
            if (index < 0) {
                --loaders_;
                return;
            }
        }
        load_library_item(index);
    }
}

void LibraryPresenter::load_library_item(int index) {
    // The path and scan number are copied under the lock; the slow file reads and decoding below
    // run without it.
    std::uint64_t scan = 0;
    std::string nfo_file;
    {
        std::lock_guard lock(mutex_);
        if (index < 0 || index >= static_cast<int>(library_.size())) return;
        nfo_file = library_[static_cast<std::size_t>(index)];
        scan = scan_;
    }
    std::string nfo;
    read_whole_file(nfo_file, nfo);
    const std::string title = nfo_title(utf8_to_text(nfo));
    std::string cover;
    std::string picture;
    // The cover is fanart.jpg in the card's folder; when it is missing or empty the card gets an
    // empty picture.
    if (read_whole_file(card_folder(nfo_file) + "fanart.jpg", cover) && !cover.empty()) {
        picture = core_.desktop.thumbnail_png(cover, kCoverWidth, kCoverHeight);
    }

    // The lock is held across the on-screen check and the picture write, so a card hidden in
    // between cannot be given a picture back.
    std::lock_guard lock(mutex_);
    if (scan != scan_) return;
    if (on_screen_.count(index)) core_.form.set_card_picture(library_cards, index, picture);
    // The title is set even when the card has left the screen, since titles are not dropped on
    // hide.
    core_.form.set_card_title(library_cards, index, title);
}

void LibraryPresenter::play(int index, bool notice) {
    const std::string nfo_file = entry(index);
    // An index outside the list, or a card folder with no episode, does nothing.
    if (nfo_file.empty()) return;
    const std::string video = first_episode(card_folder(nfo_file));
    if (video.empty()) return;
    if (open_or_explain(core_.desktop, video, OpenWhat::Video) && notice)
        core_.desktop.show_notice("打开视频完成", "完成");
}

void LibraryPresenter::open_card_menu(int index) {
    core_.menus.set_target(index);
    core_.menus.open(kFileMenu, {"播放视频", "打开目录"}, 60);
}

void LibraryPresenter::run_card_action(const std::string& item, int index) {
    // The item strings must match those passed to open in open_card_menu.
    if (item == "播放视频") {
        play(index, false);
    } else if (item == "打开目录") {
        const std::string nfo_file = entry(index);
        if (!nfo_file.empty()) open_or_explain(core_.desktop, card_folder(nfo_file), OpenWhat::Folder);
    }
}

}  // namespace velmora
