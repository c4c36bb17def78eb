#pragma once
// The tasks of every process on one home folder, kept in an SQLite file (配置/velmora.db) that outlives them.
// One writer thread writes what the session marked in batched transactions, while the session goes on; only
// the queueing of a video, whose ids its caller waits for, writes on the caller's thread. Each task is owned by one process (its pid, alive while its heartbeat
// in the store is fresh); no other process works on it while the owner runs.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/download_task.h"

struct sqlite3;

namespace velmora {

// The store of the home folder: 配置/velmora.db.
std::string store_path();

class TaskStore;

struct StoreOpening {
    std::unique_ptr<TaskStore> store;  // null when not even an empty store could be made
    std::vector<DownloadTask> tasks;   // every task of the store, by id; foreign ones marked
    std::string notice;                // what the user must learn: a store moved aside, or none to be had
};

struct StoreAdding {
    bool added = false;
    // added: the tasks with their ids. Otherwise the unfinished tasks of the video that another running process
    // owns (marked foreign), or none when the store could not be written.
    std::vector<DownloadTask> tasks;
};

class TaskStore {
  public:
    // Opens the store at path (made when missing) and reads every task with one query. Unfinished tasks whose
    // owner no longer runs become this process's. The list of earlier versions beside it (下载任务.json) is taken
    // over once and kept as 下载任务.json.imported. A store that cannot be opened or read is moved aside
    // (velmora.db.damaged-<time>) and an empty one takes its place.
    static StoreOpening open(const std::string& path);
    ~TaskStore();
    TaskStore(const TaskStore&) = delete;
    TaskStore& operator=(const TaskStore&) = delete;

    // Adds the tasks of one video and its details document in one transaction, giving them ids no process has
    // used: ids count from 1 within the call, partners too, and are moved past every stored id. Refused when
    // another running process owns unfinished tasks of the video.
    StoreAdding add_video(std::vector<DownloadTask> tasks);

    // Marks the task's row for writing: at once (a change of state), or within a few hundred milliseconds
    // (progress), whichever comes first. Cheap; callable under any lock.
    void changed(const DownloadTask& task, bool at_once);
    // Removes the tasks, but for those another running process owns.
    void remove(const std::vector<TaskId>& ids);

    // The rows other processes wrote since the last call, and the unfinished tasks of owners that stopped
    // running, now this process's (not foreign). Cheap when nothing changed.
    std::vector<DownloadTask> others_changes();

    // Returns once every change marked before the call is written.
    void flush();

    // Told whenever the store's writes start failing (a full disk, a read-only file: SQLite's words), and with
    // empty words once they go in again. Rows that could not be written are written with the next batch.
    using WriteProblemReport = std::function<void(const std::string& words)>;
    void report_write_problems(WriteProblemReport report);

  private:
    explicit TaskStore(sqlite3* db);
    void run_writer();
    // Runs job on the writer thread and waits for it.
    void on_writer(const std::function<void()>& job);
    void write_marked(std::map<TaskId, DownloadTask> marked);  // writer thread
    void beat();                                               // writer thread
    // What the last write came to: empty words for one that went in (connection_mutex_ held).
    void note_write(const std::string& problem);

    sqlite3* db_;
    const std::int64_t owner_;
    std::int64_t last_stamp_ = 0;   // writer thread: the newest change of another process seen
    std::int64_t data_version_ = 0; // writer thread
    std::chrono::steady_clock::time_point last_takeover_{};

    std::mutex connection_mutex_;  // the connection: the writer thread, and add_video on its caller's thread
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::map<TaskId, DownloadTask> marked_;
    bool urgent_ = false;
    std::deque<std::function<void()>> jobs_;
    std::uint64_t jobs_done_ = 0;
    std::uint64_t jobs_given_ = 0;
    bool stop_ = false;
    std::thread writer_;
    WriteProblemReport report_;   // connection_mutex_
    // The video documents written by add_video, by key (connection_mutex_): the episodes of a season queued one
    // after another write its document once.
    std::map<std::string, std::weak_ptr<const Video>> videos_written_;
    std::string write_problem_;   // connection_mutex_: the words of the failure last told
};

}  // namespace velmora
