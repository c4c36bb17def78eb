/*
 * Provides the road tests' shared helpers: a loopback stream server that stalls halfway until
 * released, the baseline settings, and a polling wait. HeldStream's handler and release() share
 * mutex_, released_ and released_changed_.
 */
#include "road_fixture.h"

#include <sys/socket.h>

#include <filesystem>
#include <thread>

#include "pipeline/merge.h"
#include "test_media.h"

namespace velmora {

HeldStream::HeldStream(std::string body) : body_(std::move(body)) {
    listener_ = std::make_unique<LoopbackListener>([this](int socket) {
        std::string request;
        // Reads until the blank line that ends the headers; an empty read means the client went
        // away, so nothing is sent.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const std::string more = receive_some(socket);
            if (more.empty()) return;
            request += more;
        }
        // Content-Length announces the whole body while only half is sent now: a 1001-byte body
        // goes as 500 bytes at once and 501 after release.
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
    // Releases before dropping the listener so a handler blocked on the condition can finish.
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

void use_road_settings(Settings& s, const ServiceHosts& hosts) {
    s.hosts = hosts;
    s.cookies = "SESSDATA=road-test";
    s.max_threads = 2;
    s.download_folder = "";
    s.group_by_category = true;
    s.group_by_uploader = false;
    s.split_streams = false;
    s.watch_clipboard = false;
    s.codec = 0;
    s.ffmpeg = "";
}

bool road_wait_for(const std::function<bool()>& condition) {
    // Checks the condition every 5 ms for up to 60 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace velmora
