#pragma once
// Keeping the stored session alive: the window at start and `velmora-cli sync` ask the service, at most once a
// day, whether the session is due for renewal, and renew it when it is. A session without a refresh token (cookies
// typed in by hand) is left as it is.
#include <chrono>

#include "pipeline/headless_core.h"
#include "service/session_renewal.h"

namespace velmora {

struct SessionUpkeep {
    bool asked = false;        // the service was asked today (false: already asked, or nothing to renew)
    RenewalEnd end = RenewalEnd::NotDue;
    bool saved = true;         // false when the settings file could not be written
};

// Asks and renews as above with the settings' hosts; the new session replaces the stored one only when the whole
// renewal was accepted (and the stored one is still the one renewed), and nothing else ever changes it. A day
// the service answered is noted, so the next ask waits for another day; an unreachable service is asked again
// at the next chance.
SessionUpkeep keep_session(HeadlessCore& core, std::chrono::system_clock::time_point now);

}  // namespace velmora
