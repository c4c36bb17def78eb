#pragma once
// `velmora-cli login`: logs in by QR code as the window's 获取二维码 does, showing the code on the terminal, and
// keeps the session in the settings file where the window keeps 编辑框_cookies.
#include <cstdio>
#include <string>

#include "service/login.h"

namespace velmora {

class Core;

// The attempt, then the account check of the new session. 0 when logged in; 1 when the code expired, was not
// confirmed in time or the session was refused (the stored session is then emptied, as the window does).
// `colours` forces black on white around the code, for a terminal.
int run_login(Core& core, const LoginPacing& pacing, std::FILE* out, std::FILE* err, bool colours);

// Writes the session cookie text, sealed as the window keeps it, into the settings file's 编辑框 section under
// 编辑框_cookies, leaving every other line as it was. False when the file cannot be written or the text sealed.
bool store_session_cookies(const std::string& settings_file, const std::string& cookies);

}  // namespace velmora
