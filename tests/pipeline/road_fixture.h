#pragma once
// The download road's test bench: a temporary home, the recording desktop, a fake video service serving a
// two-part demo video with media made by ffmpeg, and the controls the road reads set to known values.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "support/demo_catalogue.h"
#include "support/fake_desktop.h"
#include "support/fake_service.h"
#include "support/read_bytes.h"
#include "support/temp_home.h"
#include "support/video_fixture.h"

namespace velmora {

// Media bytes for the demo video: test_media()'s picture and sound, and the two joined into one file.
const DemoMedia& demo_media();

class RoadTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The demo video served whole; its details answer.
    std::string serve_video(const DemoVideo& video = {});
    // What a click of 视频下载 does: the video queued with picture and sound apart and the chosen source.
    void queue_demo(const DemoVideo& video = {});

    // Ticks the scheduler until the condition holds; false when it did not within the generous limit.
    bool tick_until(const std::function<bool()>& condition,
                    std::chrono::seconds limit = std::chrono::seconds(120));
    // Runs the queued tasks' workers directly, one after another, and waits for everything they started.
    void run_queued_tasks();

    static std::string state(int row);
    static std::string record(int row);
    // The library folder of the demo video with category grouping on: 下载/<category>/<clean title>.
    std::string video_folder(const DemoVideo& video = {}) const;

    TempHome home_;
    FakeDesktop desktop_;
    FakeService service_;
    VideoFixture fixture_{service_};
};

}  // namespace velmora
