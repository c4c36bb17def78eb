/*
 * Wraps a loopback listener whose handler reads each accepted socket until receive_some returns
 * nothing and never writes back, so a client's request is taken but never answered; every other
 * method forwards to the listener.
 */
#include "support/silent_server.h"

#include "support/loopback_listener.h"

namespace velmora {

SilentServer::SilentServer()
    : listener_(std::make_unique<LoopbackListener>([](int socket) {
          while (!receive_some(socket).empty()) {
          }
      })) {}

SilentServer::~SilentServer() = default;

int SilentServer::port() const { return listener_->port(); }

std::string SilentServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port()); }

std::size_t SilentServer::connections() const { return listener_->connections(); }

bool SilentServer::wait_for_connections(std::size_t count, std::chrono::milliseconds timeout) const {
    return listener_->wait_for_connections(count, timeout);
}

}  // namespace velmora
