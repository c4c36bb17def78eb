#pragma once
// A TCP listener on 127.0.0.1 and a free port for test servers, and the socket helpers they share.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmora {

class LoopbackListener {
public:
    // Called on a thread of its own for every accepted connection; the listener closes the socket afterwards.
    using Serve = std::function<void(int socket)>;

    explicit LoopbackListener(Serve serve);
    // Stops accepting, shuts every open connection down (so blocked reads return) and waits for the threads.
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }
    std::size_t connections() const;  // accepted so far
    // Waits until at least `count` connections were accepted; false when the time ran out first.
    bool wait_for_connections(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    void accept_loop();

    Serve serve_;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable accepted_changed_;
    std::set<int> open_;
    std::vector<std::thread> threads_;
    std::size_t accepted_ = 0;
    std::thread acceptor_;
};

// A connected socket to 127.0.0.1:port, or -1.
int connect_loopback(int port);
bool send_all(int socket, std::string_view bytes);
// Up to `size` bytes; empty at the end of the stream or on an error.
std::string receive_some(int socket, std::size_t size = 16384);
// Exactly `size` bytes, or fewer when the stream ends first.
std::string receive_exactly(int socket, std::size_t size);
// Copies bytes both ways until either side ends; `from_first` sees the first socket's bytes before they go on.
void relay(int first, int second, const std::function<void(std::string_view)>& from_first = {});
// The local port of a connected socket.
int local_port(int socket);

}  // namespace velmora
