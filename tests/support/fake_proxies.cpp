/*
 * Two loopback proxies that each own a listener, which hands every connection's socket to serve.
 * serve records what the client asked under the class mutex, and the readers return copies. Each
 * destructor resets the listener first, before the mutex and records that serve uses are
 * destroyed.
 */
#include "support/fake_proxies.h"

#include <sys/socket.h>
#include <unistd.h>

#include "support/loopback_listener.h"

namespace velmora {

HttpProxyRecorder::HttpProxyRecorder()
    : listener_(std::make_unique<LoopbackListener>([this](int socket) { serve(socket); })) {}

HttpProxyRecorder::~HttpProxyRecorder() { listener_.reset(); }

int HttpProxyRecorder::port() const { return listener_->port(); }

std::string HttpProxyRecorder::address() const { return "127.0.0.1:" + std::to_string(port()); }

std::vector<RecordedRequest> HttpProxyRecorder::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Bytes go into one parser for the whole connection, so a request split across reads is held until
// complete, and several requests in one read are answered in order. An empty read ends the loop.
void HttpProxyRecorder::serve(int socket) {
    RequestParser parser;
    for (;;) {
        const std::string bytes = receive_some(socket);
        if (bytes.empty()) return;
        for (RecordedRequest& request : parser.feed(bytes)) {
            // Decided before the move below, which empties the request.
            const bool tunnel = request.method == "CONNECT";
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(std::move(request));
            }
            // After the 502 the connection is left, so any later requests from the same read are
            // neither recorded nor answered.
            if (tunnel) {
                send_all(socket, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                return;
            }
            // With kBody "via proxy" the length sent is 9.
            send_all(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                 std::to_string(kBody.size()) + "\r\n\r\n" + std::string(kBody));
        }
    }
}

SocksProxy::SocksProxy(int upstream_port)
    : upstream_port_(upstream_port),
      listener_(std::make_unique<LoopbackListener>([this](int socket) { serve(socket); })) {}

SocksProxy::~SocksProxy() { listener_.reset(); }

int SocksProxy::port() const { return listener_->port(); }

std::string SocksProxy::address() const { return "127.0.0.1:" + std::to_string(port()); }

std::vector<std::string> SocksProxy::destinations() const {
    std::lock_guard lock(mutex_);
    return destinations_;
}

void SocksProxy::serve(int socket) {
    // Greeting: version 5, the methods offered; "no authentication" is chosen.
    const std::string greeting = receive_exactly(socket, 2);
    // The method count is read as unsigned: 0x02 means two method bytes follow, and all of them
    // must arrive.
    if (greeting.size() != 2 || greeting[0] != 5) return;
    if (receive_exactly(socket, static_cast<unsigned char>(greeting[1])).size() !=
        static_cast<unsigned char>(greeting[1])) {
        return;
    }
    if (!send_all(socket, std::string("\x05\x00", 2))) return;

    // Request: version, command (1 CONNECT), reserved, address type, address, port.
    const std::string request = receive_exactly(socket, 4);
    // Only CONNECT, command 1, is served; any other command closes the connection without a reply.
    if (request.size() != 4 || request[1] != 1) return;
    std::string host;
    switch (request[3]) {
    case 1: {
        const std::string ip = receive_exactly(socket, 4);
        if (ip.size() != 4) return;
        for (int i = 0; i < 4; ++i) {
            if (i > 0) host += '.';
            host += std::to_string(static_cast<unsigned char>(ip[static_cast<std::size_t>(i)]));
        }
        break;
    }
    // A name is a length byte followed by that many bytes.
    case 3: {
        const std::string length = receive_exactly(socket, 1);
        if (length.size() != 1) return;
        host = receive_exactly(socket, static_cast<unsigned char>(length[0]));
        break;
    }
    // Any other address type, such as IPv6, closes the connection without a reply.
    default:
        return;
    }
    const std::string port = receive_exactly(socket, 2);
    if (port.size() != 2) return;
    // The port is big-endian: bytes 0x1F 0x90 give 31 * 256 + 144 = 8080.
    const int number = static_cast<unsigned char>(port[0]) * 256 + static_cast<unsigned char>(port[1]);
    {
        std::lock_guard lock(mutex_);
        destinations_.push_back(host + ":" + std::to_string(number));
    }

    // The destination is already recorded, so a refused upstream still shows up in destinations().
    const int upstream = connect_loopback(upstream_port_);
    if (upstream < 0) {
        // Reply field 5 (connection refused), with a zero IPv4 bound address and port.
        send_all(socket, std::string("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10));
        return;
    }
    if (send_all(socket, std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x00", 10))) relay(socket, upstream);
    ::shutdown(upstream, SHUT_RDWR);
    ::close(upstream);
}

}  // namespace velmora
