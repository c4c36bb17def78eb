/*
 * Serves one endless HTTP answer per connection from a loopback listener. After reading a request
 * head it sends a 200 head, then 64 KiB pieces until a send fails or, for announced framing, until
 * the 1 GiB length is reached, counting the body bytes in an atomic.
 */
#include "support/endless_server.h"

#include <cstdio>

#include "support/loopback_listener.h"

namespace velmora {

EndlessServer::EndlessServer(Framing framing)
    : framing_(framing), listener_(std::make_unique<LoopbackListener>([this](int socket) { serve(socket); })) {}

EndlessServer::~EndlessServer() = default;

std::string EndlessServer::base_url() const { return "http://127.0.0.1:" + std::to_string(listener_->port()); }

void EndlessServer::serve(int socket) {
    std::string request;
    // Reads until the blank line that ends the head, and a client that closes before that gets
    // nothing.
    while (request.find("\r\n\r\n") == std::string::npos) {
        const std::string more = receive_some(socket);
        if (more.empty()) return;
        request += more;
    }
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    head += framing_ == Framing::announced ? "Content-Length: " + std::to_string(kAnnouncedLength) + "\r\n"
                                           : std::string("Transfer-Encoding: chunked\r\n");
    head += "\r\n";
    if (!send_all(socket, head)) return;

    const std::string piece(64 * 1024, 'e');
    char size_line[32];
    // The chunk size is written in hex, giving "10000\r\n" for 65536 bytes.
    std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
    const std::string chunk = framing_ == Framing::chunked ? size_line + piece + "\r\n" : piece;
    // Ends when the client closes its side or the listener shuts the connection down (or, announced, after the
    // whole announced length).
    for (std::int64_t here = 0; framing_ == Framing::chunked || here < kAnnouncedLength;
         here += static_cast<std::int64_t>(piece.size())) {
        if (!send_all(socket, chunk)) return;
        // Counts only payload bytes, not chunk framing, and only after the piece was sent.
        sent_ += static_cast<std::int64_t>(piece.size());
    }
}

}  // namespace velmora
