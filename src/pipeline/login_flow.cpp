#include "pipeline/login_flow.h"

#include <optional>

namespace velmora {

LoginResult log_in(HeadlessCore& core, const LoginPacing& pacing, const LoginEvents& events) {
    LoginResult result;
    const ServiceHosts hosts = core.settings.get().hosts;
    result.outcome = run_qr_login(hosts, pacing, events);
    std::optional<std::string> session;  // the session to keep from now on; none: the stored one stays
    std::string refresh_token;            // what renews it
    if (!result.outcome.cookies.empty()) {
        result.account = read_account(hosts, result.outcome.cookies);
        // A new session the service did not answer about is still the one it handed out.
        session = result.account.answered && !result.account.valid ? "" : result.outcome.cookies;
        if (!session->empty()) refresh_token = result.outcome.refresh_token;
    } else if (result.outcome.end == LoginEnd::Expired && result.outcome.scanned) {
        session = "";
    }
    if (session) {
        core.settings.update([&](Settings& s) {
            s.cookies = *session;
            s.refresh_token = refresh_token;
            s.session_check_day = 0;
        });
        result.saved = core.save_settings();
    }
    return result;
}

std::string account_text(const Account& account) {
    return "登录状态：已登录\r\n"
           "用户名：" + account.name + "\r\n" +
           (account.vip_status == "0" ? "VIP状态：非会员\r\n" : "VIP状态：大会员\r\n") +
           "等级：" + account.level + "  " + account.current_exp + "/" + account.next_exp + "\r\n" +
           "信誉：" + account.moral + "\r\n" +
           "硬币 ：" + account.coins;
}

}  // namespace velmora
