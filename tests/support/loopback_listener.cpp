#include "support/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace velmora {

namespace {

// Takes the port in host order; 0 asks the kernel for a free port.
sockaddr_in loopback_address(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

LoopbackListener::LoopbackListener(Serve serve) : serve_(std::move(serve)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = loopback_address(0);
    // If bind or listen fails, port_ stays 0.
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(listen_fd_, 64) == 0) {
        port_ = local_port(listen_fd_);
    }
    // The pipe's read end is what the destructor uses to wake the acceptor.
    if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    // Started last, so the loop sees listen_fd_ and wake_ already set.
    acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackListener::~LoopbackListener() {
    const char stop = 1;
    // One byte makes the acceptor's poll return and its loop exit.
    [[maybe_unused]] const auto written = ::write(wake_[1], &stop, 1);
    // Joined first, so no thread can be added to threads_ after the swap below.
    acceptor_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        // Shutdown rather than close: it unblocks reads in serve_, while each thread still closes
        // its own descriptor.
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
        // Joined outside the lock, because finishing threads take mutex_ to leave open_.
        threads.swap(threads_);
    }
    for (std::thread& thread : threads) thread.join();
    ::close(listen_fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::size_t LoopbackListener::connections() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

bool LoopbackListener::wait_for_connections(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wakeups; at timeout it gives the predicate's last value.
    return accepted_changed_.wait_for(lock, timeout, [&] { return accepted_ >= count; });
}

void LoopbackListener::accept_loop() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Stop is checked before accept, so a pending connection is not taken once the destructor
        // has written.
        if (fds[1].revents != 0) return;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        // Counted and recorded under the lock before the thread starts, so the destructor always
        // sees the socket.
        ++accepted_;
        accepted_changed_.notify_all();
        open_.insert(fd);
        threads_.emplace_back([this, fd] {
            serve_(fd);
            // Erase and close happen together under the lock, so the destructor never shuts down a
            // descriptor number already closed and reused.
            std::lock_guard inner(mutex_);
            open_.erase(fd);
            ::close(fd);
        });
    }
}

int connect_loopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address = loopback_address(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool send_all(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. A send of 0 bytes is
        // also treated as failure.
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string receive_some(int socket, std::size_t size) {
    std::string buffer(size, '\0');
    for (;;) {
        const ssize_t got = ::recv(socket, buffer.data(), buffer.size(), 0);
        if (got < 0 && errno == EINTR) continue;
        // End of stream and errors other than EINTR both give an empty string.
        buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return buffer;
    }
}

std::string receive_exactly(int socket, std::size_t size) {
    std::string out;
    while (out.size() < size) {
        const std::string piece = receive_some(socket, size - out.size());
        if (piece.empty()) break;
        out += piece;
    }
    return out;
}

void relay(int first, int second, const std::function<void(std::string_view)>& from_first) {
    pollfd fds[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            // A hangup or error also sets revents; the read then comes back empty and ends the
            // relay.
            const std::string bytes = receive_some(fds[i].fd);
            if (bytes.empty()) return;
            if (i == 0 && from_first) from_first(bytes);
            if (!send_all(fds[1 - i].fd, bytes)) return;
        }
    }
}

int local_port(int socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    // Gives 0 when getsockname fails.
    return ntohs(address.sin_port);
}

}  // namespace velmora
