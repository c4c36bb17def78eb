#pragma once
// The download session: the tasks of the program, the queue of those waiting, and the scheduler that starts
// workers within the worker limit. It speaks in typed events; front ends turn them into rows or lines.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "net/file_transfer.h"
#include "pipeline/download_task.h"
#include "config/settings.h"
#include "pipeline/season_cache.h"
#include "pipeline/task_store.h"
#include "service/service_gate.h"

namespace velmora {

enum class SessionEvent {
    Added,         // a task joined the session
    Progress,      // bytes, time or speed of a running transfer
    StateChanged,
    Merged,        // the pair's merge ended (the task's state says how)
    Finished,      // the task reached its end; nothing more happens to it unless it is queued again
    Cleared,       // every task was removed (the task given is empty)
};

// Called after the session's lock is released, one event at a time and in the order of the changes, so events
// of one task never overtake each other. The call that made a change returns once its events are delivered.
using SessionObserver = std::function<void(SessionEvent event, const DownloadTask& task)>;

struct SessionCounts {
    int waiting = 0;    // in the queue
    int preparing = 0;  // taken by a worker that has not yet started its transfer
    int running = 0;    // transfers between their start and end reports
    int transfers = 0;  // transfers started and not yet ended, reported or not
    int merging = 0;    // pairs merged now or waiting for their turn
    bool disk_full = false;  // no transfer starts until the download folder has room again
};

class DownloadSession {
  public:
    // The gate is the one every request of the service passes in the current form.
    DownloadSession(SettingsStore& settings, ServiceGate& gate);
    ~DownloadSession();
    DownloadSession(const DownloadSession&) = delete;
    DownloadSession& operator=(const DownloadSession&) = delete;

    // Reads the video and queues one task per part, or a picture and a sound task per part when split.
    // split absent: as the settings say (apart when chosen and cookies are set). False when the video could
    // not be read: one task in state LookupFailed stands for it then.
    bool queue_video(const std::string& bvid, std::optional<bool> split = {},
                     std::optional<std::int64_t> chosen_stream = {});

    // One scheduling step: takes in what other processes changed in the store, then starts one worker when a
    // task waits and fewer transfers run, or are on their way, than the limit.
    void tick();
    // With hold (the window's way), a full disk holds new transfers back until there is room again; without
    // (velmora-cli's way, which must end), the tasks still waiting then fail "磁盘已满" once nothing else runs.
    void hold_when_full(bool hold);
    // Ticks on a thread of its own until stop_scheduler or destruction.
    void start_scheduler(std::chrono::milliseconds period = std::chrono::milliseconds(1000));
    void stop_scheduler();

    // Keeps every task in the store at path from now on. The tasks it holds join the session first: unfinished
    // ones of this process (or of one that no longer runs) wait again and resume from their part files; finished
    // ones show as they ended; those of another running process show as that process reports them. Returns what
    // the user must be told about the store (moved aside as damaged, or none to be had), else empty. Writes that
    // fail later (a full disk) go to report as they start and stop failing.
    std::string keep_store(const std::string& path, TaskStore::WriteProblemReport report = {});
    // Returns once every change so far is in the store; before the process ends without waiting for its threads.
    void flush_store();

    // Queues a task again that a worker has taken before; false when it waits already or never got that far.
    bool requeue(TaskId id);
    // Removes every task (from the store too, but for those of other running processes); refused (false) while
    // anything may still write into one.
    bool clear();

    // Some task of the video has not ended yet (waiting, on its way, restored from the store, or another
    // process's), or every task of it ended with its file, which is still there.
    bool has_video(const std::string& bvid) const;
    std::optional<DownloadTask> task(TaskId id) const;
    std::vector<DownloadTask> tasks() const;
    // Neither waits for the session's lock: the window's clock asks them while workers change the tasks.
    SessionCounts counts() const;
    // No task waits, prepares, transfers or merges.
    bool idle() const;

    // The pause before a transfer's second try; each further pause doubles it.
    void set_retry_pause(std::chrono::milliseconds first);

    // The window's way (velmora-cli ends with its run instead): every task of the last run that failed for a
    // transport reason (no connection, a stall, a cut, a server error) is queued again now, and from now on such
    // a task is tried again on its own, from its part, at the scheduler's tick 1, 5 and 15 minutes after each
    // failure; then it waits for the next start or the user.
    void retry_transport_failures();
    // The clock of those pauses: steady_clock's unless a test gives one.
    void set_clock(std::function<std::chrono::steady_clock::time_point()> now);

    int observe(SessionObserver observer);
    void unobserve(int id);

    // The worker's whole run, on the calling thread: takes the oldest waiting task up to its running transfer.
    // The scheduler starts it with run_detached; tests may call it directly. Returns at once when none waits.
    void run_worker();

  private:
    class Locked;
    void deliver();
    // Another process's task as the store shows it now: added, changed, or handed over to this one. Lock held.
    void take_in(DownloadTask task);
    void on_progress(const ProgressReport& report);
    void on_transfer_end(DownloadTask& task, const ProgressReport& report);  // lock held
    // Queues a failed task again as it stands (its part stays); lock held.
    void queue_again(DownloadTask& task);
    // Queues the transport failures whose pause has passed; lock held.
    void retry_due();
    // Holds back new transfers until the task's folder has room for what its file still wants. Lock held.
    void wait_for_room(const DownloadTask& task, std::int64_t wanted);
    // What a task that found no room is told: the bytes it needed and the folder's free ones.
    TaskProblem room_problem(std::int64_t needed) const;  // lock held
    // Ends every waiting task as DiskFull: no transfer can start for lack of room. Lock held.
    void fail_waiting_for_room();
    void merge_pair(TaskId id);
    // A task whose file is complete (fetched, or found on disk): merges the pair when its partner's file is
    // complete too, else takes the state given. Lock held.
    void end_with_file(DownloadTask& task, TaskState state);
    // Decides the merge under the lock; its thread starts once the lock is released.
    void start_merge(DownloadTask& task);  // lock held
    void publish_counts();                 // lock held; Locked calls it, other changes of the counts too
    TaskId add_task(DownloadTask task);                           // lock held
    void publish(SessionEvent event, const DownloadTask& task);     // lock held
    // Any state but a failure; the task's earlier problem goes.
    void set_state(DownloadTask& task, TaskState state,
                   SessionEvent event = SessionEvent::StateChanged);  // lock held
    // The only way into a failure state: the task never shows one without why.
    void fail(DownloadTask& task, TaskState state, TaskProblem problem);  // lock held
    void report_if_finished(DownloadTask& task);                 // lock held
    DownloadTask* find(TaskId id);                                // lock held

    SettingsStore& settings_;
    ServiceGate& gate_;
    TransferRegistry transfers_;
    SeasonCache seasons_;

    mutable std::mutex mutex_;
    std::map<TaskId, DownloadTask> tasks_;
    std::map<TaskId, bool> finished_reported_;
    std::deque<TaskId> waiting_;
    TaskId next_id_ = 1;
    int preparing_ = 0;
    int running_ = 0;
    int merging_ = 0;
    // ffmpeg runs at once: one per processor, however many pairs end together; the others wait as "合并中".
    std::counting_semaphore<> merge_slots_;
    int workers_ = 0;  // started by the scheduler and not yet ended
    std::atomic<int> active_{0};  // workers and merges started and not yet ended
    std::chrono::milliseconds retry_pause_{1000};
    struct AutoRetry {
        int round = 0;  // retries made so far in this run
        std::optional<std::chrono::steady_clock::time_point> due;
    };
    std::map<TaskId, AutoRetry> auto_retries_;
    bool retry_by_itself_ = false;
    std::function<std::chrono::steady_clock::time_point()> clock_ = [] { return std::chrono::steady_clock::now(); };
    std::unique_ptr<TaskStore> store_;  // null: nothing kept
    std::string full_folder_;      // the folder that ran out of room; empty while there is room
    std::int64_t room_wanted_ = 0;
    bool hold_when_full_ = true;
    std::vector<TaskId> merges_due_;  // decided under the lock, started after it
    // What counts() reads: a copy made at the end of every change under the session's lock. Its own lock is
    // held only to copy these few numbers.
    mutable std::mutex counts_mutex_;
    SessionCounts published_counts_;
    // Events wait here, made under the session's lock, until one thread at a time delivers them without it.
    std::mutex outbox_mutex_;
    std::shared_ptr<const std::map<int, SessionObserver>> observers_;  // replaced whole, so delivery needs no lock
    int next_observer_ = 1;
    std::condition_variable delivered_;
    std::deque<std::pair<SessionEvent, DownloadTask>> outbox_;
    std::uint64_t events_made_ = 0;
    std::uint64_t events_delivered_ = 0;
    std::thread::id deliverer_;  // the thread delivering now; none when idle

    std::mutex scheduler_mutex_;
    std::condition_variable scheduler_wake_;
    bool scheduler_stop_ = false;
    std::thread scheduler_;
};

}  // namespace velmora
