#pragma once
// Proxies on 127.0.0.1 for the proxy tests: they record what a client asks of them, so a test sees which proxy
// a request went through and in which form.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/recorded_request.h"

namespace velmora {

class LoopbackListener;

// An HTTP proxy that answers by itself: a plain request gets 200 with the body kBody, CONNECT gets 502 (no
// tunnel is built). Each request is recorded with its request line and header lines in order.
class HttpProxyRecorder {
public:
    static constexpr std::string_view kBody = "via proxy";

    HttpProxyRecorder();
    ~HttpProxyRecorder();
    HttpProxyRecorder(const HttpProxyRecorder&) = delete;
    HttpProxyRecorder& operator=(const HttpProxyRecorder&) = delete;

    int port() const;
    std::string address() const;  // "127.0.0.1:PORT", the proxy text the clients take
    std::vector<RecordedRequest> requests() const;

private:
    void serve(int socket);

    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::unique_ptr<LoopbackListener> listener_;
};

// A SOCKS 5 proxy (no authentication, CONNECT only). It records the destination each client asks for and joins
// every connection to one upstream port on 127.0.0.1, whatever the destination, so a made-up host name works.
class SocksProxy {
public:
    explicit SocksProxy(int upstream_port);
    ~SocksProxy();
    SocksProxy(const SocksProxy&) = delete;
    SocksProxy& operator=(const SocksProxy&) = delete;

    int port() const;
    std::string address() const;  // "127.0.0.1:PORT"
    std::vector<std::string> destinations() const;  // "host:port" as asked

private:
    void serve(int socket);

    int upstream_port_;
    mutable std::mutex mutex_;
    std::vector<std::string> destinations_;
    std::unique_ptr<LoopbackListener> listener_;
};

}  // namespace velmora
