#include "net/remote_size.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "net/user_agents.h"
#include "support/fake_service.h"
#include "support/refused_port.h"
#include "support/temp_home.h"
#include "header_names.h"

namespace velmora {
namespace {

using Names = std::vector<std::string>;

class RemoteSize : public ::testing::Test {
protected:
    std::string url(std::string_view path) const { return service.base_url() + std::string(path); }

    std::string make_file(const std::string& name, std::size_t size) const {
        const std::string path = home.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << std::string(size, 'v');
        return path;
    }

    FakeService service;
    TempHome home;
};

TEST_F(RemoteSize, AHeadRequestWithTheProbesOwnHeaders) {
    service.answer("HEAD", "/v.m4s", {.body = std::string(1000, 'x')});
    EXPECT_EQ(remote_size(url("/v.m4s")), 1000);
    const RecordedRequest request = service.last_request();
    EXPECT_EQ(request.method, "HEAD");
    EXPECT_EQ(chosen_header_names(request), (Names{"User-Agent", "Accept-Language", "Connection"}));
    EXPECT_EQ(request.header("User-Agent"), kProbeUserAgent);
    EXPECT_EQ(request.header("Accept-Language"), "zh-cn");
    EXPECT_EQ(request.header("Connection"), "Keep-Alive");
}

TEST_F(RemoteSize, OnlyA200AnswerGivesASize) {
    const struct {
        const char* name;
        FakeService::Answer answer;
        std::int64_t size;
    } cases[] = {
        {"200", {.body = std::string(1000, 'x')}, 1000},
        {"200 large", {.body = std::string(3'000'000, 'x')}, 3'000'000},
        {"206", {.status = 206, .body = std::string(1000, 'x')}, -1},
        {"405", {.status = 405}, -1},
        {"404", {.status = 404, .body = "gone"}, -1},
        {"no Content-Length", {.body = std::string(1000, 'x'), .framing = FakeService::Framing::chunked}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.answer("GET", "/f", c.answer);
        EXPECT_EQ(remote_size(url("/f")), c.size);
        EXPECT_EQ(service.last_request().method, "HEAD");
    }
    const RefusedPort refused;
    EXPECT_EQ(remote_size(refused.base_url() + "/f"), -1);
    EXPECT_EQ(remote_size("not a url"), -1);
}

TEST_F(RemoteSize, RedirectsAreFollowed) {
    service.answer("GET", "/cdn", {.status = 302, .headers = {{"Location", "/real"}}});
    service.answer("GET", "/real", {.body = std::string(123, 'x')});
    EXPECT_EQ(remote_size(url("/cdn")), 123);
}

TEST_F(RemoteSize, LocalFileSize) {
    EXPECT_EQ(local_file_size(make_file("a.mp4", 1000)), "1000");
    EXPECT_EQ(local_file_size(make_file("empty.mp4", 0)), "0");
    EXPECT_EQ(local_file_size(home.path() + "/missing.mp4"), "0");
    EXPECT_EQ(local_file_size(home.path()), "0");
    EXPECT_EQ(local_file_size(""), "0");
    // A file the program may not open still has its size read.
    const std::string locked = make_file("locked.mp4", 77);
    ::chmod(locked.c_str(), 0);
    EXPECT_EQ(local_file_size(locked), "77");
}

TEST_F(RemoteSize, MatchesOnlyAnExistingFileOfTheReportedSize) {
    const std::string file = make_file("part.m4s", 1000);
    service.answer("GET", "/ok", {.body = std::string(1000, 'x')});
    service.answer("GET", "/other", {.body = std::string(999, 'x')});
    service.answer("GET", "/partial", {.status = 206, .body = std::string(1000, 'x')});
    service.answer("GET", "/refused", {.status = 405});
    EXPECT_TRUE(remote_size_matches(url("/ok"), file));
    EXPECT_FALSE(remote_size_matches(url("/other"), file));
    EXPECT_FALSE(remote_size_matches(url("/partial"), file));
    EXPECT_FALSE(remote_size_matches(url("/refused"), file));
}

TEST_F(RemoteSize, AMissingOrEmptyFileNeverMatches) {
    service.answer("GET", "/unsized", {.body = "x", .framing = FakeService::Framing::chunked});
    service.answer("GET", "/zero", {.body = ""});
    const std::string missing = home.path() + "/missing.m4s";
    const std::string empty = make_file("empty.m4s", 0);
    EXPECT_EQ(remote_size(url("/unsized")), 0);
    EXPECT_EQ(remote_size(url("/zero")), 0);
    EXPECT_FALSE(remote_size_matches(url("/unsized"), missing));
    EXPECT_FALSE(remote_size_matches(url("/zero"), missing));
    EXPECT_FALSE(remote_size_matches(url("/unsized"), empty));
    EXPECT_FALSE(remote_size_matches(url("/zero"), empty));
}

}  // namespace
}  // namespace velmora
