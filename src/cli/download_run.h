#pragma once
// One run of velmora-cli's downloads (get, sync): the session's events shown as progress lines, finished tasks
// as JSON lines when asked, and a wait until every task the run concerns has ended.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/progress_printer.h"
#include "pipeline/headless_core.h"

namespace velmora {

class DownloadRun {
  public:
    // Watches the session from now on; the store is kept and the scheduler started (a full disk fails what waits,
    // since nobody is there to make room). What the user must learn about the store goes to err.
    // quiet: no progress lines, only what went wrong.
    DownloadRun(HeadlessCore& core, bool json, std::FILE* out, std::FILE* err, bool quiet = false);
    ~DownloadRun();
    DownloadRun(const DownloadRun&) = delete;
    DownloadRun& operator=(const DownloadRun&) = delete;

    // Queues the video unless the list has it already (unfinished, another process's, or finished with its files
    // there); false when it could not be read. The run waits for its tasks, another process's too.
    bool queue(const std::string& bvid, std::optional<std::int64_t> stream);
    // Videos queue found in the list or on disk already, and did not queue again.
    int present_count();
    // Waits until every task the run concerns has ended; the tasks of the videos asked for in this run that ended
    // since the last call (an earlier run's tasks finished meanwhile are not this run's word).
    std::vector<DownloadTask> wait();
    // Names each failed task on err with its reason; how many failed.
    int report_failures(const std::vector<DownloadTask>& finished) const;
    // "完成 N, 已存在 N, 失败 N", counting the videos asked for: one found complete on disk, or whose tasks all
    // found their files, is there already.
    std::string summary(const std::vector<DownloadTask>& finished) const;
    // The stop: the scheduler halts and the last figures stay on screen.
    void finish();
    // The task store could not be written at some time of the run (told on err then): the run failed.
    bool store_failed() const { return store_failures_ > 0; }
    // How often the store's writes started failing so far, and whether they fail now.
    int store_failures() const { return store_failures_; }
    bool store_failing() const { return store_failing_; }

  private:
    bool concerns(const DownloadTask& task) const { return !task.foreign || asked_.contains(task.bvid); }
    // Lock held: a finished task of a video asked for becomes this run's (and its JSON line is returned).
    std::string take(DownloadTask task);

    HeadlessCore& core_;
    bool json_;
    std::FILE* out_;
    std::FILE* err_;
    bool quiet_;
    ProgressPrinter printer_;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::set<std::string> asked_;
    std::vector<std::string> asked_order_;
    std::set<std::string> present_;  // asked, and found complete without a task of this run
    std::map<TaskId, DownloadTask> open_;
    std::vector<DownloadTask> finished_;  // this run's, ended since the last wait
    std::vector<DownloadTask> held_;      // ended before their video was asked for (brought back from the store)
    int observer_ = 0;
    bool finished_run_ = false;
    std::atomic<int> store_failures_{0};
    std::atomic<bool> store_failing_{false};
};

// The settings' download folder is set but not there (an unplugged disk): named on err, as --folder names one.
// Nothing is downloaded then, rather than into the home folder unseen.
bool download_folder_missing(const Settings& settings, std::FILE* err);

// Asks the media server to scan when the settings want it and something came; says how it went on err.
void refresh_media_server_after(HeadlessCore& core, std::FILE* err);

}  // namespace velmora
