#pragma once
// A server whose answer never ends: after the head it sends body bytes for as long as the client keeps reading.
// A client that holds whole bodies in memory must give up on its own; this one would outgrow any machine.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace velmora {

class LoopbackListener;

class EndlessServer {
public:
    enum class Framing {
        announced,  // Content-Length of kAnnouncedLength (1 GiB), then bytes until the client leaves
        chunked,    // no length at all: chunk after chunk
    };
    static constexpr std::int64_t kAnnouncedLength = std::int64_t{1} << 30;

    explicit EndlessServer(Framing framing);
    ~EndlessServer();
    EndlessServer(const EndlessServer&) = delete;
    EndlessServer& operator=(const EndlessServer&) = delete;

    std::string base_url() const;  // "http://127.0.0.1:PORT"
    std::int64_t body_bytes_sent() const { return sent_; }

private:
    void serve(int socket);

    Framing framing_;
    std::atomic<std::int64_t> sent_{0};
    std::unique_ptr<LoopbackListener> listener_;
};

}  // namespace velmora
