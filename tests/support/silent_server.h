#pragma once
// A server that accepts connections and reads whatever comes, but never answers.
#include <chrono>
#include <memory>
#include <string>

namespace velmora {

class LoopbackListener;

class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const;
    std::string base_url() const;  // "http://127.0.0.1:PORT"
    std::size_t connections() const;
    bool wait_for_connections(std::size_t count,
                              std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    std::unique_ptr<LoopbackListener> listener_;
};

}  // namespace velmora
