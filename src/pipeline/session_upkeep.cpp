/*
 * Decides at most once a day whether to renew the stored session, and applies the result.
 * keep_session works from a snapshot of the settings. It returns early without cookies, without a
 * refresh token, or when today was already checked. Otherwise it asks renew_session and, unless
 * the service was unreachable, records the day and saves.
 */
#include "pipeline/session_upkeep.h"

namespace velmora {

SessionUpkeep keep_session(HeadlessCore& core, std::chrono::system_clock::time_point now) {
    SessionUpkeep upkeep;
    const Settings settings = core.settings.get();
    // The day is the count of whole days since the clock's epoch, so two calls on the same day get
    // the same number.
    const auto day = static_cast<int>(std::chrono::floor<std::chrono::days>(now).time_since_epoch().count());
    if (settings.cookies.empty() || settings.refresh_token.empty() || settings.session_check_day == day)
        return upkeep;
    upkeep.asked = true;
    const SessionRenewal renewal = renew_session(settings.hosts, settings.cookies, settings.refresh_token);
    upkeep.end = renewal.end;
    if (renewal.end == RenewalEnd::Unreachable) return upkeep;
    core.settings.update([&](Settings& s) {
        s.session_check_day = day;
        // A login since the renewal began has the last word.
        if (renewal.end == RenewalEnd::Renewed && s.cookies == settings.cookies) {
            s.cookies = renewal.cookies;
            s.refresh_token = renewal.refresh_token;
        }
    });
    upkeep.saved = core.save_settings();
    return upkeep;
}

}  // namespace velmora
