#pragma once
// Logging the core's session in by QR code, for the window's 获取二维码 and `velmora-cli login`: the attempt, the
// account check of a new session, and the stored session kept or ended. Only the service's word ends a session:
// its refusal of the new session's account check, or the code's own expiry after a completed scan. An
// unreachable host, a code that never came or polls used up leave the stored session as it was.
#include <string>

#include "pipeline/headless_core.h"
#include "service/login.h"

namespace velmora {

struct LoginResult {
    LoginOutcome outcome;
    Account account;     // of the new session, when one came
    bool saved = true;   // false when the settings file could not be written
};

// One attempt on the calling thread; the session in the settings (and their file) as the rules above say.
LoginResult log_in(HeadlessCore& core, const LoginPacing& pacing, const LoginEvents& events);

// The account box's text after an accepted check, lines ending in CR LF.
std::string account_text(const Account& account);

}  // namespace velmora
