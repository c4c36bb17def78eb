/*
 * Tests how base addresses are normalized and how the [服务] section of a settings file becomes a
 * ServiceHosts. read_service_settings takes the parsed file, a ServiceHosts whose values stand
 * where the file says nothing, and a list it appends problem texts to. Valid hosts are normalized.
 * Invalid ones are kept as written and reported. Form, pace and key fall back to the given or
 * default values when their text is unusable.
 */
#include "config/service_settings.h"

#include <gtest/gtest.h>

#include "config/ini_file.h"
#include "net/service_hosts.h"

namespace velmora {
namespace {

TEST(ServiceHosts, BaseAddressForms) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://www.bilibili.com", "https://www.bilibili.com"},
        {" HTTP://127.0.0.1:8080/ ", "http://127.0.0.1:8080"},
        {"https://Api.Example.org:443", "https://api.example.org:443"},
        {"http://[::1]:9000", "http://[::1]:9000"},
        {"http://localhost:0", ""},
        {"http://localhost:65536", ""},
        {"http://localhost:", ""},
        {"ftp://example.org", ""},
        {"example.org", ""},
        {"https://", ""},
        {"https://example.org/path", ""},
        {"https://example.org?q=1", ""},
        {"https://exa mple.org", ""},
        {"https://user@example.org", ""},
        {"https://.example.org", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(normalize_base_address(text), expected) << text;
}

// Reads the section of a file's text.
ServiceHosts read_text(const std::string& text, ServiceHosts given, std::vector<std::string>& problems) {
    IniFile file;
    file.parse(text);
    return read_service_settings(file, given, problems);
}

TEST(ServiceSettings, AFileWithoutTheSectionGivesTheDefaultsAndNothingIsWritten) {
    std::vector<std::string> problems;
    const ServiceHosts hosts = read_text("[编辑框]\n编辑框_最大线程=7\n", {}, problems);
    EXPECT_EQ(hosts, ServiceHosts{});
    EXPECT_EQ(hosts.main_site, "https://www.bilibili.com");
    EXPECT_EQ(hosts.api, "https://api.bilibili.com");
    EXPECT_EQ(hosts.form, ApiForm::Current);  // today's forms unless the user says otherwise
    EXPECT_EQ(hosts.requests_per_second, 3);
    EXPECT_TRUE(problems.empty());
}

TEST(ServiceSettings, InterfaceFormAndPace) {
    struct Case {
        const char* lines;
        ApiForm form;
        int pace;
    };
    // Only the words 原始 and 现行 select a form. 0 and 10 are taken as paces, while -1, 101 and "3x"
    // leave the default of 3.
    const Case cases[] = {
        {"接口形式=原始\n每秒请求数=10\n", ApiForm::Original, 10},
        {"接口形式=现行\n每秒请求数=0\n", ApiForm::Current, 0},
        {"接口形式=old\n每秒请求数=-1\n", ApiForm::Current, 3},  // not words we know: the defaults stay
        {"接口形式=\n每秒请求数=3x\n", ApiForm::Current, 3},
        {"每秒请求数=101\n", ApiForm::Current, 3},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        const ServiceHosts hosts = read_text(std::string("[服务]\n") + c.lines, {}, problems);
        EXPECT_EQ(hosts.form, c.form) << c.lines;
        EXPECT_EQ(hosts.requests_per_second, c.pace) << c.lines;
    }
    std::vector<std::string> problems;
    // With no form in the file, the form of the given hosts stands, not the built-in Current.
    EXPECT_EQ(read_text("[服务]\n", ServiceHosts{.form = ApiForm::Original}, problems).form, ApiForm::Original);
}

TEST(ServiceSettings, BrowserNameFromTheFileOnOneLine) {
    std::vector<std::string> problems;
    EXPECT_EQ(read_text("[服务]\n", {}, problems).user_agent, "");  // empty: the browser name built in
    // The whole value after "=" is kept, its ";" and parentheses included.
    EXPECT_EQ(read_text("[服务]\n浏览器标识=Mozilla/5.0 (X11; Linux x86_64) Test/1\n", {}, problems).user_agent,
              "Mozilla/5.0 (X11; Linux x86_64) Test/1");
    EXPECT_TRUE(problems.empty());
}

// A host that is no address is named and used as written: its requests fail, none goes to the public host.
TEST(ServiceSettings, AHostThatIsNoAddressIsReportedNotReplaced) {
    std::vector<std::string> problems;
    const ServiceHosts hosts = read_text(
        "[服务]\n主站 = HTTP://127.0.0.1:8080/\n接口=ftp://nowhere\n评论=x\n短链接=http://127.0.0.1:8081\n", {}, problems);
    EXPECT_EQ(hosts.main_site, "http://127.0.0.1:8080");
    EXPECT_EQ(hosts.short_link, "http://127.0.0.1:8081");
    EXPECT_EQ(hosts.api, "ftp://nowhere");
    // passport is not in the file, so the default stands.
    EXPECT_EQ(hosts.passport, "https://passport.bilibili.com");
    EXPECT_EQ(problems, std::vector<std::string>{"[服务] 接口=ftp://nowhere 不是有效的地址"});
}

TEST(ServiceSettings, HostsGivenStandWhereTheFileSaysNothing) {
    // The five strings fill ServiceHosts' first five fields in declaration order; the second is
    // api.
    const ServiceHosts given{"http://127.0.0.1:9001", "http://127.0.0.1:9002", "http://127.0.0.1:9003",
                             "http://127.0.0.1:9004", "http://127.0.0.1:9005"};
    std::vector<std::string> problems;
    const ServiceHosts hosts = read_text("[服务]\n接口=http://127.0.0.1:7001\n", given, problems);
    EXPECT_EQ(hosts, (ServiceHosts{"http://127.0.0.1:9001", "http://127.0.0.1:7001", "http://127.0.0.1:9003",
                                   "http://127.0.0.1:9004", "http://127.0.0.1:9005"}));
    EXPECT_TRUE(problems.empty());
}

TEST(ServiceSettings, TheRenewalKeyIsASettingWithThePublishedDefault) {
    std::vector<std::string> problems;
    EXPECT_EQ(read_text("[服务]\n", {}, problems).renewal_key, ServiceHosts{}.renewal_key);
    EXPECT_TRUE(ServiceHosts{}.renewal_key.starts_with("MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQDLgd2OAkcGVtoE3ThU"));
    EXPECT_EQ(read_text("[服务]\n会话续期公钥=MIIBIjANBgkq\n", {}, problems).renewal_key, "MIIBIjANBgkq");
    // An empty value gives the default key, not an empty one.
    EXPECT_EQ(read_text("[服务]\n会话续期公钥=\n", {}, problems).renewal_key, ServiceHosts{}.renewal_key);
    EXPECT_TRUE(problems.empty());
}

}  // namespace
}  // namespace velmora
