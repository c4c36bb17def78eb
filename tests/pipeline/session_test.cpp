// The download session: ids and partners, the order it hands tasks to workers, the worker limit, the merge of
// a pair, the order of its events, and the texts of a task's figures.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "road_fixture.h"
#include "test_media.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class Session : public RoadTest {
  protected:
    // Tasks that a worker takes and ends quickly: the service refuses their one-file request.
    void queue_refused_tasks(int videos) {
        serve_video();
        service_.answer("GET", "/x/player/playurl",
                        {.body = R"({"code":-404,"message":"不让下","ttl":1})", .content_type = "application/json"});
        for (int i = 0; i < videos; ++i) ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
    }
    // One tick, and the worker it may have started run to its end.
    void tick() {
        core_.session.tick();
        ASSERT_TRUE(wait_idle());
    }
};

struct Seen {
    SessionEvent event;
    TaskId id;
    TaskState state;
};

// Records every event of the session, in the order the observer is called.
class EventLog {
  public:
    explicit EventLog(DownloadSession& session) : session_(session) {
        id_ = session_.observe([this](SessionEvent event, const DownloadTask& task) {
            std::lock_guard lock(mutex_);
            seen_.push_back({event, task.id, task.state});
        });
    }
    ~EventLog() { session_.unobserve(id_); }
    std::vector<Seen> of(TaskId id) const {
        std::lock_guard lock(mutex_);
        std::vector<Seen> out;
        std::copy_if(seen_.begin(), seen_.end(), std::back_inserter(out), [id](const Seen& s) { return s.id == id; });
        return out;
    }
    // The states the task went through, each once however many events repeated it.
    std::vector<TaskState> states_of(TaskId id) const {
        std::vector<TaskState> states;
        for (const Seen& s : of(id)) {
            if (s.event == SessionEvent::Finished) continue;
            if (states.empty() || states.back() != s.state) states.push_back(s.state);
        }
        return states;
    }

  private:
    DownloadSession& session_;
    int id_ = 0;
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
};

TEST_F(Session, WorkersTakeTasksOldestFirstAndEachOnce) {
    queue_refused_tasks(3);
    ASSERT_EQ(core_.session.counts().waiting, 6);
    EventLog log(core_.session);
    // Three workers at once, two turns each: every task is taken by exactly one of them.
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([this] {
            core_.session.run_worker();
            core_.session.run_worker();
        });
    }
    for (auto& worker : workers) worker.join();
    ASSERT_TRUE(wait_idle());
    for (TaskId id = 1; id <= 6; ++id) {
        SCOPED_TRACE(id);
        const auto events = log.of(id);
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                [](const Seen& s) { return s.event == SessionEvent::Finished; }),
                  1);
        EXPECT_EQ(core_.session.task(id)->state, TaskState::ServiceRefused);
    }

    // One worker at a time takes them in the order they were queued.
    core_.session.clear();
    queue_refused_tasks(1);
    queue_refused_tasks(1);
    std::vector<TaskId> taken;
    const int observer = core_.session.observe([&taken](SessionEvent event, const DownloadTask& task) {
        if (event == SessionEvent::StateChanged && task.state == TaskState::ServiceRefused) taken.push_back(task.id);
    });
    core_.session.run_worker();
    core_.session.run_worker();
    core_.session.run_worker();
    core_.session.unobserve(observer);
    EXPECT_EQ(taken, (std::vector<TaskId>{7, 8, 9}));
    EXPECT_EQ(core_.session.counts().waiting, 1);
}

TEST_F(Session, WorkerLimitChangeTakesEffectAtTheNextTick) {
    queue_refused_tasks(2);  // four tasks
    change_settings([](Settings& s) { s.max_threads = 0; });
    tick();
    tick();
    EXPECT_EQ(core_.session.counts().waiting, 4);
    change_settings([](Settings& s) { s.max_threads = 1; });
    tick();
    EXPECT_EQ(core_.session.counts().waiting, 3);
    EXPECT_EQ(state(0), "下载:不让下");
    tick();
    EXPECT_EQ(core_.session.counts().waiting, 2);
    change_settings([](Settings& s) { s.max_threads = -1; });
    tick();
    EXPECT_EQ(core_.session.counts().waiting, 2);
}

// Whichever half of a pair ends last starts the merge, found by its partner's id; the ids stay right after
// the list is cleared and the video queued again.
TEST_F(Session, PairMergesWhicheverHalfEndsLastAcrossClearing) {
    serve_video({.parts = {"上"}});
    const std::string folder = video_folder();
    struct Round {
        const char* held;  // the stream that ends last
        TaskId picture, sound;
    };
    const Round rounds[] = {{"/streams/5001-80-avc.m4s", 1, 2}, {"/streams/5001-30280.m4s", 3, 4}};
    // One gate for both rounds: the first round's held answer may still be leaving its wait when the second
    // round begins, so the gate must not be made anew where the old one stood.
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.held);
        const bool picture_last = std::string(round.held).find("avc") != std::string::npos;
        const TaskId first_done = picture_last ? round.sound : round.picture;
        const TaskId last_done = picture_last ? round.picture : round.sound;
        serve_video({.parts = {"上"}});  // drops the earlier round's held stream
        fs::remove(folder + "/上S1E1.mp4");  // a part merged before would be left alone
        {
            std::lock_guard lock(mutex);
            release = false;
        }
        const std::string body = picture_last ? demo_media().picture : demo_media().sound;
        service_.handle("GET", round.held, [&, body](const RecordedRequest&) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return release; });
            return FakeService::Answer{.body = body, .content_type = "video/mp4"};
        });
        ASSERT_TRUE(core_.session.clear());
        EXPECT_EQ(rows(), 0);
        EventLog log(core_.session);
        ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", true, 80));
        ASSERT_TRUE(core_.session.task(round.picture));
        EXPECT_EQ(core_.session.task(round.picture)->partner, round.sound);
        EXPECT_EQ(core_.session.task(round.sound)->partner, round.picture);

        core_.session.run_worker();
        core_.session.run_worker();
        const bool first_ended =
            wait_for([&] { return core_.session.task(first_done)->state == TaskState::Done; });
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        changed.notify_all();
        ASSERT_TRUE(first_ended);
        ASSERT_TRUE(wait_idle());

        EXPECT_EQ(log.states_of(first_done).back(), TaskState::Merged);
        EXPECT_EQ(log.states_of(last_done).back(), TaskState::Merged);
        // Only the half that ended last was merging.
        const auto first_states = log.states_of(first_done);
        const auto last_states = log.states_of(last_done);
        EXPECT_EQ(std::count(first_states.begin(), first_states.end(), TaskState::Merging), 0);
        EXPECT_EQ(std::count(last_states.begin(), last_states.end(), TaskState::Merging), 1);
        EXPECT_EQ(std::count(last_states.begin(), last_states.end(), TaskState::Done), 0);
        EXPECT_EQ(state(0), "合并完成");
        EXPECT_EQ(state(1), "合并完成");
        EXPECT_EQ(task_in_row(0).id, round.picture);  // after clearing, the list holds this round's tasks alone
        EXPECT_EQ(stream_types(folder + "/上S1E1.mp4"), (std::vector<std::string>{"video", "audio"}));
        EXPECT_FALSE(fs::exists(folder + "/上S1E1.mp4.视频"));
        EXPECT_FALSE(fs::exists(folder + "/上S1E1.mp4.音频"));
    }
}

// Per task: Added, then its states in order, and Finished exactly once as the very last event.
TEST_F(Session, EventsOfATaskArriveInOrder) {
    serve_video();
    // Slow streams, so the transfers have time to report while running.
    for (const char* path : {"/streams/5001-80-avc.m4s", "/streams/5002-80-avc.m4s"}) {
        service_.answer("GET", path,
                        {.body = demo_media().picture, .content_type = "video/mp4", .chunk_size = 1024,
                         .pause = std::chrono::milliseconds(60)});
    }
    EventLog log(core_.session);
    ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", true, 80));
    change_settings([](Settings& s) { s.max_threads = 4; });
    ASSERT_TRUE(tick_until([this] {
        const auto tasks = core_.session.tasks();
        return std::all_of(tasks.begin(), tasks.end(), [](const DownloadTask& t) { return is_final(t.state); });
    }));
    ASSERT_TRUE(wait_idle());

    for (TaskId id = 1; id <= 4; ++id) {
        SCOPED_TRACE(id);
        const std::vector<Seen> events = log.of(id);
        ASSERT_GE(events.size(), 4u);
        EXPECT_EQ(events.front().event, SessionEvent::Added);
        EXPECT_EQ(events.back().event, SessionEvent::Finished);
        EXPECT_EQ(events.back().state, TaskState::Merged);
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                [](const Seen& s) { return s.event == SessionEvent::Finished; }),
                  1);
        // Waiting (and laid out), Started, Running any number of times, Done or Merging, Merged.
        std::vector<TaskState> states = log.states_of(id);
        states.erase(std::remove(states.begin(), states.end(), TaskState::Running), states.end());
        ASSERT_EQ(states.size(), 4u);
        EXPECT_EQ(states[0], TaskState::Waiting);
        EXPECT_EQ(states[1], TaskState::Started);
        EXPECT_TRUE(states[2] == TaskState::Done || states[2] == TaskState::Merging);
        EXPECT_EQ(states[3], TaskState::Merged);
        // Progress events only while running.
        for (const Seen& s : events) {
            if (s.event == SessionEvent::Progress) {
                EXPECT_EQ(s.state, TaskState::Running);
            }
        }
    }
}

TEST(FigureCells, SizesTimesAndSpeeds) {
    const std::pair<std::int64_t, std::string> sizes[] = {
        {0, "0.00MB"}, {786432, "0.75MB"}, {1572864, "1.50MB"}, {5000, "0.00MB"}, {5500, "0.01MB"},
        {1073741824, "1024.00MB"}};
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(megabytes_text(bytes), text) << bytes;
    const std::pair<std::int32_t, std::string> times[] = {{0, "0秒"}, {999, "0秒"}, {2500, "2秒"}, {61000, "61秒"}};
    for (const auto& [ms, text] : times) EXPECT_EQ(seconds_text(ms), text) << ms;
    const std::pair<float, std::string> speeds[] = {
        {0.0f, "0.0 KB/S"}, {1536.0f, "1.5 MB/S"}, {512.0f, "512.0 KB/S"}, {100.0f, "100.0 KB/S"},
        {1023.5f, "1023.5 KB/S"}, {1024.0f, "1.0 MB/S"}, {10240.0f, "10.0 MB/S"}};
    for (const auto& [speed, text] : speeds) EXPECT_EQ(speed_text(speed), text) << speed;
}

}  // namespace
}  // namespace velmora
