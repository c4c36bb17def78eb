#pragma once
// An in-process HTTP server on 127.0.0.1 and a free port that plays whatever web service a test needs.
//
//   FakeService service;
//   service.answer("GET", "/x/api", {.body = R"({"code":0})", .content_type = "application/json"});
//   service.answer("GET", "/login", {.headers = {{"Set-Cookie", "a=1; Path=/"}, {"Set-Cookie", "b=2"}}});
//   service.answer("GET", "/stream.m4s", {.body = bytes, .chunk_size = 4096, .pause = 20ms, .cut_after = 10000});
//   service.handle("POST", "/poll", [](const RecordedRequest& r) { return FakeService::Answer{.body = r.body}; });
//   ... http_fetch(service.base_url() + "/x/api") ...
//   service.last_request().header_names()   // the header lines in the order the client sent them
//
// Answers are chosen by method and path (the target without its query). HEAD falls back to the GET answer (the
// server then sends the headers only); anything unregistered gets 404. Every request is recorded exactly as it
// arrived on the wire: a recorder sits in front of the cpp-httplib server and sees the raw bytes, so header
// order, repeated headers and empty values are kept; a handler is given that same record. TRACE and CONNECT are
// recorded but answered 400. For proxies and a server that never answers see fake_proxies.h and silent_server.h.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/recorded_request.h"

namespace httplib {
class Server;
}

namespace velmora {

class LoopbackListener;

class FakeService {
public:
    enum class Framing {
        length,       // Content-Length
        chunked,      // Transfer-Encoding: chunked, no Content-Length
        until_close,  // no length at all: the body ends when the connection closes
    };

    struct Answer {
        int status = 200;
        std::string body{};
        std::string content_type = "text/plain";
        std::vector<std::pair<std::string, std::string>> headers{};  // sent as given; a name may repeat
        Framing framing = Framing::length;
        std::size_t chunk_size = 0;             // write the body in pieces of this size (0: one piece)
        std::chrono::milliseconds pause{0};     // wait before each piece: a slow server
        std::optional<std::size_t> cut_after{};   // send only up to this body offset, then drop the connection
        // A GET with "Range: bytes=N-" gets 206 and the bytes from N on (of a 200 answer with a length), unless
        // this is set or the request's If-Range differs from the answer's ETag header: then the whole body.
        bool ignore_range = false;
        // A CDN that answers every range with 206, whatever the request's If-Range says.
        bool ignore_if_range = false;
    };
    using Handler = std::function<Answer(const RecordedRequest&)>;

    FakeService();
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    int port() const;
    std::string base_url() const;  // "http://127.0.0.1:PORT"

    // A later registration for the same method and path replaces the earlier one. A path ending in "/*" answers
    // every path in that folder that has no answer of its own.
    void answer(std::string_view method, std::string_view path, Answer answer);
    void handle(std::string_view method, std::string_view path, Handler handler);

    std::vector<RecordedRequest> requests() const;
    RecordedRequest last_request() const;  // an empty record when none came
    std::size_t request_count() const;
    // Waits until at least `count` requests have arrived; false when the time ran out first.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    void clear_requests();

private:
    void record(int upstream_port, RecordedRequest request);
    Answer respond(int upstream_port, const RecordedRequest& fallback);
    void serve_connection(int socket);
    bool pause_for(std::chrono::milliseconds time) const;  // false when the service is stopping

    std::unique_ptr<httplib::Server> server_;
    std::thread server_thread_;
    std::atomic<bool> listen_ended_{false};
    int server_port_ = 0;
    std::unique_ptr<LoopbackListener> front_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::map<std::string, Handler> handlers_;  // "METHOD path"
    std::vector<RecordedRequest> requests_;
    std::map<int, std::vector<RecordedRequest>> unanswered_;  // by the port the server sees the request from
};

}  // namespace velmora
