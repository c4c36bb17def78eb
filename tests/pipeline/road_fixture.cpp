#include "road_fixture.h"

#include <sys/socket.h>

#include <filesystem>
#include <thread>

#include "app/start_up.h"
#include "foundation/run_detached.h"
#include "foundation/text.h"
#include "pipeline/merge.h"
#include "test_media.h"

namespace velmora {

HeldStream::HeldStream(std::string body) : body_(std::move(body)) {
    listener_ = std::make_unique<LoopbackListener>([this](int socket) {
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
            const std::string more = receive_some(socket);
            if (more.empty()) return;
            request += more;
        }
        const std::size_t half = body_.size() / 2;
        send_all(socket, "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " +
                             std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" +
                             body_.substr(0, half));
        {
            std::unique_lock lock(mutex_);
            released_changed_.wait(lock, [this] { return released_; });
        }
        send_all(socket, std::string_view(body_).substr(half));
        ::shutdown(socket, SHUT_WR);
    });
}

HeldStream::~HeldStream() {
    release();
    listener_.reset();
}

std::string HeldStream::url() const { return "http://127.0.0.1:" + std::to_string(listener_->port()) + "/held.mp4"; }

void HeldStream::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    released_changed_.notify_all();
}

void RoadTest::SetUp() {
    prepare_program_state(core_);
    core_.desktop.install(&desktop_);
    core_.scheme_text_colour = kScheme;
    core_.session.set_retry_pause(std::chrono::milliseconds(1));  // retries as the program makes them, only sooner
    change_settings([this](Settings& s) {
        s.hosts = fixture_.hosts();
        s.cookies = "SESSDATA=road-test";
        s.max_threads = 2;
        s.download_folder = "";
        s.group_by_category = true;
        s.group_by_uploader = false;
        s.split_streams = false;
        s.watch_clipboard = false;
        s.codec = 0;
        s.ffmpeg = "";
    });
    ASSERT_FALSE(demo_media().picture.empty()) << "ffmpeg could not make the test media";
}

void RoadTest::TearDown() {
    EXPECT_TRUE(wait_idle());
    core_.desktop.install(nullptr);
}

std::string RoadTest::serve_video(const DemoVideo& video) {
    return serve_demo_video(fixture_, service_, video, demo_media());
}

void RoadTest::queue_demo(const DemoVideo& video) {
    serve_video(video);
    ASSERT_TRUE(core_.session.queue_video(video.bvid, true, 80));
}

void RoadTest::serve_single_stream_at(const std::string& url) {
    service_.answer("GET", "/x/player/playurl",
                    {.body = R"({"code":0,"message":"0","ttl":1,"data":{"quality":64,"format":"mp4","durl":[)"
                             R"({"order":1,"length":1000,"size":1000,"url":")" + url + R"("}]}})",
                     .content_type = "application/json"});
}

bool RoadTest::tick_until(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        core_.session.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool RoadTest::wait_for(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool RoadTest::wait_idle() {
    // Tasks may be left waiting on purpose; what must end is every worker, transfer and merge.
    const auto quiet = [this] {
        const SessionCounts counts = core_.session.counts();
        return counts.preparing == 0 && counts.running == 0 && counts.transfers == 0;
    };
    return wait_for(quiet) && wait_until_idle(std::chrono::seconds(60)) && quiet();
}

void RoadTest::run_queued_tasks() {
    while (core_.session.counts().waiting > 0) core_.session.run_worker();
    ASSERT_TRUE(wait_idle());
}

DownloadTask RoadTest::task_in_row(int row) const {
    return core_.session.task(core_.list_presenter.task_at(row)).value_or(DownloadTask{});
}

std::string RoadTest::video_folder(const DemoVideo& video) const {
    return home_.path() + "/下载/" + video.category + "/" + sanitize_name(video.title, 1);
}

}  // namespace velmora
