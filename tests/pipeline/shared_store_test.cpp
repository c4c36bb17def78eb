// A session on a store that another process writes too: the other's tasks show here as it reports them, are
// never worked on here while it runs, and are finished here once it has gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/home_folder.h"
#include "pipeline/download_session.h"
#include "pipeline/task_store.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

// The other process: adds a picture and sound pair and reports what the test asks, step by step.
class OtherProcess {
  public:
    explicit OtherProcess(const std::string& db) {
        int up[2];
        int down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(up[0]);
            ::close(down[1]);
            run(db, down[0], up[1]);
        }
        ::close(up[1]);
        ::close(down[0]);
        from_ = up[0];
        to_ = down[1];
        wait_step();
    }
    ~OtherProcess() { end(); }
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    // Tells the other to write its next change and waits until it is in the store.
    void step() {
        const char go = 'g';
        (void)!::write(to_, &go, 1);
        wait_step();
    }
    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        ::close(from_);
        ::close(to_);
    }

  private:
    void wait_step() {
        char done = 0;
        (void)!::read(from_, &done, 1);
    }
    [[noreturn]] static void run(const std::string& db, int from, int to) {
        StoreOpening opening = TaskStore::open(db);
        DownloadTask picture;
        picture.id = 1;
        picture.partner = 2;
        picture.bvid = "BV1";
        picture.title = "别处的视频";
        picture.kind = TaskKind::Picture;
        picture.split = true;
        DownloadTask sound = picture;
        sound.id = 2;
        sound.partner = 1;
        sound.kind = TaskKind::Sound;
        std::vector<DownloadTask> tasks = opening.store->add_video({picture, sound}).tasks;
        const char done = 'd';
        (void)!::write(to, &done, 1);
        // Each step: the pair runs, then ends merged.
        for (const TaskState state : {TaskState::Running, TaskState::Merged}) {
            char go = 0;
            if (::read(from, &go, 1) != 1) break;
            for (DownloadTask& task : tasks) {
                task.state = state;
                task.done = 4096;
                opening.store->changed(task, true);
            }
            opening.store->flush();
            (void)!::write(to, &done, 1);
        }
        for (;;) ::pause();
    }

    pid_t pid_ = -1;
    int from_ = -1;
    int to_ = -1;
};

class SharedStore : public ::testing::Test {
  protected:
    SharedStore() {
        ensure_home_folders();
        observer_ = session_.observe([this](SessionEvent event, const DownloadTask& task) {
            std::lock_guard lock(mutex_);
            if (event == SessionEvent::Finished) finished_.push_back(task.id);
        });
    }
    ~SharedStore() override { session_.unobserve(observer_); }
    std::vector<TaskId> finished() {
        std::lock_guard lock(mutex_);
        return finished_;
    }

    TempHome home_;
    SettingsStore settings_;
    ServiceGate gate_;
    DownloadSession session_{settings_, gate_};
    int observer_ = 0;
    std::mutex mutex_;
    std::vector<TaskId> finished_;
};

TEST_F(SharedStore, AnotherProcesssTasksShowHereAsItReportsThem) {
    ASSERT_EQ(session_.keep_store(store_path()), "");
    OtherProcess other(store_path());
    session_.tick();
    std::vector<DownloadTask> tasks = session_.tasks();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_TRUE(tasks[0].foreign);
    EXPECT_EQ(tasks[0].title, "别处的视频");
    EXPECT_EQ(session_.counts().waiting, 0);  // never worked on here
    EXPECT_FALSE(session_.requeue(tasks[0].id));

    other.step();
    session_.tick();
    EXPECT_EQ(session_.task(1)->state, TaskState::Running);
    EXPECT_EQ(session_.task(1)->done, 4096);
    EXPECT_TRUE(finished().empty());
    other.step();
    session_.tick();
    EXPECT_EQ(session_.task(2)->state, TaskState::Merged);
    EXPECT_EQ(finished(), (std::vector<TaskId>{1, 2}));
}

TEST_F(SharedStore, TheTasksOfAProcessThatWentAreFinishedHere) {
    settings_.update([](Settings& s) { s.max_threads = 0; });  // what waits is counted, not fetched
    OtherProcess other(store_path());
    other.step();  // running when it goes
    ASSERT_EQ(session_.keep_store(store_path()), "");
    EXPECT_EQ(session_.counts().waiting, 0);
    EXPECT_TRUE(session_.task(1)->foreign);
    other.end();
    // The first look of the session's clock finds the owner gone: the pair waits here now, from its part files.
    session_.tick();
    EXPECT_FALSE(session_.task(1)->foreign);
    EXPECT_EQ(session_.task(1)->state, TaskState::Waiting);
    EXPECT_EQ(session_.task(2)->done, 4096);
    EXPECT_EQ(session_.counts().waiting, 2);
}

}  // namespace
}  // namespace velmora
