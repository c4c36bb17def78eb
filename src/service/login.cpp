#include "service/login.h"

#include <thread>

#include "foundation/json.h"
#include "net/http_fetch.h"
#include "net/http_proxy_request.h"
#include "net/http_session_request.h"

namespace velmora {
namespace {

// The login-state requests present themselves as a desktop browser coming from the main site.
std::string poll_headers(const ServiceHosts& hosts) {
    return "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64; rv:46.0) Gecko/20100101 Firefox/46.0\r\n"
           "Accept:text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,*/*;q=0.8,"
           "application/signed-exchange;v=b3;q=0.9\r\n"
           "referer: " +
           hosts.main_site + "/";
}

// The session client leaves "; " after every cookie it collects; a cookie text has it only between pairs.
std::string cookie_text(std::string collected) {
    while (collected.ends_with("; ")) collected.resize(collected.size() - 2);
    return collected;
}

std::string json_text_at(const Json& json, const char* path) { return json.get_object(path).serialize(); }

}  // namespace

LoginAddress request_login_address(const ServiceHosts& hosts) {
    Json answer;
    answer.parse(http_proxy_request(hosts.passport + "/qrcode/getLoginUrl"));
    return {answer.get_text("data.url"), answer.get_text("data.oauthKey")};
}

LoginOutcome run_qr_login(const ServiceHosts& hosts, const LoginPacing& pacing, const LoginEvents& events) {
    const LoginAddress address = request_login_address(hosts);
    if (events.address) events.address(address);
    const std::string body = "oauthKey=" + address.key;
    const std::string headers = poll_headers(hosts);
    auto wait = [&pacing] {
        if (pacing.wait) {
            pacing.wait(pacing.interval);
        } else {
            std::this_thread::sleep_for(pacing.interval);
        }
    };
    auto expire = [&events](std::string& collected) {
        collected.clear();
        if (events.expired) events.expired();
    };

    LoginOutcome outcome;
    std::string collected;  // every cookie the answers of this attempt set, in order
    for (int poll = 1; poll <= pacing.max_polls; ++poll) {
        outcome.polls = poll;
        SessionRequestOptions options;
        options.method = 1;
        options.body_text = body;
        options.returned_cookies = &collected;
        options.extra_headers = headers;
        Json answer;
        answer.parse(http_session_request(hosts.passport + "/qrcode/getLoginInfo", options));
        const bool confirmed = answer.get_text("code") == "0";
        const bool expired = answer.get_text("data") == "-2";
        if (expired) expire(collected);
        wait();
        if (poll == pacing.max_polls) {
            if (!expired) expire(collected);
            outcome.end = expired ? LoginEnd::Expired : LoginEnd::OutOfPolls;
            break;
        }
        if (confirmed) {
            outcome.end = LoginEnd::Confirmed;
            outcome.cookies = cookie_text(collected);
            break;
        }
        if (expired) {
            outcome.end = LoginEnd::Expired;
            break;
        }
    }
    return outcome;
}

Account read_account(const ServiceHosts& hosts, const std::string& cookies) {
    std::string sent = cookies;
    ProxyRequestOptions options;
    options.cookies = &sent;
    Json answer;
    answer.parse(http_proxy_request(hosts.api + "/x/space/myinfo", options));

    Account account;
    account.valid = answer.get_text("code") == "0";
    account.answered = !answer.get_text("code").empty();
    account.name = answer.get_text("data.name");
    account.vip_status = answer.get_text("data.vip.status");
    account.level = json_text_at(answer, "data.level");
    account.current_exp = json_text_at(answer, "data['level_exp']['current_exp']");
    account.next_exp = json_text_at(answer, "data['level_exp']['next_exp']");
    account.moral = json_text_at(answer, "data.moral");
    account.coins = json_text_at(answer, "data.coins");
    if (const std::string face = answer.get_text("data.face"); !face.empty()) account.portrait = http_read(face);
    return account;
}

}  // namespace velmora
