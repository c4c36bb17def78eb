#pragma once
// The download road's test bench: a temporary home, the recording desktop, a fake video service serving a
// two-part demo video with media made by ffmpeg, and a fresh Core whose settings point at the fake service.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/controls.h"
#include "app/core.h"
#include "support/demo_catalogue.h"
#include "test_media.h"
#include "support/fake_desktop.h"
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

class RoadTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The demo video served whole; its details answer.
    std::string serve_video(const DemoVideo& video = {});
    // What a click of 视频下载 does: the video queued with picture and sound apart and the chosen stream, 80.
    void queue_demo(const DemoVideo& video = {});
    // The one-file stream list answered for every part with the given address.
    void serve_single_stream_at(const std::string& url);

    void change_settings(const std::function<void(Settings&)>& change) { core_.settings.update(change); }

    // Ticks the scheduler until the condition holds; false when it did not within the generous limit.
    bool tick_until(const std::function<bool()>& condition,
                    std::chrono::seconds limit = std::chrono::seconds(120));
    // Runs the queued tasks' workers directly, one after another, and waits for everything they started.
    void run_queued_tasks();
    // Waits until every worker, transfer and merge has ended; false after the generous limit.
    bool wait_idle();
    // Polls the condition (the session changes on threads of its own); false after the generous limit.
    static bool wait_for(const std::function<bool()>& condition);

    std::string cell(int row, int column) const { return core_.form.cell(download_list, row, column); }
    std::string state(int row) const { return cell(row, kStateColumn); }
    Argb state_colour(int row) const { return core_.form.cell_colour(download_list, row, kStateColumn); }
    std::string record(int row) const { return cell(row, kRecordColumn); }
    int rows() const { return core_.form.row_count(download_list); }
    DownloadTask task_in_row(int row) const;
    // The library folder of the demo video with category grouping on: 下载/<category>/<clean title>.
    std::string video_folder(const DemoVideo& video = {}) const;

    static constexpr Argb kScheme = 0xFFFFFFFFu;

    TempHome home_;
    FakeDesktop desktop_;
    FakeService service_;
    VideoFixture fixture_{service_};
    Core core_;  // last: it goes first, after everything it started has ended
};

}  // namespace velmora
