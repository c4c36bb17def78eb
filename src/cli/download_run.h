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
    DownloadRun(HeadlessCore& core, bool json, std::FILE* out, std::FILE* err);
    ~DownloadRun();
    DownloadRun(const DownloadRun&) = delete;
    DownloadRun& operator=(const DownloadRun&) = delete;

    // Queues the video unless the list has it already (unfinished, another process's, or finished with its files
    // there); false when it could not be read. The run waits for its tasks, another process's too.
    bool queue(const std::string& bvid, std::optional<std::int64_t> stream);
    // Waits until every task the run concerns has ended; the tasks that ended since the last call.
    std::vector<DownloadTask> wait();
    // Names each failed task on err; how many failed.
    int report_failures(const std::vector<DownloadTask>& finished) const;
    // The stop: the scheduler halts and the last figures stay on screen.
    void finish();
    // The task store could not be written at some time of the run (told on err then): the run failed.
    bool store_failed() const { return store_failures_ > 0; }
    // How often the store's writes started failing so far, and whether they fail now.
    int store_failures() const { return store_failures_; }
    bool store_failing() const { return store_failing_; }

  private:
    bool concerns(const DownloadTask& task) const { return !task.foreign || asked_.contains(task.bvid); }

    HeadlessCore& core_;
    bool json_;
    std::FILE* out_;
    std::FILE* err_;
    ProgressPrinter printer_;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::set<std::string> asked_;
    std::map<TaskId, DownloadTask> open_;
    std::vector<DownloadTask> finished_;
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
