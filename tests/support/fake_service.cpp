#include "support/fake_service.h"

#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>

#include "support/loopback_listener.h"

#if defined(__SANITIZE_THREAD__)
// The system's cpp-httplib is not built with ThreadSanitizer: the function-local statics it sets up once are
// then published through atomics the sanitizer cannot see, and its later reads of them look like races. What
// the library does with memory is its own; our code around it stays checked.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libcpp-httplib.so\n"; }
#endif

namespace velmora {

namespace {

std::string route_key(std::string_view method, std::string_view path) {
    return std::string(method) + " " + std::string(path);
}

RecordedRequest record_of(const httplib::Request& request) {
    RecordedRequest out;
    out.method = request.method;
    out.target = request.target;
    out.version = request.version;
    for (const auto& [name, value] : request.headers) out.headers.emplace_back(name, value);
    out.body = request.body;
    return out;
}

}  // namespace

FakeService::FakeService() : server_(std::make_unique<httplib::Server>()) {
    // A client that hangs up mid-answer must end that write, not the test program.
    std::signal(SIGPIPE, SIG_IGN);
    const auto serve = [this](const httplib::Request& request, httplib::Response& response) {
        const Answer answer = respond(request.remote_port, record_of(request));
        response.status = answer.status;
        for (const auto& [name, value] : answer.headers) response.headers.emplace(name, value);
        if (!request.ranges.empty()) {
            const bool ranged = answer.status == 200 && answer.framing == Framing::length && !answer.ignore_range &&
                                (answer.ignore_if_range || !request.has_header("If-Range") ||
                                 request.get_header_value("If-Range") == response.get_header_value("ETag"));
            if (ranged) {
                response.status = 206;
            } else {
                // The library would cut any answer to the range asked for; this one goes out whole.
                const_cast<httplib::Request&>(request).ranges.clear();
            }
        }

        const bool plain = answer.framing == Framing::length && answer.chunk_size == 0 &&
                           answer.pause.count() == 0 && !answer.cut_after;
        if (plain) {
            response.set_content(answer.body, answer.content_type);
            return;
        }
        // The provider sends one piece per call, waiting first when asked to be slow.
        auto body = std::make_shared<const std::string>(answer.body);
        const std::size_t piece = answer.chunk_size == 0 ? std::max<std::size_t>(body->size(), 1) : answer.chunk_size;
        const std::size_t limit = std::min(body->size(), answer.cut_after.value_or(body->size()));
        const auto pause = answer.pause;
        const bool cut = answer.cut_after.has_value();
        // at_most: what the library still wants for the range it sends (a body's rest for the other framings).
        auto write_piece = [this, body, piece, limit, pause, cut](std::size_t offset, std::size_t at_most,
                                                                  httplib::DataSink& sink) {
            if (!pause_for(pause)) return false;
            if (offset >= limit) {
                if (cut) return false;  // drop the connection mid-body
                sink.done();
                return true;
            }
            const std::size_t size = std::min({piece, limit - offset, at_most});
            return sink.write(body->data() + offset, size);
        };
        switch (answer.framing) {
        case Framing::length:
            response.set_content_provider(
                body->size(), answer.content_type,
                [write_piece](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    return write_piece(offset, length, sink);
                });
            break;
        case Framing::chunked:
            response.set_chunked_content_provider(answer.content_type,
                                                  [write_piece, body](std::size_t offset, httplib::DataSink& sink) {
                                                      return write_piece(offset, body->size(), sink);
                                                  });
            break;
        case Framing::until_close:
            response.set_content_provider(answer.content_type,
                                          [write_piece, body](std::size_t offset, httplib::DataSink& sink) {
                                              return write_piece(offset, body->size(), sink);
                                          });
            break;
        }
    };
    server_->Get(".*", serve);
    server_->Post(".*", serve);
    server_->Put(".*", serve);
    server_->Patch(".*", serve);
    server_->Delete(".*", serve);
    server_->Options(".*", serve);
    server_->set_keep_alive_timeout(1);

    server_port_ = server_->bind_to_any_port("127.0.0.1");
    server_thread_ = std::thread([this] {
        server_->listen_after_bind();
        listen_ended_ = true;
    });
    // A stop() that comes before the server runs is lost and would leave it in accept() for good.
    while (!server_->is_running() && !listen_ended_) std::this_thread::yield();
    front_ = std::make_unique<LoopbackListener>([this](int socket) { serve_connection(socket); });
}

FakeService::~FakeService() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    front_.reset();
    server_->stop();
    server_thread_.join();
}

int FakeService::port() const { return front_->port(); }

std::string FakeService::base_url() const { return "http://127.0.0.1:" + std::to_string(port()); }

void FakeService::answer(std::string_view method, std::string_view path, Answer answer) {
    handle(method, path, [answer = std::move(answer)](const RecordedRequest&) { return answer; });
}

void FakeService::handle(std::string_view method, std::string_view path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[route_key(method, path)] = std::move(handler);
}

std::vector<RecordedRequest> FakeService::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

RecordedRequest FakeService::last_request() const {
    std::lock_guard lock(mutex_);
    return requests_.empty() ? RecordedRequest{} : requests_.back();
}

std::size_t FakeService::request_count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

bool FakeService::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void FakeService::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void FakeService::record(int upstream_port, RecordedRequest request) {
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        unanswered_[upstream_port].push_back(std::move(request));
    }
    changed_.notify_all();
}

FakeService::Answer FakeService::respond(int upstream_port, const RecordedRequest& fallback) {
    Handler handler;
    RecordedRequest request = fallback;
    {
        std::lock_guard lock(mutex_);
        // The recorder saw this request first, with its header lines in order: hand that record to the handler.
        auto waiting = unanswered_.find(upstream_port);
        if (waiting != unanswered_.end() && !waiting->second.empty()) {
            request = std::move(waiting->second.front());
            waiting->second.erase(waiting->second.begin());
        }
        const std::string path = request.path();
        auto found = handlers_.find(route_key(request.method, path));
        if (found == handlers_.end() && request.method == "HEAD") found = handlers_.find(route_key("GET", path));
        if (found == handlers_.end())
            found = handlers_.find(route_key(request.method, path.substr(0, path.rfind('/') + 1) + "*"));
        if (found != handlers_.end()) handler = found->second;
    }
    if (!handler) return Answer{.status = 404, .body = "not found"};
    return handler(request);
}

void FakeService::serve_connection(int socket) {
    const int upstream = connect_loopback(server_port_);
    if (upstream < 0) return;
    const int upstream_port = local_port(upstream);
    RequestParser parser;
    relay(socket, upstream, [&](std::string_view bytes) {
        for (RecordedRequest& request : parser.feed(bytes)) record(upstream_port, std::move(request));
    });
    {
        // Requests the server never dispatched must not be handed to a later connection from the same port.
        std::lock_guard lock(mutex_);
        unanswered_.erase(upstream_port);
    }
    ::shutdown(upstream, SHUT_RDWR);
    ::close(upstream);
}

bool FakeService::pause_for(std::chrono::milliseconds time) const {
    std::unique_lock lock(mutex_);
    if (time.count() > 0) changed_.wait_for(lock, time, [this] { return stopping_; });
    return !stopping_;
}

}  // namespace velmora
