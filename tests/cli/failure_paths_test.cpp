// Every way a download can fail says why, the same wherever it is shown: the row's state word and its tip (the
// words the window's list takes from the task), velmora-cli's failure line and summary, and --json's problem.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/get_command.h"
#include "cli/get_options.h"
#include "cli/progress_printer.h"
#include "foundation/json.h"
#include "pipeline/headless_core.h"
#include "pipeline/test_media.h"
#include "support/captured_file.h"
#include "support/demo_catalogue.h"
#include "support/read_bytes.h"
#include "support/small_disk.h"
#include "support/temp_home.h"
#include "support/video_fixture.h"
#include "words/task_words.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBvid = "BV1De411m7Ab";  // the demo video, "教程 2" in 知识

class FailurePaths : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(demo_media().picture.empty()) << "ffmpeg could not make the test media"; }

    // A run's settings: the fake service, a session (picture and sound apart), the demo video's folder by
    // category; then whatever the case changes.
    static void set_up(HeadlessCore& core, const VideoFixture& fixture,
                       const std::function<void(Settings&)>& change = {}) {
        core.load_settings();
        core.session.set_retry_pause(std::chrono::milliseconds(1));
        core.settings.update([&](Settings& s) {
            s.hosts = fixture.hosts();
            s.cookies = "SESSDATA=cli-test";
            s.group_by_category = true;  // the video's folder: 下载/知识/教程 二
            s.group_by_uploader = false;
            if (change) change(s);
        });
    }
};

struct Fault {
    std::string name;
    std::string problem;  // the problem's kind, as --json names it
    // Plays the fault on the service or the home (folder: the download folder of the run) before the run.
    std::function<void(FakeService&, Settings&, const std::string& folder)> play;
    std::string link = kBvid;
};

TEST_F(FailurePaths, EveryFailureSaysWhyInTheRowTheTerminalAndTheJson) {
    const std::string stream = "/streams/5001-30280.m4s";  // part 1's sound
    const std::vector<Fault> faults{
        {"cut on every try", "transport",
         [&](FakeService& s, Settings&, const std::string&) {
             s.answer("GET", stream, {.body = demo_media().sound, .cut_after = 10});
         }},
        {"refused by status", "http-status",
         [&](FakeService& s, Settings&, const std::string&) {
             s.answer("GET", stream, {.status = 404, .body = "gone"});
         }},
        {"no length", "no-length",
         [&](FakeService& s, Settings&, const std::string&) {
             s.answer("GET", stream, {.body = demo_media().sound, .framing = FakeService::Framing::chunked});
         }},
        {"stream list refused", "service-refused",
         [](FakeService& s, Settings&, const std::string&) {
             s.answer("GET", "/x/player/playurl",
                      {.body = R"({"code":-404,"message":"啥都木有","ttl":1})", .content_type = "application/json"});
         }},
        {"FLV only", "unsupported-streams",
         [](FakeService& s, Settings&, const std::string&) {
             s.answer("GET", "/x/player/playurl",
                      {.body = R"({"code":0,"message":"0","ttl":1,"data":{"quality":32,"format":"flv480",)"
                               R"("durl":[{"order":1,"length":1000,"size":1000,"url":"http://127.0.0.1:1/a.flv"}]}})",
                       .content_type = "application/json"});
         }},
        {"no ffmpeg", "ffmpeg-missing",
         [](FakeService&, Settings& settings, const std::string& folder) { settings.ffmpeg = folder + "/no/ffmpeg"; }},
        {"folder cannot be made", "write-error",
         [](FakeService&, Settings&, const std::string& folder) {
             write_bytes(folder + "/知识", "a file where the category folder belongs");
         }},
        {"unreadable video", "service-refused", [](FakeService&, Settings&, const std::string&) {},
         "BV1xx411c7mD"},  // unknown to the service
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        FakeService service;
        VideoFixture fixture{service};
        serve_demo_video(fixture, service, {.parts = {"上"}}, demo_media());
        TempHome home;
        HeadlessCore core;
        const std::string folder = home.path() + "/下载";
        fs::create_directories(folder);
        set_up(core, fixture, [&](Settings& s) { fault.play(service, s, folder); });

        CapturedFile out;
        CapturedFile err;
        EXPECT_EQ(run_get(core, {.threads = 2, .json = true, .links = {fault.link}}, out.get(), err.get()), 1);
        const std::string errors = err.text();

        // The row and its tip: a failure state whose word carries the short reason, and the whole reason.
        bool failed = false;
        for (const DownloadTask& task : core.session.tasks()) {
            if (!is_failure(task.state)) continue;
            failed = true;
            EXPECT_TRUE(task.problem) << state_name(task.state);
            EXPECT_NE(state_word(task).find_first_not_of(' ', state_word(task).find(':') + 1), std::string::npos)
                << state_word(task);
            EXPECT_FALSE(task_reason(task).empty()) << state_word(task);
            // The terminal's line names the task with the same words.
            EXPECT_NE(errors.find("失败: " + progress_line(task)), std::string::npos) << errors;
        }
        EXPECT_TRUE(failed) << errors;
        EXPECT_NE(errors.find("失败 1"), std::string::npos) << errors;

        // --json: the problem's fields and words beside the state.
        bool told = false;
        for (const std::string& line : out.lines()) {
            Json task;
            ASSERT_TRUE(task.parse(line)) << line;
            const auto state = state_from_name(task.get_text("state"));
            ASSERT_TRUE(state) << line;
            if (!is_failure(*state)) {
                EXPECT_EQ(task.serialize_at("problem"), "null") << line;
                continue;
            }
            told = true;
            EXPECT_EQ(task.get_text("problem.kind"), fault.problem) << line;
            EXPECT_FALSE(task.get_text("problem.words").empty()) << line;
            EXPECT_FALSE(task.get_text("reason").empty()) << line;
        }
        EXPECT_TRUE(told) << out.text();
    }
}

// A full disk names what was needed and what was free.
TEST_F(FailurePaths, AFullDiskNamesTheSizes) {
    FakeService service;
    VideoFixture fixture{service};
    serve_demo_video(fixture, service, {.parts = {"上"}}, demo_media());
    TempHome home;
    HeadlessCore core;
    const std::string folder = home.path() + "/下载/知识/教程 二";
    fs::create_directories(folder);
    SmallDisk disk(folder, 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.problem();
    ASSERT_TRUE(disk.fill());
    set_up(core, fixture);
    CapturedFile out;
    CapturedFile err;
    EXPECT_EQ(run_get(core, {.threads = 1, .json = true, .links = {kBvid}}, out.get(), err.get()), 1);
    EXPECT_NE(err.text().find("磁盘已满: 需要 "), std::string::npos) << err.text();
    EXPECT_NE(err.text().find(", 剩余 "), std::string::npos) << err.text();
    EXPECT_NE(out.text().find(R"("kind":"disk-full")"), std::string::npos) << out.text();
}

}  // namespace
}  // namespace velmora
