#include "support/refused_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/loopback_listener.h"

namespace velmora {

RefusedPort::RefusedPort() {
    // No SO_REUSEADDR: with it, another socket that also asks for reuse could bind the same port.
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) port_ = local_port(socket_);
}

RefusedPort::~RefusedPort() {
    if (socket_ >= 0) ::close(socket_);
}

std::string RefusedPort::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace velmora
