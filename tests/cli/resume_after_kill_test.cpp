// velmora-cli killed mid-download: the next run brings its list back from the store and asks the server only
// for the bytes its part file is missing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/headless_core.h"
#include "config/ini_file.h"
#include "config/service_settings.h"
#include "config/settings_file.h"
#include "cli/get_command.h"
#include "foundation/home_folder.h"
#include "net/part_file.h"
#include "pipeline/merge.h"
#include "pipeline/test_media.h"
#include "support/demo_catalogue.h"
#include "support/read_bytes.h"
#include "support/temp_home.h"

extern char** environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ResumeAfterKill, SecondRunAsksOnlyForTheMissingBytes) {
    const TestMedia& parts = test_media();
    ASSERT_FALSE(parts.picture.empty()) << "ffmpeg could not make the test media";
    const std::string single = fs::path(parts.picture).parent_path().string() + "/single-kill.mp4";
    ASSERT_EQ(merge_files(parts.picture, parts.sound, single, "ffmpeg"), std::nullopt);
    const DemoMedia media{read_bytes(parts.picture), read_bytes(parts.sound), read_bytes(single)};

    const TempHome home;
    FakeService service;
    VideoFixture fixture(service);
    const DemoVideo video{.parts = {"上"}};
    serve_demo_video(fixture, service, video, media);
    // Without a session the part comes as one file.
    const std::string stream = "/streams/5001-single.mp4";
    const FakeService::Answer whole{.body = media.single, .content_type = "video/mp4",
                                    .headers = {{"ETag", "\"one\""}}};
    FakeService::Answer slow = whole;
    slow.chunk_size = 512;
    slow.pause = 50ms;
    service.answer("GET", stream, slow);
    service.answer("HEAD", stream, whole);

    // The settings file of the home points the program at the fake service.
    ASSERT_TRUE(ensure_home_folders());
    IniFile ini;
    for (const char* key : {kMainSiteKey, kApiKey, kPassportKey, kCommentKey, kSpaceKey}) {
        ini.set_value(kServiceSection, key, service.base_url());
    }
    ASSERT_TRUE(ini.save(settings_path()));

    const std::string final_name = home.path() + "/下载/教程 二/上S1E1.mp4";
    const std::string part = part_file_of(final_name);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {VELMORA_CLI_PATH, "get", "BV1De411m7Ab"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, VELMORA_CLI_PATH, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Killed once a few pieces are on record in the part's meta: only bytes on record are trusted by a resume.
    const auto limit = std::chrono::steady_clock::now() + 120s;
    while (load_part_meta(final_name).stamp.size < 2048 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(20ms);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(fs::exists(part));
    const std::uintmax_t kept = static_cast<std::uintmax_t>(load_part_meta(final_name).stamp.size);
    ASSERT_GE(kept, 2048u);
    ASSERT_LE(kept, fs::file_size(part));
    ASSERT_LT(kept, media.single.size());
    EXPECT_FALSE(fs::exists(home.path() + "/下载/教程 二/上S1E1.mp4"));  // a half file never has the final name

    service.answer("GET", stream, whole);
    service.clear_requests();
    HeadlessCore core;
    core.load_settings();
    std::FILE* quiet = std::tmpfile();
    EXPECT_EQ(run_get(core, {.threads = std::nullopt, .json = false, .links = {"BV1De411m7Ab"}}, quiet, quiet), 0);
    std::fclose(quiet);

    std::vector<std::string> ranges;
    for (const RecordedRequest& r : service.requests()) {
        if (r.method == "GET" && r.path() == stream) ranges.push_back(r.header("Range"));
    }
    EXPECT_EQ(ranges, std::vector<std::string>{"bytes=" + std::to_string(kept) + "-"});
    EXPECT_EQ(read_bytes(home.path() + "/下载/教程 二/上S1E1.mp4"), media.single);
    EXPECT_FALSE(fs::exists(part));
}

}  // namespace
}  // namespace velmora
