#pragma once
// `velmora-cli login`: logs in by QR code as the window's 获取二维码 does, showing the code on the terminal, and
// keeps the session in the settings file where the window keeps 编辑框_cookies.
#include <cstdio>
#include <string>

#include "pipeline/headless_core.h"
#include "service/login.h"

namespace velmora {

// The attempt, then the account check of the new session (log_in). 0 when logged in; 1 at once when no code came,
// or when the code expired, was not confirmed in time or the session was refused. Only the service's word ends
// the stored session (login_flow.h).
// `colours` forces black on white around the code, for a terminal.
int run_login(HeadlessCore& core, const LoginPacing& pacing, std::FILE* out, std::FILE* err, bool colours);

}  // namespace velmora
