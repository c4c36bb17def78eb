#pragma once
// An HTTPS server on 127.0.0.1 whose certificate is self-signed, made for it on the spot by the openssl tool
// (with the right name, 127.0.0.1), so the only thing wrong with it is that nobody vouches for it. A client that
// checks certificates must refuse it before sending anything.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace velmora {

class UntrustedTlsService {
public:
    static constexpr const char* kBody = "page behind an untrusted certificate";

    UntrustedTlsService();  // answers GET and HEAD of any path with kBody
    ~UntrustedTlsService();
    UntrustedTlsService(const UntrustedTlsService&) = delete;
    UntrustedTlsService& operator=(const UntrustedTlsService&) = delete;

    bool ready() const { return port_ > 0; }  // false when no certificate could be made
    std::string base_url() const;             // "https://127.0.0.1:PORT"
    int answered() const { return answered_; }

private:
    std::string folder_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> listen_ended_{false};
    int port_ = 0;
    std::atomic<int> answered_{0};
};

}  // namespace velmora
