#pragma once
// The 文件管理 page: the library folder's videos as a grid of cards, each card's cover and title loaded when
// the card first shows and dropped again when it scrolls far away, the play button and the card menu.
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace velmora {

class Core;

inline constexpr const char* kFileMenu = "文件菜单";

class LibraryPresenter {
  public:
    explicit LibraryPresenter(Core& core);

    // 按钮_选择目录: asks for the library folder, writes it into 编辑框_文件管理 and loads it. A cancelled
    // chooser changes nothing.
    void on_choose_folder_clicked();
    // 按钮_文件管理: when no scan runs, takes the library slot and scans on a thread of its own; else the
    // notice "正在加载文件列表". True when it started a scan.
    bool start_load();
    // The scan itself (load_library), on the calling thread; frees the library slot as its last step.
    void load_library();

    // The grid is about to show card n, or has scrolled it far away.
    void on_card_shown(int index);
    void on_card_hidden(int index);
    // Title and cover of card n (load_library_item), on the calling thread.
    void load_library_item(int index);

    // The play button: opens the card's first episode, with the notice "打开视频完成" when asked.
    void play(int index, bool notice);
    void open_card_menu(int index);
    void run_card_action(const std::string& item, int index);

    // The NFO files the cards show, card n showing entry n.
    std::vector<std::string> library() const;

  private:
    std::string entry(int index) const;
    void start_loader();
    void drain();

    Core& core_;
    // The library lock: the list, which cards are on screen, and every change of a card's picture.
    mutable std::mutex mutex_;
    std::vector<std::string> library_;
    std::uint64_t scan_ = 0;    // counts the scans, so a loader of an earlier one sets nothing
    std::set<int> on_screen_;   // shown and not scrolled away
    std::vector<int> pending_;  // shown cards still to load, the latest last
    int loaders_ = 0;
};

}  // namespace velmora
