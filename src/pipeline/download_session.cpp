#include "pipeline/download_session.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include "foundation/json.h"
#include "foundation/run_detached.h"
#include "foundation/text.h"
#include "library/layout.h"
#include "net/part_file.h"
#include "pipeline/merge.h"
#include "pipeline/orphan_parts.h"
#include "pipeline/side_files.h"
#include "pipeline/task_worker.h"
#include "service/pgc_season.h"
#include "service/video_document.h"

namespace velmora {
namespace {

// Counts a routine of the session from its start to its end, so the session can outlive every one of them.
class ActiveMark {
  public:
    explicit ActiveMark(std::atomic<int>& count) : count_(count) {}
    ActiveMark(const ActiveMark&) = delete;
    ActiveMark& operator=(const ActiveMark&) = delete;
    ~ActiveMark() { count_.fetch_sub(1); }

  private:
    std::atomic<int>& count_;
};

}  // namespace

// The session's lock; the merges decided and the events made while it was held start and are delivered once it
// is released.
class DownloadSession::Locked {
  public:
    explicit Locked(DownloadSession& session) : session_(session), lock_(session.mutex_) {}
    ~Locked() {
        session_.publish_counts();
        std::vector<TaskId> merges;
        merges.swap(session_.merges_due_);
        lock_.unlock();
        for (const TaskId id : merges) {
            run_detached([&session = session_, id] {
                const ActiveMark mark(session.active_);
                session.merge_pair(id);
            });
        }
        session_.deliver();
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

  private:
    DownloadSession& session_;
    std::unique_lock<std::mutex> lock_;
};

DownloadSession::DownloadSession(SettingsStore& settings, ServiceGate& gate)
    : settings_(settings),
      gate_(gate),
      merge_slots_(std::max<std::ptrdiff_t>(1, std::thread::hardware_concurrency())),
      observers_(std::make_shared<const std::map<int, SessionObserver>>()) {}

DownloadSession::~DownloadSession() {
    stop_scheduler();
    // Workers, merges and transfers call back into the session; it must not go before they have ended.
    while (active_.load() != 0 || transfers_.count() != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

DownloadTask* DownloadSession::find(TaskId id) {
    auto it = tasks_.find(id);
    return it == tasks_.end() ? nullptr : &it->second;
}

void DownloadSession::publish(SessionEvent event, const DownloadTask& task) {
    // Added comes from the store or has been written to it already; another process's task is its own to write.
    if (store_ && !task.foreign && event != SessionEvent::Added && event != SessionEvent::Cleared) {
        store_->changed(task, event != SessionEvent::Progress);
    }
    std::lock_guard lock(outbox_mutex_);
    outbox_.emplace_back(event, task);
    ++events_made_;
}

void DownloadSession::deliver() {
    std::unique_lock lock(outbox_mutex_);
    const std::thread::id self = std::this_thread::get_id();
    if (deliverer_ == self) return;  // an observer's call back: its events follow in the running loop
    const std::uint64_t mine = events_made_;
    while (events_delivered_ < mine) {
        if (deliverer_ != std::thread::id()) {
            delivered_.wait(lock);
            continue;
        }
        deliverer_ = self;
        while (!outbox_.empty()) {
            auto [event, task] = std::move(outbox_.front());
            outbox_.pop_front();
            const auto observers = observers_;
            lock.unlock();
            for (const auto& [id, observer] : *observers) observer(event, task);
            lock.lock();
            ++events_delivered_;
            delivered_.notify_all();
        }
        deliverer_ = std::thread::id();
        delivered_.notify_all();
    }
}

std::string DownloadSession::keep_store(const std::string& path, TaskStore::WriteProblemReport report) {
    StoreOpening opening = TaskStore::open(path);
    if (opening.store) opening.store->report_write_problems(std::move(report));
    // Parts that a lost list knew of: the bytes are the user's, so they are named rather than left unseen.
    const std::string orphans =
        orphan_parts_notice(orphan_parts(download_root(settings_.get().layout().download_box), opening.tasks));
    Locked lock(*this);
    for (DownloadTask& task : opening.tasks) {
        if (find(task.id) != nullptr) continue;
        const TaskId id = task.id;
        next_id_ = std::max(next_id_, id + 1);
        const bool unfinished = !is_final(task.state);
        const bool resumed = unfinished && !task.foreign;
        if (resumed) {
            // The user's 重新下载 still stands: it alone lets the file on disk be replaced.
            if (task.state != TaskState::Repeat) task.state = TaskState::Waiting;
            task.speed = 0.0f;
        }
        add_task(std::move(task));
        if (resumed) waiting_.push_back(id);
        // A task that ended in an earlier run is not reported again.
        finished_reported_[id] = !unfinished;
    }
    store_ = std::move(opening.store);
    if (orphans.empty()) return opening.notice;
    return opening.notice.empty() ? orphans : opening.notice + "；" + orphans;
}

void DownloadSession::flush_store() {
    if (store_) store_->flush();
}

void DownloadSession::take_in(DownloadTask task) {
    const TaskId id = task.id;
    next_id_ = std::max(next_id_, id + 1);
    DownloadTask* known = find(id);
    if (!task.foreign) {
        // Its owner stopped: this process finishes it, from its part file.
        if (known != nullptr && !known->foreign) return;
        task.state = TaskState::Waiting;
        task.speed = 0.0f;
        waiting_.push_back(id);
        if (known == nullptr) {
            add_task(std::move(task));
            return;
        }
        *known = std::move(task);
        finished_reported_[id] = false;
        set_state(*known, TaskState::Waiting);
        return;
    }
    if (known == nullptr) {
        const bool ended = is_final(task.state);
        add_task(std::move(task));
        finished_reported_[id] = ended;
        return;
    }
    if (!known->foreign) return;  // this process's; the other's row is an old one
    const TaskState state = task.state;
    const bool same_state = known->state == state;
    if (is_final(known->state) && !is_final(state)) finished_reported_[id] = false;  // queued again there
    *known = std::move(task);
    if (same_state) {
        publish(SessionEvent::Progress, *known);
    } else {
        set_state(*known, state);
    }
}

bool DownloadSession::has_video(const std::string& bvid) const {
    std::vector<DownloadTask> of_video;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, task] : tasks_) {
            if (task.bvid == bvid) of_video.push_back(task);
        }
    }
    if (of_video.empty()) return false;
    // Tasks still under way have it, whatever an older row says: a second set would write the same files.
    if (std::ranges::any_of(of_video, [](const DownloadTask& task) { return !is_final(task.state); })) return true;
    for (const DownloadTask& task : of_video) {
        if (!is_complete(task.state)) return false;
        const std::string file = task.state == TaskState::Merged ? merged_file_of(task.media_path) : task.media_path;
        if (task.state != TaskState::InPictureFile && !file_exists(file)) return false;
    }
    return true;
}

TaskId DownloadSession::add_task(DownloadTask task) {
    const TaskId id = task.id;
    const DownloadTask& stored = tasks_.emplace(id, std::move(task)).first->second;
    finished_reported_[id] = false;
    publish(SessionEvent::Added, stored);
    return id;
}

void DownloadSession::report_if_finished(DownloadTask& task) {
    if (!is_final(task.state) || finished_reported_[task.id]) return;
    // A completed half of a pair (fetched or found on disk) ends with its partner: until then a merge may
    // still come.
    if ((task.state == TaskState::Done || task.state == TaskState::Exists) && task.partner != 0) {
        const DownloadTask* partner = find(task.partner);
        if (partner != nullptr && !is_final(partner->state)) return;
    }
    finished_reported_[task.id] = true;
    publish(SessionEvent::Finished, task);
}

void DownloadSession::set_state(DownloadTask& task, TaskState state, SessionEvent event) {
    if (is_failure(state)) {
        fail(task, state, task.problem);
        return;
    }
    if (state != TaskState::Retrying) task.problem = {};
    task.state = state;
    publish(event, task);
    report_if_finished(task);
    if (task.partner != 0) {
        if (DownloadTask* partner = find(task.partner)) report_if_finished(*partner);
    }
}

void DownloadSession::fail(DownloadTask& task, TaskState state, TaskProblem problem) {
    // A failure nobody named is still a failure of the network's kind rather than a silent one.
    task.problem = problem ? std::move(problem)
                           : TaskProblem{.kind = ProblemKind::Transport,
                                         .code = static_cast<std::int64_t>(TransportFault::Other)};
    task.state = state;
    // A failure of the way to the file, not of the file or the service's word: tried again later by itself.
    if (retry_by_itself_ && !task.foreign && is_transport_failure(task)) {
        constexpr std::chrono::minutes kPauses[] = {std::chrono::minutes(1), std::chrono::minutes(5),
                                                    std::chrono::minutes(15)};
        AutoRetry& retry = auto_retries_[task.id];
        if (retry.round < static_cast<int>(std::size(kPauses))) retry.due = clock_() + kPauses[retry.round];
    }
    publish(SessionEvent::StateChanged, task);
    report_if_finished(task);
    if (task.partner != 0) {
        if (DownloadTask* partner = find(task.partner)) report_if_finished(*partner);
    }
}

void DownloadSession::queue_again(DownloadTask& task) {
    waiting_.push_back(task.id);
    finished_reported_[task.id] = false;
    task.speed = 0.0f;
    set_state(task, TaskState::Waiting);
}

void DownloadSession::retry_due() {
    const auto now = clock_();
    for (auto& [id, retry] : auto_retries_) {
        if (!retry.due || *retry.due > now) continue;
        retry.due.reset();
        DownloadTask* task = find(id);
        if (task == nullptr || task->foreign || !is_transport_failure(*task)) continue;
        ++retry.round;
        queue_again(*task);
    }
}

void DownloadSession::retry_transport_failures() {
    Locked lock(*this);
    retry_by_itself_ = true;
    for (auto& [id, task] : tasks_) {
        if (!task.foreign && is_transport_failure(task)) queue_again(task);
    }
}

void DownloadSession::set_clock(std::function<std::chrono::steady_clock::time_point()> now) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(now);
}

bool DownloadSession::queue_video(const std::string& bvid, std::optional<bool> split,
                                  std::optional<std::int64_t> chosen_stream) {
    const Settings settings = settings_.get();
    bool apart = split.value_or(false);
    if (!apart) apart = settings.split_streams && !settings.cookies.empty();

    // An episode is queued as its part of the season, which is the video of its show folder.
    const bool episode = is_episode_key(bvid);
    // The episodes of one season share the season read for the first of them.
    std::shared_ptr<const Video> shared = episode ? seasons_.find(bvid) : nullptr;
    VideoDocument video;
    if (!shared) {
        video = episode ? read_season(bvid, settings.hosts, gate_, settings.cookies).season
                        : read_video_document(bvid, settings.hosts, gate_, settings.cookies);
        if (video.readable) {
            shared = std::make_shared<const Video>(read_video(video.document, video.document.serialize()));
            if (episode) seasons_.keep(shared);
        }
    }
    // Numbered from 1 here; the store, or else the session, moves them past every id in use.
    std::vector<DownloadTask> tasks;
    // An episode the season no longer lists among its episodes is not there to be read.
    // Compared without a copy: a season's every episode is looked for among its every episode.
    const std::string_view episode_id = episode ? std::string_view(bvid).substr(2) : std::string_view();
    const bool readable =
        shared && (!episode || std::ranges::any_of(shared->parts, [episode_id](const VideoPart& part) {
                       return part.episode_id == episode_id;
                   }));
    if (!readable) {
        DownloadTask failed;
        failed.id = 1;
        failed.bvid = bvid;
        failed.state = TaskState::LookupFailed;
        failed.problem = lookup_problem(bvid, video.text, video.error, video.status);
        tasks.push_back(std::move(failed));
    } else {
        const std::string title = sanitize_name(unquote(json_quoted(shared->title)), 1);
        const std::string height = shared->height ? std::to_string(*shared->height) : std::string();
        const std::string& real_bvid = shared->bvid;
        for (std::size_t i = 1; i <= shared->parts.size(); ++i) {
            if (episode && shared->parts[i - 1].episode_id != episode_id) continue;
            DownloadTask task;
            task.bvid = real_bvid.empty() || episode ? bvid : real_bvid;
            task.title = title;
            task.part = shared->parts[i - 1].title;
            task.height = height;
            task.cid = shared->parts[i - 1].cid;
            task.episode = static_cast<int>(i);
            task.split = apart;
            task.chosen_stream = chosen_stream;
            task.video = shared;
            task.kind = apart ? TaskKind::Picture : TaskKind::Whole;
            task.id = static_cast<TaskId>(tasks.size()) + 1;
            if (apart) task.partner = task.id + 1;
            tasks.push_back(task);
            if (apart) {
                task.kind = TaskKind::Sound;
                task.partner = task.id;
                task.id = task.id + 1;
                tasks.push_back(std::move(task));
            }
        }
    }

    bool numbered = false;
    if (store_) {
        StoreAdding adding = store_->add_video(tasks);
        if (!adding.added && !adding.tasks.empty()) {
            // Another running process fetches the video: its tasks are followed here, not fetched twice.
            Locked lock(*this);
            for (DownloadTask& held : adding.tasks) {
                if (find(held.id) == nullptr) take_in(std::move(held));
            }
            return true;
        }
        numbered = adding.added;
        if (numbered) tasks = std::move(adding.tasks);
    }

    Locked lock(*this);
    if (!numbered) {
        const TaskId base = next_id_ - 1;
        for (DownloadTask& task : tasks) {
            task.id += base;
            if (task.partner != 0) task.partner += base;
        }
    }
    for (DownloadTask& task : tasks) {
        next_id_ = std::max(next_id_, task.id + 1);
        const bool failed = task.state == TaskState::LookupFailed;
        const TaskId id = add_task(std::move(task));
        if (failed) {
            report_if_finished(*find(id));
        } else {
            waiting_.push_back(id);
        }
    }
    return readable;
}

void DownloadSession::tick() {
    if (store_) {
        std::vector<DownloadTask> changes = store_->others_changes();
        if (!changes.empty()) {
            Locked lock(*this);
            for (DownloadTask& task : changes) take_in(std::move(task));
        }
    }
    const int limit = settings_.get().max_threads;
    // A full folder's room is asked without the lock: on a network share the answer may take a while.
    std::string full_folder;
    std::int64_t wanted = 0;
    {
        std::lock_guard lock(mutex_);
        full_folder = full_folder_;
        wanted = room_wanted_;
    }
    const bool room = full_folder.empty() || free_bytes(full_folder) >= wanted;
    {
        Locked lock(*this);
        retry_due();
        if (room && !full_folder_.empty() && full_folder_ == full_folder && room_wanted_ == wanted) {
            full_folder_.clear();
            // Room again: what stopped for want of it goes on from its part, without a click.
            for (auto& [id, task] : tasks_) {
                if (task.state == TaskState::DiskFull && !task.foreign) queue_again(task);
            }
        }
        if (!full_folder_.empty()) {
            if (!hold_when_full_ && workers_ + transfers_.count() == 0) fail_waiting_for_room();
            return;
        }
        // Workers on their way to a transfer count against the limit too, so a fast clock cannot start more
        // transfers than allowed before the first of them reports.
        if (workers_ + transfers_.count() >= limit || waiting_.empty()) return;
        ++workers_;
        active_.fetch_add(1);
    }
    run_detached([this] {
        const ActiveMark mark(active_);
        run_worker();
        std::lock_guard lock(mutex_);
        --workers_;
    });
}

void DownloadSession::start_scheduler(std::chrono::milliseconds period) {
    stop_scheduler();
    {
        std::lock_guard lock(scheduler_mutex_);
        scheduler_stop_ = false;
    }
    scheduler_ = std::thread([this, period] {
        std::unique_lock lock(scheduler_mutex_);
        while (!scheduler_stop_) {
            lock.unlock();
            tick();
            lock.lock();
            scheduler_wake_.wait_for(lock, period, [this] { return scheduler_stop_; });
        }
    });
}

void DownloadSession::stop_scheduler() {
    {
        std::lock_guard lock(scheduler_mutex_);
        scheduler_stop_ = true;
    }
    scheduler_wake_.notify_all();
    if (scheduler_.joinable()) scheduler_.join();
}

void DownloadSession::run_worker() {
    DownloadTask task;
    {
        std::lock_guard lock(mutex_);
        // Counted before the pop, so a taken task is always seen, as waiting or as preparing.
        while (!waiting_.empty()) {
            const TaskId id = waiting_.front();
            waiting_.pop_front();
            if (const DownloadTask* found = find(id)) {
                task = *found;
                break;
            }
        }
        if (task.id == 0) return;
        ++preparing_;
        publish_counts();
    }

    const Settings settings = settings_.get();
    const WorkerPlan plan = prepare_task(task, settings, gate_);

    TransferOptions options;
    {
        Locked lock(*this);
        DownloadTask* stored = find(task.id);
        if (stored == nullptr || plan.state != TaskState::Running) --preparing_;
        if (stored == nullptr) return;
        stored->media_path = plan.media_path;
        stored->note = plan.note;
        stored->chapters = plan.chapters;
        stored->recorded = true;
        if (plan.state == TaskState::Exists) {
            end_with_file(*stored, plan.state);
            return;
        }
        if (plan.state != TaskState::Running) {
            if (is_failure(plan.state)) {
                fail(*stored, plan.state, plan.problem);
            } else {
                set_state(*stored, plan.state);
            }
            return;
        }
        // The path is reported before the transfer starts, so its first report comes after this one.
        set_state(*stored, stored->state);
        options.first_pause = retry_pause_;
        options.renew_addresses = [this, settings, snapshot = *stored] {
            return fresh_stream_addresses(snapshot, settings, gate_);
        };
    }
    options.tries = settings.transfer_tries;
    options.stall = std::chrono::seconds(settings.stall_seconds);
    options.segments = settings.segments;
    options.expected_size = plan.expected_size;
    options.backups.assign(plan.urls.begin() + (plan.urls.empty() ? 0 : 1), plan.urls.end());
    // Started without the lock, since it starts a thread. The task counts as preparing until its transfer is
    // registered, so the list is not cleared meanwhile and idle() cannot miss it.
    const TransferStart started = start_transfer(
        transfers_, plan.urls.empty() ? std::string() : plan.urls.front(), plan.media_path,
        [this](const ProgressReport& report) { on_progress(report); }, task.id, worker_header_text(settings.hosts),
        std::move(options));
    Locked lock(*this);
    --preparing_;
    if (started == TransferStart::Started) return;
    if (DownloadTask* stored = find(task.id)) {
        // Busy: another task of this process writes the same file.
        fail(*stored, TaskState::StartFailed,
             started == TransferStart::Busy ? TaskProblem{.kind = ProblemKind::AnotherWriter, .detail = plan.media_path}
                                            : plan.problem);
    }
}

void DownloadSession::on_progress(const ProgressReport& report) {
    Locked lock(*this);
    DownloadTask* task = find(report.id);
    if (task == nullptr) return;

    if (report.event == TransferEvent::NotStarted) {
        // Nothing was fetched and the transfer never counted as running; the task keeps its figures.
        switch (report.end) {
            case TransferEnd::NoLength:
            case TransferEnd::NotAStream:
                fail(*task, TaskState::Failed, transfer_problem(report.end, report.problem));
                return;
            case TransferEnd::DiskFull:
            case TransferEnd::WriteFailed:
                on_transfer_end(*task, report);
                return;
            default:
                fail(*task, TaskState::StartFailed, transfer_problem(report.end, report.problem));
                return;
        }
    }

    task->total = report.total;
    task->done = report.transferred;
    task->elapsed_ms = report.elapsed_ms;
    task->speed = report.speed;
    switch (report.event) {
        case TransferEvent::Started:
            ++running_;
            set_state(*task, TaskState::Started);
            return;
        case TransferEvent::Running:
            if (task->state == TaskState::Running) {
                publish(SessionEvent::Progress, *task);
            } else {
                set_state(*task, TaskState::Running);
            }
            return;
        case TransferEvent::Retrying:
            task->attempt = report.attempt;
            task->tries = report.tries;
            // Why the last try broke off, for the tip while the next one waits.
            task->problem = report.problem.kind != TransferProblemKind::None
                                ? transfer_problem(TransferEnd::Failed, report.problem)
                                : TaskProblem{};
            set_state(*task, TaskState::Retrying);
            return;
        case TransferEvent::Ended:
            running_ = running_ > 0 ? running_ - 1 : 0;
            on_transfer_end(*task, report);
            return;
        default:
            publish(SessionEvent::Progress, *task);
            return;
    }
}

void DownloadSession::on_transfer_end(DownloadTask& task, const ProgressReport& report) {
    switch (report.end) {
        case TransferEnd::Complete:
            task.host = report.host;
            end_with_file(task, TaskState::Done);
            return;
        case TransferEnd::DiskFull:
            wait_for_room(task, report.total - report.transferred);
            fail(task, TaskState::DiskFull, room_problem(report.total - report.transferred));
            return;
        case TransferEnd::WriteFailed:
            fail(task, TaskState::WriteFailed, transfer_problem(report.end, report.problem));
            return;
        default:
            fail(task, TaskState::Failed, transfer_problem(report.end, report.problem));
            return;
    }
}

void DownloadSession::wait_for_room(const DownloadTask& task, std::int64_t wanted) {
    constexpr std::int64_t kLeastRoom = 16 * 1024 * 1024;  // a little more than nothing, so writes go on a while
    full_folder_ = std::filesystem::path(task.media_path).parent_path().string();
    room_wanted_ = std::max(wanted, kLeastRoom);
}

TaskProblem DownloadSession::room_problem(std::int64_t needed) const {
    return {.kind = ProblemKind::DiskFull, .code = needed, .other = free_bytes(full_folder_),
            .detail = full_folder_};
}

void DownloadSession::hold_when_full(bool hold) {
    std::lock_guard lock(mutex_);
    hold_when_full_ = hold;
}

void DownloadSession::fail_waiting_for_room() {
    std::deque<TaskId> waiting;
    waiting.swap(waiting_);
    for (const TaskId id : waiting) {
        if (DownloadTask* task = find(id)) fail(*task, TaskState::DiskFull, room_problem(room_wanted_));
    }
}

void DownloadSession::end_with_file(DownloadTask& task, TaskState state) {
    // Decided under the lock, so exactly one half of a pair starts the merge, whichever ends last. A partner
    // whose file was found complete on disk counts as much as one fetched just now.
    const DownloadTask* partner = task.partner != 0 ? find(task.partner) : nullptr;
    const bool pair_complete = partner != nullptr &&
                               (partner->state == TaskState::Done || partner->state == TaskState::Exists) &&
                               !partner_file_of(task.media_path).empty() &&
                               partner->media_path == partner_file_of(task.media_path);
    if (!pair_complete) {
        set_state(task, state);
        return;
    }
    start_merge(task);
}

void DownloadSession::start_merge(DownloadTask& task) {
    ++merging_;
    active_.fetch_add(1);
    set_state(task, TaskState::Merging);
    merges_due_.push_back(task.id);
}

void DownloadSession::publish_counts() {
    std::lock_guard lock(counts_mutex_);
    published_counts_ = {.waiting = static_cast<int>(waiting_.size()),
                         .preparing = preparing_,
                         .running = running_,
                         .merging = merging_,
                         .disk_full = !full_folder_.empty()};
}

void DownloadSession::merge_pair(TaskId id) {
    std::string path;
    TaskId partner = 0;
    std::vector<Chapter> chapters;
    std::shared_ptr<const Video> video;
    std::string cid;
    {
        std::lock_guard lock(mutex_);
        if (const DownloadTask* task = find(id)) {
            path = task->media_path;
            partner = task->partner;
            video = task->video;
            cid = task->cid;
            // The picture's worker found them; whichever half ends last starts the merge.
            chapters = task->chapters;
            if (const DownloadTask* other = find(partner); other != nullptr && chapters.empty()) chapters = other->chapters;
        }
    }
    const bool is_sound = path.ends_with(kSoundSuffix);
    const std::string partner_path = partner_file_of(path);
    const std::string& picture = is_sound ? partner_path : path;
    const std::string& sound = is_sound ? path : partner_path;
    std::optional<TaskProblem> problem = TaskProblem{.kind = ProblemKind::MergeFailed, .detail = "缺少另一半"};
    std::string picture_problem;
    if (!partner_path.empty()) {
        // The part's picture, when it has to be taken from the merged file, is ffmpeg's work too: same slot.
        merge_slots_.acquire();
        problem = merge_files(picture, sound, merged_file_of(path), settings_.get().ffmpeg_program(), chapters);
        if (!problem) {
            std::error_code error;
            std::filesystem::remove(picture, error);
            std::filesystem::remove(sound, error);
            picture_problem = write_episode_picture(paths_beside(merged_file_of(path)), video ? *video : Video{}, cid,
                                                    settings_.get());
        }
        merge_slots_.release();
    }
    const bool merged = !problem;

    Locked lock(*this);
    --merging_;
    const TaskState state = merged ? TaskState::Merged : TaskState::MergeFailed;
    // Both halves change before either is reported, so neither is seen finished with its old state.
    std::vector<DownloadTask*> pair;
    for (TaskId each : {id, partner}) {
        if (DownloadTask* task = find(each)) pair.push_back(task);
    }
    for (DownloadTask* task : pair) {
        task->state = state;
        task->problem = merged ? TaskProblem{} : *problem;
        if (!picture_problem.empty()) task->note += (task->note.empty() ? "" : "; ") + picture_problem;
    }
    for (DownloadTask* task : pair) publish(SessionEvent::Merged, *task);
    for (DownloadTask* task : pair) report_if_finished(*task);
}

bool DownloadSession::requeue(TaskId id) {
    Locked lock(*this);
    DownloadTask* task = find(id);
    if (task == nullptr || task->foreign || !task->recorded || task->state == TaskState::Repeat) return false;
    // A pair makes one file: a new half alone would have nothing to be merged with, so an ended partner goes too.
    DownloadTask* partner = task->partner != 0 ? find(task->partner) : nullptr;
    if (partner != nullptr && (partner->foreign || !partner->recorded || !is_final(partner->state))) partner = nullptr;
    for (DownloadTask* each : {task, partner}) {
        if (each == nullptr) continue;
        waiting_.push_back(each->id);
        finished_reported_[each->id] = false;
        set_state(*each, TaskState::Repeat);
    }
    return true;
}

bool DownloadSession::clear() {
    std::vector<TaskId> removed;
    {
        Locked lock(*this);
        // Everything that may still write into a task refuses the clearing. The transfer count is read under the
        // lock, where no worker is halfway through starting one.
        if (!waiting_.empty() || preparing_ != 0 || running_ != 0 || merging_ != 0 || transfers_.count() != 0) {
            return false;
        }
        for (const auto& [id, task] : tasks_) removed.push_back(id);
        tasks_.clear();
        finished_reported_.clear();
        publish(SessionEvent::Cleared, DownloadTask{});
    }
    if (store_) store_->remove(removed);
    return true;
}

std::optional<DownloadTask> DownloadSession::task(TaskId id) const {
    std::lock_guard lock(mutex_);
    auto it = tasks_.find(id);
    if (it == tasks_.end()) return std::nullopt;
    return it->second;
}

std::vector<DownloadTask> DownloadSession::tasks() const {
    std::lock_guard lock(mutex_);
    std::vector<DownloadTask> out;
    out.reserve(tasks_.size());
    for (const auto& [id, task] : tasks_) out.push_back(task);
    return out;
}

SessionCounts DownloadSession::counts() const {
    SessionCounts counts;
    {
        std::lock_guard lock(counts_mutex_);
        counts = published_counts_;
    }
    counts.transfers = transfers_.count();
    return counts;
}

bool DownloadSession::idle() const {
    // The copy, then the transfers, then the routines: work counts in its next place before it leaves the one
    // before, and the copy is made before a transfer or a routine ends, so work under way is never missed by all
    // three.
    const SessionCounts now = counts();
    return now.waiting == 0 && now.preparing == 0 && now.running == 0 && now.merging == 0 && now.transfers == 0 &&
           active_.load() == 0;
}

void DownloadSession::set_retry_pause(std::chrono::milliseconds first) {
    std::lock_guard lock(mutex_);
    retry_pause_ = first;
}

int DownloadSession::observe(SessionObserver observer) {
    std::lock_guard lock(outbox_mutex_);
    auto observers = std::make_shared<std::map<int, SessionObserver>>(*observers_);
    const int id = next_observer_++;
    observers->emplace(id, std::move(observer));
    observers_ = std::move(observers);
    return id;
}

void DownloadSession::unobserve(int id) {
    std::unique_lock lock(outbox_mutex_);
    auto observers = std::make_shared<std::map<int, SessionObserver>>(*observers_);
    observers->erase(id);
    observers_ = std::move(observers);
    // The event being delivered may still reach the observer; once it is through, none will.
    if (deliverer_ == std::this_thread::get_id()) return;
    const std::uint64_t through = events_delivered_ + 1;
    delivered_.wait(lock, [&] { return deliverer_ == std::thread::id() || events_delivered_ >= through; });
}

}  // namespace velmora
