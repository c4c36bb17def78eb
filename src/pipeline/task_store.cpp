#include "pipeline/task_store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "foundation/home_folder.h"
#include "pipeline/download_journal.h"
#include "pipeline/store_file.h"

namespace velmora {
namespace {

constexpr auto kHeartbeat = std::chrono::seconds(2);
constexpr std::int64_t kOwnerGoneMs = 15000;  // a heartbeat this old: the owner hangs or has gone
constexpr auto kProgressDelay = std::chrono::milliseconds(300);
constexpr auto kTakeoverCheck = std::chrono::seconds(5);

// The states a task leaves by itself, as the store spells them: the ones a running owner is still working on.
std::string unfinished_states() {
    std::string list;
    for (int i = 0; i <= static_cast<int>(TaskState::MergeFailed); ++i) {
        const auto state = static_cast<TaskState>(i);
        if (is_final(state)) continue;
        list += (list.empty() ? "'" : ",'") + std::string(state_name(state)) + "'";
    }
    return "(" + list + ")";
}

const std::string& unfinished() {
    static const std::string list = unfinished_states();
    return list;
}

// Every task query: the row's columns, the video's document, the owner as the query sees it, then the problem.
std::string task_query(const std::string& owner, const std::string& rest) {
    return "SELECT t.id, t.bvid, t.title, t.part, t.height, t.cid, t.episode, t.kind, t.split, t.chosen, t.partner, "
           "t.state, t.message, t.path, t.recorded, t.total, t.done, t.video, v.document, " +
           owner + ", t.problem, t.problem_code, t.problem_other, t.problem_detail "
           "FROM tasks t LEFT JOIN videos v ON v.bvid = t.video " + rest;
}

using Documents = std::map<std::string, std::shared_ptr<const Video>>;

// One row of task_query; false when its kind or state is not one this program knows.
bool read_task(const Statement& row, DownloadTask& task) {
    const std::optional<TaskKind> kind = kind_from_name(row.text(7));
    const std::optional<TaskState> state = state_from_name(row.text(11));
    if (!kind || !state) return false;
    task.id = row.number(0);
    task.bvid = row.text(1);
    task.title = row.text(2);
    task.part = row.text(3);
    task.height = row.text(4);
    task.cid = row.text(5);
    task.episode = static_cast<int>(row.number(6));
    task.kind = *kind;
    task.split = row.number(8) != 0;
    if (!row.is_null(9)) task.chosen_stream = row.number(9);
    task.partner = row.number(10);
    task.state = *state;
    task.note = row.text(12);
    // A failure an earlier version kept without its problem still reads as one, with what it said.
    const std::optional<ProblemKind> problem = problem_from_name(row.text(20));
    task.problem = {.kind = problem.value_or(ProblemKind::Earlier), .code = row.number(21), .other = row.number(22),
                    .detail = row.text(23)};
    if (is_failure(task.state) && !task.problem) task.problem.kind = ProblemKind::Earlier;
    if (!is_failure(task.state)) task.problem = {};
    task.media_path = row.text(13);
    task.recorded = row.number(14) != 0;
    task.total = row.number(15);
    task.done = row.number(16);
    return true;
}

// Forgets the owners that stopped: gone from the system, or silent too long.
void prune_owners(sqlite3* db, std::int64_t self) {
    std::vector<std::int64_t> gone;
    Statement owners(db, "SELECT pid, heartbeat FROM owners");
    const std::int64_t now = now_ms();
    while (owners.step()) {
        const std::int64_t pid = owners.number(0);
        if (pid != self && (!process_runs(pid) || now - owners.number(1) > kOwnerGoneMs)) gone.push_back(pid);
    }
    Statement remove(db, "DELETE FROM owners WHERE pid = ?");
    for (const std::int64_t pid : gone) remove.bind(1, pid).run();
}

std::int64_t next_stamp(sqlite3* db) {
    exec(db, "UPDATE meta SET value = value + 1 WHERE key = 'stamp'");
    Statement stamp(db, "SELECT value FROM meta WHERE key = 'stamp'");
    stamp.step();
    return stamp.number(0);
}

// The key of the task's video record: the video's own id, so that the episodes of a season share the season's
// one record; a record of an earlier version keeps the task's id.
std::string video_key(const DownloadTask& task) {
    return task.video && !task.video->bvid.empty() ? task.video->bvid : task.bvid;
}

void write_video(sqlite3* db, const DownloadTask& task) {
    if (!task.video) return;
    Statement(db, "INSERT OR REPLACE INTO videos(bvid, document) VALUES(?, ?)")
        .bind(1, video_key(task))
        .bind(2, task.video->document)
        .run();
}

constexpr const char* kInsertTask =
    "INSERT INTO tasks(id, bvid, video, title, part, height, cid, episode, kind, split, chosen, partner, state, "
    "message, path, recorded, total, done, owner, stamp, problem, problem_code, problem_other, problem_detail) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, "
    "?23, ?24) ";

// A change of this process's task: never over a row that a running process took meanwhile.
constexpr const char* kUpsertTail =
    "ON CONFLICT(id) DO UPDATE SET state = excluded.state, message = excluded.message, path = excluded.path, "
    "problem = excluded.problem, problem_code = excluded.problem_code, problem_other = excluded.problem_other, "
    "problem_detail = excluded.problem_detail, "
    "recorded = excluded.recorded, total = excluded.total, done = excluded.done, owner = excluded.owner, "
    "stamp = excluded.stamp WHERE tasks.owner = excluded.owner OR tasks.owner NOT IN (SELECT pid FROM owners)";

void bind_task(Statement& insert, const DownloadTask& task, std::int64_t owner, std::int64_t stamp) {
    insert.bind(1, task.id).bind(2, task.bvid);
    if (task.video) {
        insert.bind(3, video_key(task));
    } else {
        insert.bind_null(3);
    }
    insert.bind(4, task.title).bind(5, task.part).bind(6, task.height).bind(7, task.cid);
    insert.bind(8, task.episode).bind(9, std::string(kind_name(task.kind))).bind(10, task.split ? 1 : 0);
    if (task.chosen_stream) {
        insert.bind(11, *task.chosen_stream);
    } else {
        insert.bind_null(11);
    }
    insert.bind(12, task.partner).bind(13, std::string(state_name(task.state))).bind(14, task.note);
    insert.bind(15, task.media_path).bind(16, task.recorded ? 1 : 0).bind(17, task.total).bind(18, task.done);
    insert.bind(19, owner).bind(20, stamp);
    insert.bind(21, std::string(problem_name(task.problem.kind))).bind(22, task.problem.code);
    insert.bind(23, task.problem.other).bind(24, task.problem.detail);
}

std::int64_t highest_id(sqlite3* db) {
    Statement highest(db, "SELECT coalesce(max(id), 0) FROM tasks");
    highest.step();
    return highest.number(0);
}

// Moves ids and partners past every stored id.
void renumber(std::vector<DownloadTask>& tasks, std::int64_t base) {
    for (DownloadTask& task : tasks) {
        task.id += base;
        if (task.partner != 0) task.partner += base;
    }
}

// written: the documents this connection wrote last, by key; one written already is not written again.
void insert_tasks(sqlite3* db, const std::vector<DownloadTask>& tasks, std::int64_t owner,
                  std::map<std::string, std::weak_ptr<const Video>>& written) {
    const std::int64_t stamp = next_stamp(db);
    Statement insert(db, kInsertTask);
    for (const DownloadTask& task : tasks) {
        // A video's tasks, and a season's episodes, share its record: its document is written once.
        if (task.video) {
            std::weak_ptr<const Video>& last = written[video_key(task)];
            if (last.lock() != task.video) write_video(db, task);
            last = task.video;
        }
        bind_task(insert, task, owner, stamp);
        insert.run();
    }
}

// The list of earlier versions, once: its tasks join the store and the file is kept under another name. What the
// user must learn of it (a list that could not be read, whole or in part), else empty.
std::string import_journal(sqlite3* db, const std::string& journal, std::int64_t owner) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(journal, error)) return {};
    std::ifstream in(journal, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    JournalReading reading = read_journal(text.str());
    const std::string name = std::filesystem::path(journal).filename().string();
    if (!reading.readable) {
        // Under a name no later start reads, so that nothing is taken from it twice and nothing of it is lost.
        const std::string aside = journal + ".unreadable-" + time_suffix();
        std::filesystem::rename(journal, aside, error);
        return "旧的下载列表 " + name + " 无法读取，已保留为 " + std::filesystem::path(aside).filename().string();
    }
    Transaction transaction(db);
    renumber(reading.tasks, highest_id(db));
    std::map<std::string, std::weak_ptr<const Video>> written;
    insert_tasks(db, reading.tasks, owner, written);
    transaction.commit();
    std::filesystem::rename(journal, journal + ".imported", error);
    if (reading.left_out == 0) return {};
    return "旧的下载列表 " + name + " 中有 " + std::to_string(reading.left_out) + " 个任务无法读取，已保留在 " + name +
           ".imported";
}

std::vector<DownloadTask> read_rows(Statement& rows, std::int64_t self) {
    Documents documents;
    std::vector<DownloadTask> tasks;
    while (rows.step()) {
        DownloadTask task;
        if (!read_task(rows, task)) continue;
        task.foreign = rows.number(19) != self;
        if (!rows.is_null(17)) {
            auto [it, added] = documents.try_emplace(rows.text(17));
            if (added) it->second = std::make_shared<const Video>(read_video(rows.text(18)));
            task.video = it->second;
        }
        tasks.push_back(std::move(task));
    }
    return tasks;
}

// Every task, with the documents of their videos once each. Tasks of owners that no longer run count as this
// process's own; the unfinished ones among them are claimed in the store first.
std::vector<DownloadTask> restore(sqlite3* db, std::int64_t self, std::int64_t& last_stamp) {
    {
        Transaction transaction(db);
        prune_owners(db, self);
        const std::string claim = "UPDATE tasks SET owner = ?1, stamp = ?2 WHERE owner <> ?1 AND state IN " +
                                  unfinished() + " AND owner NOT IN (SELECT pid FROM owners)";
        Statement(db, claim.c_str()).bind(1, self).bind(2, next_stamp(db)).run();
        transaction.commit();
    }
    Statement stamp(db, "SELECT value FROM meta WHERE key = 'stamp'");
    stamp.step();
    last_stamp = stamp.number(0);
    const std::string sql = task_query("CASE WHEN o.pid IS NULL THEN ?1 ELSE t.owner END",
                                       "LEFT JOIN owners o ON o.pid = t.owner ORDER BY t.id");
    Statement rows(db, sql.c_str());
    rows.bind(1, self);
    return read_rows(rows, self);
}

}  // namespace

std::string store_path() { return home_folder() + "/配置/velmora.db"; }

StoreOpening TaskStore::open(const std::string& path) {
    StoreOpening opening;
    const std::string journal = std::filesystem::path(path).parent_path().string() + "/下载任务.json";
    const std::int64_t self = ::getpid();
    sqlite3* db = nullptr;
    std::int64_t last_stamp = 0;
    std::string journal_notice;
    for (int attempt = 0; attempt < 2 && db == nullptr; ++attempt) {
        try {
            std::string renewed;
            db = open_checked_store(path, renewed);
            if (!renewed.empty()) opening.notice = renewed;
            Statement(db, "INSERT OR REPLACE INTO owners(pid, heartbeat) VALUES(?, ?)").bind(1, self).bind(2, now_ms()).run();
            journal_notice = import_journal(db, journal, self);
            opening.tasks = restore(db, self, last_stamp);
        } catch (const StoreError& error) {
            sqlite3_close(db);
            db = nullptr;
            opening.tasks.clear();
            if (attempt == 0 && store_damaged(error.code) && opening.notice.empty()) {
                std::string aside;
                std::string subscriptions;
                try {
                    subscriptions = renew_store(path, aside);
                } catch (const StoreError& fresh) {
                    subscriptions = "新的存储库也无法建立(" + fresh.what + ")";
                }
                opening.notice = "任务库无法读取(" + error.what + ")，已移到 " +
                                 std::filesystem::path(aside).filename().string() + "，下载列表从空开始；" + subscriptions;
            } else {
                opening.notice = "任务库无法打开(" + error.what + ")，下载列表不会保存";
                break;
            }
        }
    }
    if (!journal_notice.empty()) opening.notice += (opening.notice.empty() ? "" : "；") + journal_notice;
    if (db == nullptr) return opening;
    opening.store.reset(new TaskStore(db));
    opening.store->last_stamp_ = last_stamp;
    return opening;
}

TaskStore::TaskStore(sqlite3* db) : db_(db), owner_(::getpid()) {
    Statement version(db_, "PRAGMA data_version");
    version.step();
    data_version_ = version.number(0);
    writer_ = std::thread([this] { run_writer(); });
}

TaskStore::~TaskStore() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    writer_.join();
    sqlite3_close(db_);
}

void TaskStore::run_writer() {
    auto last_write = std::chrono::steady_clock::now();
    auto last_beat = last_write;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Progress waits for its turn; a change of state, a job or the end goes at once.
        const auto due = marked_.empty() ? last_beat + kHeartbeat : std::min(last_write + kProgressDelay, last_beat + kHeartbeat);
        wake_.wait_until(lock, due, [this] { return stop_ || urgent_ || !jobs_.empty(); });
        const auto now = std::chrono::steady_clock::now();
        std::map<TaskId, DownloadTask> marked;
        if (stop_ || urgent_ || !jobs_.empty() || now >= last_write + kProgressDelay) {
            marked.swap(marked_);
            urgent_ = false;
        }
        std::deque<std::function<void()>> jobs;
        jobs.swap(jobs_);
        const bool stopping = stop_;
        lock.unlock();
        {
            std::lock_guard connection(connection_mutex_);
            if (!marked.empty()) {
                write_marked(std::move(marked));
                last_write = std::chrono::steady_clock::now();
            }
            if (now >= last_beat + kHeartbeat) {
                beat();
                last_beat = now;
            }
            for (const auto& job : jobs) job();
        }
        lock.lock();
        jobs_done_ += jobs.size();
        done_.notify_all();
        if (stopping && jobs_.empty() && marked_.empty()) return;
    }
}

void TaskStore::on_writer(const std::function<void()>& job) {
    std::unique_lock lock(mutex_);
    jobs_.push_back(job);
    const std::uint64_t mine = ++jobs_given_;
    wake_.notify_all();
    done_.wait(lock, [&] { return jobs_done_ >= mine; });
}

void TaskStore::write_marked(std::map<TaskId, DownloadTask> marked) {
    // A batch that cannot be written costs no download; it is told, and tried again with the next one.
    try {
        Transaction transaction(db_);
        const std::int64_t stamp = next_stamp(db_);
        Statement upsert(db_, (std::string(kInsertTask) + kUpsertTail).c_str());
        for (const auto& [id, task] : marked) {
            bind_task(upsert, task, owner_, stamp);
            upsert.run();
        }
        transaction.commit();
        note_write({});
    } catch (const StoreError& error) {
        note_write(error.what);
        std::lock_guard lock(mutex_);
        for (auto& [id, task] : marked) marked_.try_emplace(id, std::move(task));  // a newer mark wins
    }
}

void TaskStore::note_write(const std::string& problem) {
    if (problem == write_problem_) return;
    write_problem_ = problem;
    if (report_) report_(problem);
}

void TaskStore::report_write_problems(WriteProblemReport report) {
    std::lock_guard connection(connection_mutex_);
    report_ = std::move(report);
}

void TaskStore::beat() {
    try {
        Transaction transaction(db_);
        Statement(db_, "INSERT OR REPLACE INTO owners(pid, heartbeat) VALUES(?, ?)").bind(1, owner_).bind(2, now_ms()).run();
        prune_owners(db_, owner_);
        transaction.commit();
    } catch (const StoreError&) {
    }
}

StoreAdding TaskStore::add_video(std::vector<DownloadTask> tasks) {
    StoreAdding adding;
    // On the calling thread, which waits for its ids anyway: a hand-over to the writer would only add its turn.
    std::lock_guard connection(connection_mutex_);
    try {
        // The owners are pruned on each heartbeat: a process killed in the last seconds still counts as running
        // here, and its tasks are taken over on a later look.
        Transaction transaction(db_);
        if (!tasks.empty()) {
            // Another running process fetching the video already: it is fetched once, there.
            const std::string sql = task_query("t.owner", "WHERE t.bvid = ?1 AND t.owner <> ?2 AND t.state IN " +
                                                              unfinished() +
                                                              " AND t.owner IN (SELECT pid FROM owners) ORDER BY t.id");
            Statement held(db_, sql.c_str());
            held.bind(1, tasks.front().bvid).bind(2, owner_);
            adding.tasks = read_rows(held, owner_);
            if (!adding.tasks.empty()) return adding;
        }
        renumber(tasks, highest_id(db_));
        std::map<std::string, std::weak_ptr<const Video>> written = videos_written_;
        insert_tasks(db_, tasks, owner_, written);
        transaction.commit();
        videos_written_ = std::move(written);  // only what the file now holds
        note_write({});
        adding.added = true;
        adding.tasks = std::move(tasks);
    } catch (const StoreError& error) {
        note_write(error.what);
        adding = {};
    }
    return adding;
}

void TaskStore::changed(const DownloadTask& task, bool at_once) {
    std::lock_guard lock(mutex_);
    marked_.insert_or_assign(task.id, task);
    if (at_once) {
        urgent_ = true;
        wake_.notify_all();
    }
}

void TaskStore::remove(const std::vector<TaskId>& ids) {
    {
        std::lock_guard lock(mutex_);
        for (const TaskId id : ids) marked_.erase(id);
    }
    on_writer([&] {
        try {
            Transaction transaction(db_);
            prune_owners(db_, owner_);
            Statement remove(db_, "DELETE FROM tasks WHERE id = ?1 AND (owner = ?2 OR owner NOT IN (SELECT pid FROM owners))");
            for (const TaskId id : ids) remove.bind(1, id).bind(2, owner_).run();
            exec(db_, "DELETE FROM videos WHERE bvid NOT IN (SELECT video FROM tasks WHERE video IS NOT NULL)");
            transaction.commit();
            videos_written_.clear();  // a record gone with its last task is written again when queued again
            note_write({});
        } catch (const StoreError& error) {
            note_write(error.what);
        }
        // A batch that failed meanwhile is not to bring them back.
        std::lock_guard lock(mutex_);
        for (const TaskId id : ids) marked_.erase(id);
    });
}

std::vector<DownloadTask> TaskStore::others_changes() {
    std::vector<DownloadTask> changes;
    on_writer([&] {
        try {
            Statement version(db_, "PRAGMA data_version");
            version.step();
            const bool changed = version.number(0) != data_version_;
            data_version_ = version.number(0);
            const auto now = std::chrono::steady_clock::now();
            if (changed) {
                const std::string sql = task_query("t.owner", "WHERE t.stamp > ?1 AND t.owner <> ?2 ORDER BY t.id");
                Statement rows(db_, sql.c_str());
                rows.bind(1, last_stamp_).bind(2, owner_);
                changes = read_rows(rows, owner_);
                Statement stamp(db_, "SELECT value FROM meta WHERE key = 'stamp'");
                stamp.step();
                last_stamp_ = stamp.number(0);
            }
            if (now - last_takeover_ < kTakeoverCheck) return;
            last_takeover_ = now;
            // Unfinished tasks of an owner that stopped are finished here.
            Transaction transaction(db_);
            prune_owners(db_, owner_);
            const std::string orphans = task_query("?1", "WHERE t.owner <> ?1 AND t.state IN " + unfinished() +
                                                             " AND t.owner NOT IN (SELECT pid FROM owners) ORDER BY t.id");
            Statement rows(db_, orphans.c_str());
            rows.bind(1, owner_);
            std::vector<DownloadTask> taken = read_rows(rows, owner_);
            if (taken.empty()) return;
            Statement claim(db_, "UPDATE tasks SET owner = ?1, stamp = ?2 WHERE id = ?3");
            const std::int64_t stamp = next_stamp(db_);
            for (const DownloadTask& task : taken) claim.bind(1, owner_).bind(2, stamp).bind(3, task.id).run();
            transaction.commit();
            for (DownloadTask& task : taken) changes.push_back(std::move(task));
        } catch (const StoreError&) {
        }
    });
    return changes;
}

void TaskStore::flush() {
    {
        std::lock_guard lock(mutex_);
        urgent_ = true;
    }
    on_writer([] {});
}

}  // namespace velmora
