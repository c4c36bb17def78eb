/*
 * Checks that each HTTP entry point refuses a TLS server whose certificate nothing trusted signed.
 * Every call gives its failing value: an empty string, the send-failed status text, or -1 for the
 * size.
 */
#include <gtest/gtest.h>

#include "net/http_fetch.h"
#include "net/http_proxy_request.h"
#include "net/http_session_request.h"
#include "net/remote_size.h"
#include "support/untrusted_tls_service.h"

namespace velmora {
namespace {

TEST(Certificates, EveryClientRefusesAServerNobodyVouchesFor) {
    UntrustedTlsService tls;
    ASSERT_TRUE(tls.ready()) << "could not make a certificate with the openssl tool";
    const std::string url = tls.base_url() + "/x/space/myinfo";

    EXPECT_EQ(http_fetch(url), "");
    std::string status;
    EXPECT_EQ(http_session_request(url, {.status_text = &status}), "");
    EXPECT_EQ(status, kMessageSendFailed);
    EXPECT_EQ(http_proxy_request(url), "");
    EXPECT_EQ(http_read(url), "");
    EXPECT_EQ(remote_size(url), -1);
    // The service counts the requests it handled, so zero shows that every call stopped at the
    // handshake before sending a request.
    EXPECT_EQ(tls.answered(), 0);
}

}  // namespace
}  // namespace velmora
