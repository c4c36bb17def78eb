/*
 * Logs in by QR code from a terminal. log_in drives the attempt and calls back with each code's
 * address, drawn as text, or with an expiry. Afterwards the account in the result picks the
 * message and the status, and a settings file that could not be saved turns any outcome into 1.
 */
#include "cli/login_command.h"

#include "pipeline/login_flow.h"
#include "words/lookup_words.h"
#include "service/qr_code.h"

namespace velmora {
namespace {

// The account box's lines, with the terminal's line ends.
std::string terminal_lines(std::string text) {
    // Each CR before an LF is removed; after the erase the LF sits at at, so the search goes on
    // from at + 1. Example: "a\r\nb" becomes "a\nb", then "\n" is appended.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 1)) {
        text.erase(at, 1);
    }
    return text + "\n";
}

}  // namespace

int run_login(HeadlessCore& core, const LoginPacing& pacing, std::FILE* out, std::FILE* err, bool colours) {
    LoginEvents events;
    events.address = [out, err, colours](const LoginAddress& address) {
        // An address without a URL skips the drawing and ends in the error message.
        const std::string code = address.url.empty() ? std::string() : qr_code_text(address.url, colours);
        if (code.empty()) {
            std::fputs("未能获取登录二维码\n", err);
            return;
        }
        std::fprintf(out, "%s\n请用手机客户端扫描二维码并确认登录\n", code.c_str());
        std::fflush(out);
    };
    events.expired = [err] { std::fputs("请重新获取二维码\n", err); };

    const LoginResult result = log_in(core, pacing, events);
    int status = 1;
    if (result.account.valid) {
        std::fputs(terminal_lines(account_text(result.account)).c_str(), out);
        status = 0;
    } else if (result.account.answered) {
        std::fputs("登录失败,请重新获取二维码登录\n", err);
    } else if (!result.outcome.cookies.empty()) {
        // Logged in; only the account could not be read.
        const std::string why = http_error_text(result.account.error);
        std::fprintf(err, "登录成功,但无法读取账号信息%s\n", why.empty() ? "" : ("(" + why + ")").c_str());
        // Cookies came, so the login counts as done even though the account could not be read.
        status = 0;
    }
    // Checked after the account, so a settings file that could not be written fails even a valid
    // login.
    if (!result.saved) {
        std::fprintf(err, "无法写入设置文件 %s\n", core.settings_file.path().c_str());
        return 1;
    }
    return status;
}

}  // namespace velmora
