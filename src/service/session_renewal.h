#pragma once
// Renewing a web session before the service lets it lapse. The service says whether a session is due
// (cookie/info); a due one is renewed in four steps: the correspond page, addressed by "refresh_<time in ms>"
// encrypted with the service's public key (RSA-OAEP, SHA-256), hands out a one-time refresh_csrf; the refresh
// request trades it, the session's csrf (bili_jct) and its refresh token for new cookies and a new refresh
// token; the confirm request, made with the new cookies and the old token, retires the old session.
#include <cstdint>
#include <string>

#include "net/service_hosts.h"

namespace velmora {

// Encrypts "refresh_<timestamp_ms>" with the key (the base64 body of a PEM public key) by RSA-OAEP with SHA-256
// for both the digest and the mask, as lower-case hexadecimal; empty when the key cannot be used.
std::string correspond_path(const std::string& key, std::int64_t timestamp_ms);

// The refresh_csrf the correspond page holds in its element of id "1-name"; empty when it holds none.
std::string read_refresh_csrf(const std::string& page);

enum class RenewalEnd {
    NotDue,       // the service keeps the session as it is
    Renewed,      // every step was accepted: cookies and refresh_token are the new session
    Refused,      // the service refused the session or a step of its renewal: it must be logged in anew
    Unreachable,  // a step got no answer of the service's: nothing can be said of the session
};

struct SessionRenewal {
    RenewalEnd end = RenewalEnd::Unreachable;
    std::string cookies;        // the new session's cookie text, only when renewed
    std::string refresh_token;  // its refresh token, only when renewed
};

// Asks whether the session is due and renews it when it is. The stored session is the caller's to replace, and
// only with a Renewed answer.
SessionRenewal renew_session(const ServiceHosts& hosts, const std::string& cookies, const std::string& refresh_token);

}  // namespace velmora
