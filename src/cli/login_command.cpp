#include "cli/login_command.h"

#include "app/control_names.h"
#include "app/core.h"
#include "app/login_presenter.h"
#include "app/settings_file.h"
#include "app/start_up.h"
#include "service/qr_code.h"

namespace velmora {
namespace {

// The account box's lines, with the terminal's line ends.
std::string terminal_lines(std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 1)) {
        text.erase(at, 1);
    }
    return text + "\n";
}

}  // namespace

bool store_session_cookies(const std::string& settings_file, const std::string& cookies) {
    return store_control_text(settings_file, control::编辑框_cookies, cookies);
}

int run_login(Core& core, const LoginPacing& pacing, std::FILE* out, std::FILE* err, bool colours) {
    LoginEvents events;
    events.address = [out, err, colours](const LoginAddress& address) {
        const std::string code = qr_code_text(address.url, colours);
        if (code.empty()) {
            std::fputs("未能获取登录二维码\n", err);
            return;
        }
        std::fprintf(out, "%s\n请用手机客户端扫描二维码并确认登录\n", code.c_str());
        std::fflush(out);
    };
    events.expired = [err] { std::fputs("请重新获取二维码\n", err); };

    const LoginOutcome outcome = run_qr_login(core.settings.get().hosts, pacing, events);
    std::string cookies = outcome.cookies;
    int status = 1;
    if (!cookies.empty()) {
        const Account account = read_account(core.settings.get().hosts, cookies);
        if (account.valid) {
            std::fputs(terminal_lines(account_text(account)).c_str(), out);
            status = 0;
        } else {
            cookies.clear();
            std::fputs("登录失败,请重新获取二维码登录\n", err);
        }
    }
    // A failed or expired login ends an earlier session too.
    core.settings.update([&cookies](Settings& s) { s.cookies = cookies; });
    if (!store_session_cookies(settings_path(), cookies)) {
        std::fprintf(err, "无法写入设置文件 %s\n", settings_path().c_str());
        return 1;
    }
    return status;
}

}  // namespace velmora
