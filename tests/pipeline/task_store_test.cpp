// The store of the download list: what goes in comes back, the list of earlier versions is taken over once, a
// damaged file is moved aside, and two processes on one home never work on one task.
#include "pipeline/task_store.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/home_folder.h"
#include "legacy_journal.h"
#include "pipeline/subscription_store.h"
#include "support/read_bytes.h"
#include "support/small_disk.h"
#include "support/store_rows.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A picture and sound pair of one part, numbered as a queueing numbers them (from 1).
std::vector<DownloadTask> pair_of(const std::string& bvid) {
    auto document =
        std::make_shared<const Video>(read_video(R"({"data":{"bvid":")" + bvid + R"(","title":"教程 \"2\""}})"));
    DownloadTask picture;
    picture.id = 1;
    picture.partner = 2;
    picture.bvid = bvid;
    picture.title = "引号\"与\\反斜杠\n换行";
    picture.part = "上";
    picture.height = "1080";
    picture.cid = "5001";
    picture.episode = 1;
    picture.kind = TaskKind::Picture;
    picture.split = true;
    picture.chosen_stream = 1080;
    picture.video = document;
    DownloadTask sound = picture;
    sound.id = 2;
    sound.partner = 1;
    sound.kind = TaskKind::Sound;
    sound.chosen_stream.reset();
    return {picture, sound};
}

class TaskStoreTest : public ::testing::Test {
  protected:
    TaskStoreTest() { ensure_home_folders(); }
    std::string db() const { return home_.path() + "/配置/velmora.db"; }
    TempHome home_;
};

TEST_F(TaskStoreTest, EveryFieldComesBackWithNewIdsAndOneDocumentPerVideo) {
    {
        StoreOpening opening = TaskStore::open(db());
        ASSERT_TRUE(opening.store);
        EXPECT_TRUE(opening.notice.empty());
        EXPECT_TRUE(opening.tasks.empty());
        const StoreAdding first = opening.store->add_video(pair_of("BV1"));
        ASSERT_TRUE(first.added);
        const StoreAdding second = opening.store->add_video(pair_of("BV2"));
        ASSERT_TRUE(second.added);
        // Ids follow every stored one; partners move with them.
        EXPECT_EQ(second.tasks[0].id, 3);
        EXPECT_EQ(second.tasks[0].partner, 4);
        EXPECT_EQ(second.tasks[1].partner, 3);

        DownloadTask changed = second.tasks[1];
        changed.state = TaskState::DiskFull;
        changed.problem = {.kind = ProblemKind::DiskFull, .code = 1 << 20, .other = 4096, .detail = "/库/目录"};
        changed.note = "字幕 en-US: 无法下载";
        changed.media_path = "/库/教程 二/上S1E1.mp4.音频";
        changed.recorded = true;
        changed.total = 123456789012;
        changed.done = 42;
        opening.store->changed(changed, false);  // progress: written later, but written
    }
    ASSERT_EQ(store_rows(db(), "pragma integrity_check"), "ok\n");
    EXPECT_EQ(store_rows(db(), "select count(*) from videos"), "2\n");

    StoreOpening again = TaskStore::open(db());
    ASSERT_EQ(again.tasks.size(), 4u);
    const DownloadTask& t = again.tasks[3];
    EXPECT_EQ(t.id, 4);
    EXPECT_EQ(t.bvid, "BV2");
    EXPECT_EQ(t.title, "引号\"与\\反斜杠\n换行");
    EXPECT_EQ(t.kind, TaskKind::Sound);
    EXPECT_TRUE(t.split);
    EXPECT_FALSE(t.chosen_stream);
    EXPECT_EQ(again.tasks[2].chosen_stream, std::optional<std::int64_t>(1080));
    EXPECT_EQ(t.partner, 3);
    EXPECT_EQ(t.state, TaskState::DiskFull);
    EXPECT_EQ(t.problem, (TaskProblem{.kind = ProblemKind::DiskFull, .code = 1 << 20, .other = 4096, .detail = "/库/目录"}));
    EXPECT_EQ(t.note, "字幕 en-US: 无法下载");
    EXPECT_EQ(t.media_path, "/库/教程 二/上S1E1.mp4.音频");
    EXPECT_TRUE(t.recorded);
    EXPECT_EQ(t.total, 123456789012);
    EXPECT_EQ(t.done, 42);
    EXPECT_FALSE(t.foreign);
    ASSERT_TRUE(t.video);
    EXPECT_EQ(t.video->document, R"({"data":{"bvid":"BV2","title":"教程 \"2\""}})");
    // The typed fields are read again from the stored document.
    EXPECT_EQ(t.video->bvid, "BV2");
    EXPECT_EQ(t.video->title, "教程 \"2\"");
    EXPECT_EQ(again.tasks[2].video, t.video);  // one document for both
    EXPECT_EQ(store_rows(db(), "select state from tasks where id = 4"), "disk-full\n");
}

TEST_F(TaskStoreTest, RemovedTasksAreGoneWithTheirVideos) {
    {
        StoreOpening opening = TaskStore::open(db());
        ASSERT_TRUE(opening.store);
        opening.store->add_video(pair_of("BV1"));
        opening.store->add_video(pair_of("BV2"));
        opening.store->remove({1, 2});
    }
    EXPECT_EQ(store_rows(db(), "select id from tasks order by id"), "3\n4\n");
    EXPECT_EQ(store_rows(db(), "select bvid from videos"), "BV2\n");
}

TEST_F(TaskStoreTest, TheListOfEarlierVersionsIsTakenOverOnce) {
    const std::string journal = home_.path() + "/配置/下载任务.json";
    std::vector<DownloadTask> old = pair_of("BV9");
    old[0].id = 7;
    old[0].partner = 8;
    old[1].id = 8;
    old[1].partner = 7;
    old[1].state = TaskState::Done;
    write_bytes(journal, legacy_journal_text(old));
    {
        StoreOpening opening = TaskStore::open(db());
        ASSERT_EQ(opening.tasks.size(), 2u);
        EXPECT_EQ(opening.tasks[0].id, 7);
        EXPECT_EQ(opening.tasks[1].state, TaskState::Done);
        ASSERT_TRUE(opening.tasks[0].video);
        EXPECT_EQ(opening.tasks[0].video->document, old[0].video->document);
    }
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_EQ(read_bytes(journal + ".imported"), legacy_journal_text(old));
    // A journal written again (an older version run meanwhile) joins with ids of its own.
    write_bytes(journal, legacy_journal_text(old));
    StoreOpening again = TaskStore::open(db());
    ASSERT_EQ(again.tasks.size(), 4u);
    EXPECT_EQ(again.tasks[2].id, 15);
    EXPECT_EQ(again.tasks[2].partner, 16);
}

// An earlier version's list that cannot be read (cut short, garbage) is kept under a name of its own and
// named in the notice; one read in part says how many tasks were lost and where the file is.
TEST_F(TaskStoreTest, TheListOfEarlierVersionsThatCannotBeReadIsKeptAndNamed) {
    const std::string journal = home_.path() + "/配置/下载任务.json";
    const std::string whole = legacy_journal_text(pair_of("BV9"));
    struct Case {
        std::string name;
        std::string text;
        std::size_t tasks;
        std::string kept_as;  // the name's start
        std::string notice;   // part of it
    };
    const Case cases[] = {
        {"cut short", whole.substr(0, whole.size() / 2), 0, "下载任务.json.unreadable-", "下载任务.json 无法读取"},
        {"random bytes", std::string("\x89\xff\x00garbage", 10), 0, "下载任务.json.unreadable-",
         "下载任务.json 无法读取"},
        {"one task unreadable", R"({"tasks":[{"id":"1","kind":"视频","state":"done","video":"-1"},{"id":"2"}],"videos":[]})",
         1, "下载任务.json.imported", "中有 1 个任务无法读取"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string store = home_.path() + "/配置/list" + std::to_string(n++) + ".db";
        for (const auto& entry : fs::directory_iterator(home_.path() + "/配置")) {
            if (entry.path().filename().string().starts_with("下载任务.json")) fs::remove(entry.path());
        }
        write_bytes(journal, c.text);
        const StoreOpening opening = TaskStore::open(store);
        ASSERT_TRUE(opening.store);
        EXPECT_EQ(opening.tasks.size(), c.tasks);
        std::string kept;
        for (const auto& entry : fs::directory_iterator(home_.path() + "/配置")) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(c.kept_as)) kept = name;
        }
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(read_bytes(home_.path() + "/配置/" + kept), c.text);
        EXPECT_FALSE(fs::exists(journal));
        EXPECT_NE(opening.notice.find(c.notice), std::string::npos) << opening.notice;
        EXPECT_NE(opening.notice.find(kept), std::string::npos) << opening.notice;
    }
}

TEST_F(TaskStoreTest, ADamagedStoreIsMovedAsideAndAnEmptyOneTakesItsPlace) {
    const std::string garbage(8192, 'x');
    write_bytes(db(), garbage);
    StoreOpening opening = TaskStore::open(db());
    ASSERT_TRUE(opening.store);
    EXPECT_TRUE(opening.tasks.empty());
    std::string aside;
    for (const auto& entry : fs::directory_iterator(home_.path() + "/配置")) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("velmora.db.damaged-") && !name.ends_with("-wal") && !name.ends_with("-shm")) aside = name;
    }
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(read_bytes(home_.path() + "/配置/" + aside), garbage);
    EXPECT_NE(opening.notice.find(aside), std::string::npos);
    EXPECT_TRUE(opening.store->add_video(pair_of("BV1")).added);
}

// A store damaged in its middle (the tasks' pages) goes aside once, whichever owner opens it first, and the
// subscriptions with what each has seen come back from the damaged copy.
TEST_F(TaskStoreTest, SubscriptionsSurviveAStoreDamagedInItsMiddle) {
    for (const bool tasks_first : {true, false}) {
        SCOPED_TRACE(tasks_first ? "get: the tasks open first" : "sync: the subscriptions open first");
        for (const auto& entry : fs::directory_iterator(home_.path() + "/配置")) {
            if (entry.path().filename().string().starts_with("velmora.db")) fs::remove(entry.path());
        }
        {
            std::string problem;
            const std::unique_ptr<SubscriptionStore> subscriptions = SubscriptionStore::open(db(), problem);
            ASSERT_TRUE(subscriptions);
            const std::int64_t first = subscriptions->add("https://space.example/1", "space", {}).value_or(0);
            ASSERT_TRUE(subscriptions->add("https://space.example/2", "favourites", {.only_new = true}));
            ASSERT_TRUE(subscriptions->record_check(
                first, {{.bvid = "BVseen1", .first_seen_ms = 5, .state = ItemState::Done},
                        {.bvid = "BVseen2", .first_seen_ms = 6, .state = ItemState::Failed, .failures = 2}},
                "空间一", 2, false, true));
            StoreOpening opening = TaskStore::open(db());
            for (int i = 0; i < 200; ++i) ASSERT_TRUE(opening.store->add_video(pair_of("BV" + std::to_string(i))).added);
        }
        store_rows(db(), "PRAGMA wal_checkpoint(TRUNCATE)");
        // The last pages hold the tasks written last.
        const auto size = static_cast<std::size_t>(fs::file_size(db()));
        std::string bytes = read_bytes(db());
        bytes.replace(size - 6 * 1024, 4 * 1024, std::string(4 * 1024, 'x'));
        write_bytes(db(), bytes);

        std::string problem;
        std::unique_ptr<SubscriptionStore> subscriptions;
        StoreOpening opening;
        if (tasks_first) {
            opening = TaskStore::open(db());
            subscriptions = SubscriptionStore::open(db(), problem);
            EXPECT_NE(opening.notice.find("恢复了2个订阅"), std::string::npos) << opening.notice;
            EXPECT_EQ(problem, "");
        } else {
            subscriptions = SubscriptionStore::open(db(), problem);
            opening = TaskStore::open(db());
            EXPECT_NE(problem.find("恢复了2个订阅"), std::string::npos) << problem;
            EXPECT_EQ(opening.notice, "");
        }
        ASSERT_TRUE(subscriptions);
        ASSERT_TRUE(opening.store);
        EXPECT_TRUE(opening.tasks.empty());
        const std::vector<Subscription> listed = subscriptions->list();
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0].link, "https://space.example/1");
        EXPECT_EQ(listed[0].title, "空间一");
        EXPECT_TRUE(listed[0].walked);
        EXPECT_EQ(listed[1].kind, "favourites");
        EXPECT_TRUE(listed[1].options.only_new);
        const auto items = subscriptions->items(listed[0].id);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items.at("BVseen1").state, ItemState::Done);
        EXPECT_EQ(items.at("BVseen2").failures, 2);
        // One fate: the next write goes into the store both owners now share.
        ASSERT_TRUE(subscriptions->add("https://space.example/3", "space", {}));
        EXPECT_EQ(TaskStore::open(db()).notice, "");
        int copies = 0;
        for (const auto& entry : fs::directory_iterator(home_.path() + "/配置")) {
            const std::string name = entry.path().filename().string();
            copies += name.starts_with("velmora.db.damaged-") && !name.ends_with("-wal") && !name.ends_with("-shm");
        }
        EXPECT_EQ(copies, 1);
        EXPECT_EQ(store_rows(db(), "SELECT COUNT(*) FROM subscriptions"), "3\n");
    }
}

// The download history is the user's alone: the store, its WAL files and their folder.
TEST_F(TaskStoreTest, StoreFilesAreTheUsersAlone) {
    ::chmod((home_.path() + "/配置").c_str(), 0755);
    StoreOpening opening = TaskStore::open(db());
    ASSERT_TRUE(opening.store->add_video(pair_of("BV1")).added);
    const auto mode = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0u;
    };
    EXPECT_EQ(mode(home_.path() + "/配置"), 0700u);
    for (const char* tail : {"", "-wal", "-shm"}) EXPECT_EQ(mode(db() + tail), 0600u) << tail;
}

// A full disk under the store: each start of failing writes is told, with SQLite's words, and the rows that
// could not be written go in once there is room again.
TEST_F(TaskStoreTest, WritesThatFailAreToldAndWrittenOnceThereIsRoom) {
    SmallDisk disk(home_.path() + "/配置", 256 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.problem();
    StoreOpening opening = TaskStore::open(db());
    ASSERT_TRUE(opening.store);
    std::mutex mutex;
    std::vector<std::string> told;
    opening.store->report_write_problems([&](const std::string& words) {
        std::lock_guard lock(mutex);
        told.push_back(words);
    });
    StoreAdding first = opening.store->add_video(pair_of("BV1"));
    ASSERT_TRUE(first.added);
    ASSERT_TRUE(disk.fill());
    // Progress of a task fills pages; a new video needs room the disk no longer has.
    bool refused = false;
    for (int i = 2; i < 400 && !refused; ++i) refused = !opening.store->add_video(pair_of("BV" + std::to_string(i))).added;
    EXPECT_TRUE(refused);
    DownloadTask running = first.tasks[0];
    running.state = TaskState::Running;
    running.done = 4242;
    opening.store->changed(running, true);
    opening.store->flush();
    {
        // The refused video was told at once; a small change may still find room in a page the WAL holds.
        std::lock_guard lock(mutex);
        ASSERT_FALSE(told.empty());
        EXPECT_NE(told.front(), "");
    }
    fs::remove(home_.path() + "/配置/.filler");
    running.done = 4343;
    opening.store->changed(running, true);
    opening.store->flush();
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(told.back(), "");
    }
    EXPECT_EQ(store_rows(db(), "SELECT done FROM tasks WHERE id = " + std::to_string(running.id)), "4343\n");
}

TEST_F(TaskStoreTest, AStoreThatCannotBeOpenedIsNotMovedAside) {
    fs::remove_all(home_.path() + "/配置");
    write_bytes(home_.path() + "/配置", "a file where the folder should be");
    const StoreOpening opening = TaskStore::open(db());
    EXPECT_FALSE(opening.store);
    EXPECT_FALSE(opening.notice.empty());
    EXPECT_EQ(read_bytes(home_.path() + "/配置"), "a file where the folder should be");
}

// A second process on the same home: it adds a video and runs on until killed.
pid_t other_process(const std::string& db_path, const std::string& bvid) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        StoreOpening opening = TaskStore::open(db_path);
        StoreAdding adding = opening.store->add_video(pair_of(bvid));
        DownloadTask running = adding.tasks.at(0);
        running.state = TaskState::Running;
        running.done = 1000;
        opening.store->changed(running, true);
        opening.store->flush();
        const char byte = adding.added ? '1' : '0';
        (void)!::write(ready[1], &byte, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    (void)!::read(ready[0], &byte, 1);
    ::close(ready[0]);
    return byte == '1' ? pid : -1;
}

TEST_F(TaskStoreTest, ARunningOwnersTasksAreLeftAloneAndADeadOnesAreTakenOver) {
    // The other process's tasks first, so this one's store opens with them in it.
    const pid_t other = other_process(db(), "BV1");
    ASSERT_GT(other, 0);
    StoreOpening opening = TaskStore::open(db());
    ASSERT_EQ(opening.tasks.size(), 2u);
    EXPECT_TRUE(opening.tasks[0].foreign);
    EXPECT_EQ(opening.tasks[0].state, TaskState::Running);

    // The same video queued here is fetched there once: nothing is added, the other's tasks are named.
    const StoreAdding same = opening.store->add_video(pair_of("BV1"));
    EXPECT_FALSE(same.added);
    ASSERT_EQ(same.tasks.size(), 2u);
    EXPECT_TRUE(same.tasks[0].foreign);
    EXPECT_EQ(store_rows(db(), "select count(*) from tasks"), "2\n");
    // A change written here to the other's task does not reach its row.
    DownloadTask meddling = opening.tasks[0];
    meddling.state = TaskState::Failed;
    opening.store->changed(meddling, true);
    opening.store->flush();
    EXPECT_EQ(store_rows(db(), "select state from tasks where id = 1"), "running\n");

    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    // Its unfinished tasks are this process's now, and its writes of them count.
    const std::vector<DownloadTask> taken = opening.store->others_changes();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_FALSE(taken[0].foreign);
    EXPECT_EQ(taken[0].done, 1000);
    opening.store->changed(meddling, true);
    opening.store->flush();
    EXPECT_EQ(store_rows(db(), "select state from tasks where id = 1"), "failed\n");
    EXPECT_EQ(store_rows(db(), "select count(distinct owner) from tasks"), "1\n");
    EXPECT_EQ(store_rows(db(), "pragma integrity_check"), "ok\n");
}

TEST_F(TaskStoreTest, AnotherProcesssChangesAreSeenOnTheNextLook) {
    StoreOpening opening = TaskStore::open(db());
    EXPECT_TRUE(opening.store->others_changes().empty());
    const pid_t other = other_process(db(), "BV3");
    ASSERT_GT(other, 0);
    const std::vector<DownloadTask> seen = opening.store->others_changes();
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].foreign);
    EXPECT_EQ(seen[0].state, TaskState::Running);
    EXPECT_EQ(seen[1].state, TaskState::Waiting);
}

// A store of the version that kept a failure's reason as words: the reason comes back as the task's problem,
// and the store is brought to the columns of today once.
TEST_F(TaskStoreTest, AFailureKeptAsWordsByAnEarlierVersionComesBackWithItsReason) {
    {
        sqlite3* old = nullptr;
        ASSERT_EQ(sqlite3_open(db().c_str(), &old), SQLITE_OK);
        const char* sql =
            "CREATE TABLE tasks(id INTEGER PRIMARY KEY, bvid TEXT NOT NULL, video TEXT, title TEXT NOT NULL, "
            "part TEXT NOT NULL, height TEXT NOT NULL, cid TEXT NOT NULL, episode INTEGER NOT NULL, kind TEXT NOT NULL, "
            "split INTEGER NOT NULL, chosen INTEGER, partner INTEGER NOT NULL, state TEXT NOT NULL, message TEXT NOT "
            "NULL, path TEXT NOT NULL, recorded INTEGER NOT NULL, total INTEGER NOT NULL, done INTEGER NOT NULL, "
            "owner INTEGER NOT NULL, stamp INTEGER NOT NULL);"
            "INSERT INTO tasks VALUES(1, 'BV1', NULL, 't', '上', '', '5001', 1, 'whole', 0, NULL, 0, 'failed', "
            "'cdn: 连接中断', '/库/上.mp4', 1, 10, 5, 0, 1);"
            "INSERT INTO tasks VALUES(2, 'BV1', NULL, 't', '下', '', '5002', 2, 'whole', 0, NULL, 0, 'start-failed', "
            "'', '', 1, 0, 0, 0, 1);"
            "INSERT INTO tasks VALUES(3, 'BV1', NULL, 't', '中', '', '5003', 3, 'whole', 0, NULL, 0, 'done', "
            "'字幕 en-US: 无法下载', '/库/中.mp4', 1, 10, 10, 0, 1);"
            "PRAGMA user_version = 1;";
        ASSERT_EQ(sqlite3_exec(old, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(old);
        sqlite3_close(old);
    }
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        const StoreOpening opened = TaskStore::open(db());
        ASSERT_EQ(opened.tasks.size(), 3u);
        EXPECT_EQ(opened.tasks[0].problem, (TaskProblem{.kind = ProblemKind::Earlier, .detail = "cdn: 连接中断"}));
        EXPECT_EQ(opened.tasks[0].note, "");
        // Nothing was kept: still a failure with a problem, not a failure without one.
        EXPECT_EQ(opened.tasks[1].problem.kind, ProblemKind::Earlier);
        EXPECT_FALSE(opened.tasks[2].problem);
        EXPECT_EQ(opened.tasks[2].note, "字幕 en-US: 无法下载");
    }
    EXPECT_EQ(store_rows(db(), "PRAGMA user_version"), "2\n");
}

}  // namespace
}  // namespace velmora
