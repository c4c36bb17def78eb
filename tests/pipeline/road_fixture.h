#pragma once
// The download road's test bench: a temporary home, a fake video service serving a two-part demo video with
// media made by ffmpeg, and a fresh core whose settings point at the fake service. RoadTest drives the session
// alone, as velmora-cli does; the window's tests put the window's Core on the same bench (tests/app).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/run_detached.h"
#include "foundation/text.h"
#include "pipeline/headless_core.h"
#include "words/task_words.h"
#include "support/demo_catalogue.h"
#include "test_media.h"
#include "support/fake_service.h"
#include "support/loopback_listener.h"
#include "support/read_bytes.h"
#include "support/temp_home.h"
#include "support/video_fixture.h"

namespace velmora {

// A stream server that sends the headers and the first half of the body at once, then holds the rest until
// released: its transfers have started (and reported so) but cannot end. Released at the latest when it goes.
class HeldStream {
  public:
    explicit HeldStream(std::string body);
    ~HeldStream();
    std::string url() const;
    void release();
    std::size_t connections() const { return listener_->connections(); }

  private:
    std::string body_;
    std::mutex mutex_;
    std::condition_variable released_changed_;
    bool released_ = false;
    std::unique_ptr<LoopbackListener> listener_;
};

// The settings every road starts from: the fake service, a session cookie, two workers, the home's download
// folder grouped by category, one file per part.
void use_road_settings(Settings& s, const ServiceHosts& hosts);

// Polls the condition (the session changes on threads of its own); false after the generous limit.
bool road_wait_for(const std::function<bool()>& condition);

// The bench over a core of type C (HeadlessCore, or the window's Core).
template <class C>
class RoadBench : public ::testing::Test {
  protected:
    void SetUp() override {
        core_.session.set_retry_pause(std::chrono::milliseconds(1));  // retries as the program makes them, only sooner
        change_settings([this](Settings& s) { use_road_settings(s, fixture_.hosts()); });
        ASSERT_FALSE(demo_media().picture.empty()) << "ffmpeg could not make the test media";
    }
    void TearDown() override { EXPECT_TRUE(wait_idle()); }

    // The demo video served whole; its details answer.
    std::string serve_video(const DemoVideo& video = {}) {
        return serve_demo_video(fixture_, service_, video, demo_media());
    }
    // What a click of 视频下载 does: the video queued with picture and sound apart and the chosen stream, 80.
    void queue_demo(const DemoVideo& video = {}) {
        serve_video(video);
        ASSERT_TRUE(core_.session.queue_video(video.bvid, true, 80));
    }
    // The one-file stream list answered for every part with the given address.
    void serve_single_stream_at(const std::string& url) {
        service_.answer("GET", "/x/player/playurl",
                        {.body = R"({"code":0,"message":"0","ttl":1,"data":{"quality":64,"format":"mp4","durl":[)"
                                 R"({"order":1,"length":1000,"size":1000,"url":")" + url + R"("}]}})",
                         .content_type = "application/json"});
    }

    void change_settings(const std::function<void(Settings&)>& change) { core_.settings.update(change); }

    // Two transfers of the demo video that have started and are held: a limit of 2 is reached.
    void hold_two_transfers(HeldStream& held) {
        serve_video();
        serve_single_stream_at(held.url());
        ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
        core_.session.run_worker();
        core_.session.run_worker();
        ASSERT_TRUE(wait_for([this] { return core_.session.counts().running == 2; }));
    }

    // Ticks the scheduler until the condition holds; false when it did not within the generous limit.
    bool tick_until(const std::function<bool()>& condition,
                    std::chrono::seconds limit = std::chrono::seconds(120)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            core_.session.tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    // Runs the queued tasks' workers directly, one after another, and waits for everything they started.
    void run_queued_tasks() {
        while (core_.session.counts().waiting > 0) core_.session.run_worker();
        ASSERT_TRUE(wait_idle());
    }
    // Waits until every worker, transfer and merge has ended; false after the generous limit.
    bool wait_idle() {
        // Tasks may be left waiting on purpose; what must end is every worker, transfer and merge.
        const auto quiet = [this] {
            const SessionCounts counts = core_.session.counts();
            return counts.preparing == 0 && counts.running == 0 && counts.transfers == 0;
        };
        return wait_for(quiet) && wait_until_idle(std::chrono::seconds(60)) && quiet();
    }
    static bool wait_for(const std::function<bool()>& condition) { return road_wait_for(condition); }

    // The library folder of the demo video with category grouping on: 下载/<category>/<clean title>.
    std::string video_folder(const DemoVideo& video = {}) const {
        return home_.path() + "/下载/" + video.category + "/" + sanitize_name(video.title, 1);
    }

    TempHome home_;
    FakeService service_;
    VideoFixture fixture_{service_};
    C core_;  // last: it goes first, after everything it started has ended
};

// The road without a window: what the session holds is what is checked.
class RoadTest : public RoadBench<HeadlessCore> {
  protected:
    void SetUp() override {
        core_.load_settings();
        RoadBench::SetUp();
    }

    // The session's tasks in the order they were queued, as the list shows them.
    int rows() const { return static_cast<int>(core_.session.tasks().size()); }
    DownloadTask task_in_row(int row) const {
        const std::vector<DownloadTask> tasks = core_.session.tasks();
        return row < static_cast<int>(tasks.size()) ? tasks[static_cast<std::size_t>(row)] : DownloadTask{};
    }
    // The task's state word, as the list and the terminal show it.
    std::string state(int row) const { return state_word(task_in_row(row)); }
    // The task's record, as 复制json copies it.
    std::string record(int row) const { return task_record(task_in_row(row)); }
};

}  // namespace velmora
