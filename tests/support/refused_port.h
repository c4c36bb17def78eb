#pragma once
// A loopback port where every connection is refused at once, for as long as the object lives.
//
// The port is bound but never listened on: connect() then fails with ECONNREFUSED right away, and since the
// socket keeps the port, no other server (of this or of a test program running alongside) can be given it,
// and no outgoing connection can use it as its own port. A port that was merely free a moment ago gives none
// of this: another program may start listening there, and a client would then wait for an answer that never
// comes.
#include <string>

namespace velmora {

class RefusedPort {
public:
    RefusedPort();
    ~RefusedPort();
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    int port() const { return port_; }
    std::string base_url() const;  // "http://127.0.0.1:PORT"

private:
    int socket_ = -1;
    int port_ = 0;
};

}  // namespace velmora
