#pragma once
// The download list of the window, made from the session's events: one row per task, its cells, state word and
// colours; the window title while transfers run; the row menu and what its items do.
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/form.h"
#include "pipeline/download_session.h"
#include "words/task_words.h"

namespace velmora {

class Core;

inline constexpr const char* kListMenu = "列表菜单";

inline constexpr int kRecordColumn = 0;  // the task record's JSON text, practically hidden; written, never read
inline constexpr int kSizeColumn = 5;
inline constexpr int kDoneColumn = 6;
inline constexpr int kTimeColumn = 7;
inline constexpr int kSpeedColumn = 8;
inline constexpr int kStateColumn = 9;

inline constexpr Argb kColourDone = 0xFF00ACFF;
inline constexpr Argb kColourFailed = 0xFFDC143C;  // crimson
inline constexpr Argb kColourMerged = 0xFF7FFF00;

// How a state shows in its row: the state word and the state cell's colour (absent: the scheme's colour).
struct StateLook {
    std::string word;
    std::optional<Argb> colour;
};
StateLook state_look(const DownloadTask& task);


class DownloadListPresenter {
  public:
    explicit DownloadListPresenter(Core& core);
    ~DownloadListPresenter();
    DownloadListPresenter(const DownloadListPresenter&) = delete;
    DownloadListPresenter& operator=(const DownloadListPresenter&) = delete;

    // The task shown in the row; 0 for none.
    TaskId task_at(int row) const;

    // Once a second on the window's clock: "磁盘已满,暂停新的下载" while no room holds back new transfers, else
    // "正在下载:N  剩余任务:M" while transfers run.
    void update_title();

    // After a scheme change: every row in the scheme's text colour (state cells in their state's colour), when no
    // task waits or runs; otherwise the rows stay as they are.
    void recolour_rows_when_idle();

    // The row menu and its items, in order.
    static const std::vector<std::string>& menu_items();
    void open_row_menu(int row);
    // 重新下载: a task a worker has taken is queued again; a video that could not be read is read again.
    void redownload(int row);
    // "打开路径", "重新下载", "播放视频", "清空列表", "复制bv号", "复制json", "退出程序"; false for others.
    bool run_row_action(const std::string& item, int row);

  private:
    void on_event(SessionEvent event, const DownloadTask& task);  // one event at a time, in order
    void write_row(int row, SessionEvent event, const DownloadTask& task);

    Core& core_;
    int observer_ = 0;
    mutable std::mutex mutex_;  // the rows' maps
    std::unordered_map<TaskId, int> rows_;
    std::vector<TaskId> ids_;
    std::unordered_map<TaskId, std::string> recorded_paths_;  // the path of the record each row shows
};

}  // namespace velmora
