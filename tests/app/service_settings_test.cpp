/*
 * Tests how the service addresses are read from the [服务] section of the settings file.
 * normalize_base_address returns a scheme and host in lower case with no surrounding spaces and no
 * trailing slash, or empty text for anything it rejects. load_service_settings takes valid values
 * from the file and keeps defaults or the hosts passed in where the file is silent or invalid. It
 * writes any missing keys back while leaving other sections, unknown keys and the user's invalid
 * text as they are, and leaves a complete section untouched.
 */
#include "app/service_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/ini_file.h"
#include "net/service_hosts.h"
#include "support/read_bytes.h"

namespace velmora {
namespace {

TEST(ServiceHosts, BaseAddressForms) {
    // Ports 0 and 65536 fall outside 1–65535 and an empty port is rejected. Other schemes, a
    // missing scheme or host, a path, a query, a space, a user name and a leading dot all give
    // empty text.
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

class ServiceSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the folder name keeps parallel test processes apart, and removing the
        // folder first means each test starts with no file.
        folder_ = std::filesystem::temp_directory_path() / ("velmora-service-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        path_ = (folder_ / "配置" / "Velmora配置.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    void write(const std::string& text) {
        std::filesystem::create_directories(folder_ / "配置");
        std::ofstream(path_, std::ios::binary) << text;
    }
    std::string read() const { return read_bytes(path_); }
    std::filesystem::path folder_;
    std::string path_;
};

// With no file, the defaults come back and the file is created with all eight keys in this order.
TEST_F(ServiceSettings, FirstStartWritesTheDefaults) {
    const ServiceHosts hosts = load_service_settings(path_);
    EXPECT_EQ(hosts, ServiceHosts{});
    EXPECT_EQ(hosts.main_site, "https://www.bilibili.com");
    EXPECT_EQ(hosts.api, "https://api.bilibili.com");
    IniFile file;
    ASSERT_TRUE(file.load(path_));
    EXPECT_EQ(file.keys("服务"),
              (std::vector<std::string>{"主站", "接口", "通行证", "弹幕", "空间", "接口形式", "每秒请求数",
                                        "浏览器标识"}));
    EXPECT_EQ(file.value("服务", "浏览器标识"), "");  // empty: the browser name built in
    EXPECT_EQ(file.value("服务", "空间"), "https://space.bilibili.com");
    EXPECT_EQ(file.value("服务", "接口形式"), "现行");  // today's forms unless the user says otherwise
    EXPECT_EQ(file.value("服务", "每秒请求数"), "3");
}

TEST_F(ServiceSettings, InterfaceFormAndPace) {
    struct Case {
        const char* lines;
        ApiForm form;
        int pace;
    };
    // 原始 and 现行 are the only form words accepted. A pace of 0 or 10 is taken, while -1, 101 and
    // "3x" all leave the default of 3.
    const Case cases[] = {
        {"接口形式=原始\n每秒请求数=10\n", ApiForm::Original, 10},
        {"接口形式=现行\n每秒请求数=0\n", ApiForm::Current, 0},
        {"接口形式=old\n每秒请求数=-1\n", ApiForm::Current, 3},  // not words we know: the defaults stay
        {"接口形式=\n每秒请求数=3x\n", ApiForm::Current, 3},
        {"每秒请求数=101\n", ApiForm::Current, 3},
    };
    for (const Case& c : cases) {
        write(std::string("[服务]\n") + c.lines);
        const ServiceHosts hosts = load_service_settings(path_);
        EXPECT_EQ(hosts.form, c.form) << c.lines;
        EXPECT_EQ(hosts.requests_per_second, c.pace) << c.lines;
    }
    // The form given stands where the file says nothing, and is written as its word.
    write("[服务]\n");
    EXPECT_EQ(load_service_settings(path_, ServiceHosts{.form = ApiForm::Original}).form, ApiForm::Original);
    IniFile file;
    ASSERT_TRUE(file.load(path_));
    EXPECT_EQ(file.value("服务", "接口形式"), "原始");
}

TEST_F(ServiceSettings, ReadsTheSectionAndKeepsTheRest) {
    const std::string other = "[编辑框]\n编辑框_最大线程=7\n\n";
    // 主站 is normalized, while 接口 is not a base address, so the default is used in its place.
    write(other + "[服务]\n主站 = HTTP://127.0.0.1:8080/\n接口=ftp://nowhere\n评论=x\n");
    const ServiceHosts hosts = load_service_settings(path_);
    EXPECT_EQ(hosts.main_site, "http://127.0.0.1:8080");
    EXPECT_EQ(hosts.api, "https://api.bilibili.com");  // not a base address: the default stays

    const std::string text = read();
    // The other section must come back unchanged at the start of the rewritten file.
    EXPECT_EQ(text.substr(0, other.size()), other);
    IniFile file;
    file.parse(text);
    EXPECT_EQ(file.value("服务", "接口"), "ftp://nowhere");  // the user's text is not overwritten
    EXPECT_EQ(file.value("服务", "评论"), "x");              // nor keys we do not know
    // The missing key is added with its default.
    EXPECT_EQ(file.value("服务", "通行证"), "https://passport.bilibili.com");
    EXPECT_EQ(file.value("编辑框", "编辑框_最大线程"), "7");
}

TEST_F(ServiceSettings, HostsGivenStandWhereTheFileSaysNothingAndAreWrittenForTheUser) {
    write("[服务]\n接口=http://127.0.0.1:7001\n空间=not an address\n");
    // Positional order, as the checks show: main site, api, passport, comment (弹幕), space.
    const ServiceHosts given{"http://127.0.0.1:9001", "http://127.0.0.1:9002", "http://127.0.0.1:9003",
                             "http://127.0.0.1:9004", "http://127.0.0.1:9005"};
    // The file's valid 接口 wins over the given one. The invalid 空间 falls back to the given address,
    // but its text stays in the file.
    const ServiceHosts hosts = load_service_settings(path_, given);
    EXPECT_EQ(hosts, (ServiceHosts{"http://127.0.0.1:9001", "http://127.0.0.1:7001", "http://127.0.0.1:9003",
                                   "http://127.0.0.1:9004", "http://127.0.0.1:9005"}));
    IniFile file;
    ASSERT_TRUE(file.load(path_));
    EXPECT_EQ(file.value("服务", "主站"), "http://127.0.0.1:9001");
    EXPECT_EQ(file.value("服务", "弹幕"), "http://127.0.0.1:9004");
    EXPECT_EQ(file.value("服务", "空间"), "not an address");
}

TEST_F(ServiceSettings, CompleteSectionIsNotRewritten) {
    const std::string all =
        "[服务]\n主站=http://127.0.0.1:1\n接口=http://127.0.0.1:2\n通行证=http://127.0.0.1:3\n弹幕=http://"
        "127.0.0.1:4\n"
        "空间=http://127.0.0.1:5\n接口形式=原始\n每秒请求数=3\n浏览器标识=Mozilla/5.0 (X11; Linux x86_64) Test/1\n";
    write(all);
    const ServiceHosts hosts = load_service_settings(path_);
    EXPECT_EQ(hosts.passport, "http://127.0.0.1:3");
    EXPECT_EQ(hosts.comment, "http://127.0.0.1:4");
    EXPECT_EQ(hosts.space, "http://127.0.0.1:5");
    EXPECT_EQ(hosts.user_agent, "Mozilla/5.0 (X11; Linux x86_64) Test/1");  // every request's agent from now on
    // Every key is present, so the file must be byte for byte what was written.
    EXPECT_EQ(read(), all);
}

}  // namespace
}  // namespace velmora
