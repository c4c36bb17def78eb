// Several velmora-cli processes on one home folder: one link asked twice at once is fetched once, and a run
// killed while a space is being queued leaves, after the next run, every task exactly once.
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

#include "config/ini_file.h"
#include "config/service_settings.h"
#include "cli/get_command.h"
#include "foundation/home_folder.h"
#include "pipeline/headless_core.h"
#include "pipeline/merge.h"
#include "pipeline/task_store.h"
#include "pipeline/test_media.h"
#include "support/demo_catalogue.h"
#include "support/listing_fixture.h"
#include "support/read_bytes.h"
#include "support/store_rows.h"
#include "support/temp_home.h"

extern char** environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;


// The answer rows of the query, columns joined by "|", one line each.
std::string query(const std::string& sql) { return store_rows(store_path(), sql); }

int stored_tasks() {
    if (!fs::exists(store_path())) return 0;
    const std::string count = query("select count(*) from tasks");
    return count.empty() ? 0 : std::stoi(count);
}

// Runs the program with its standard output thrown away and its errors into err_file; extra_env is added to
// this process's environment.
pid_t spawn(const std::string& program, std::vector<std::string> args, const std::string& err_file,
            const std::vector<std::string>& extra_env = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = extra_env;
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

pid_t spawn_cli(std::vector<std::string> args, const std::string& err_file) {
    return spawn(VELMORA_CLI_PATH, std::move(args), err_file);
}

int exit_code(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program this test started: killed and reaped when the test ends before it did.
struct Running {
    pid_t pid = -1;
    ~Running() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // Its exit status once it ended within the time given; -2 when it still runs then.
    int end_within(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(50ms);
        }
        return -2;
    }
};

// Waits until the store answers the query with something other than "0"; false when the time ran out first.
bool wait_for_rows(const std::string& sql, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(store_path())) {
            const std::string count = query(sql);
            if (!count.empty() && count != "0\n") return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

class SharedHome : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(demo_media().picture.empty()) << "ffmpeg could not make the test media";
        ASSERT_TRUE(ensure_home_folders());
        point_settings_at_service(0);
    }
    // The settings file of the home points the program at the fake service, at the pace given (0: none).
    void point_settings_at_service(int pace) {
        IniFile ini;
        ini.load(settings_path());
        for (const char* key : {kMainSiteKey, kApiKey, kPassportKey, kCommentKey, kSpaceKey}) {
            ini.set_value(kServiceSection, key, service_.base_url());
        }
        ini.set_value(kServiceSection, kApiFormKey, kOriginalFormWord);
        ini.set_value(kServiceSection, kPaceKey, std::to_string(pace));
        ASSERT_TRUE(ini.save(settings_path()));
    }
    // Videos 视频0, 视频1 ... of one part 正片 each, their cids counting up from first_cid; their identifiers.
    std::vector<std::string> serve_numbered_videos(int count, int first_cid) {
        const std::vector<std::string> bvids = numbered_bvids(1, count);
        for (int i = 0; i < count; ++i) {
            serve_demo_video(fixture_, service_,
                             {.bvid = bvids[static_cast<std::size_t>(i)], .title = "视频" + std::to_string(i),
                              .parts = {"正片"}, .first_cid = first_cid + i},
                             demo_media());
        }
        return bvids;
    }
    std::string library_file(const std::string& title) const {
        return home_.path() + "/下载/" + title + "/正片S1E1.mp4";
    }

    TempHome home_;
    FakeService service_;
    VideoFixture fixture_{service_};
};

TEST_F(SharedHome, TwoGetsOfOneLinkFetchItOnce) {
    serve_demo_video(fixture_, service_, {.bvid = "BV1De411m7Ab", .parts = {"正片"}}, demo_media());
    // Slow enough that the second run starts while the first is fetching.
    const std::string stream = "/streams/5001-single.mp4";
    FakeService::Answer slow{.body = demo_media().single, .content_type = "video/mp4", .headers = {{"ETag", "\"one\""}}};
    slow.chunk_size = 4096;
    slow.pause = 20ms;
    service_.answer("GET", stream, slow);

    const pid_t first = spawn_cli({"get", "BV1De411m7Ab"}, home_.path() + "/first.txt");
    const pid_t second = spawn_cli({"get", "BV1De411m7Ab"}, home_.path() + "/second.txt");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(exit_code(first), 0) << read_bytes(home_.path() + "/first.txt");
    EXPECT_EQ(exit_code(second), 0) << read_bytes(home_.path() + "/second.txt");

    EXPECT_TRUE(read_bytes(library_file("教程 二")) == demo_media().single);
    int fetches = 0;
    for (const RecordedRequest& r : service_.requests()) fetches += r.method == "GET" && r.path() == stream ? 1 : 0;
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(query("pragma integrity_check"), "ok\n");
    EXPECT_EQ(query("select kind, state from tasks order by id"), "picture|done\nsound|in-picture-file\n");
}

TEST_F(SharedHome, AKillWhileASpaceIsQueuedLeavesEveryTaskOnceAfterTheNextRun) {
    constexpr int kVideos = 12;
    // Slow lookups (about four seconds for the space): the kill comes while it is still being read, even on a
    // machine loaded many times over.
    fixture_.pause_lookups(300ms);
    const std::vector<std::string> bvids = serve_numbered_videos(kVideos, 8001);
    ListingFixture listings(service_);
    listings.serve_space(321, {.bvids = bvids});
    point_settings_at_service(1);
    const std::string space = service_.base_url() + "/321";
    const pid_t run = spawn_cli({"get", space}, home_.path() + "/killed.txt");
    ASSERT_GT(run, 0);
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < limit) {
        if (stored_tasks() >= 6) break;
        std::this_thread::sleep_for(10ms);
    }
    ::kill(run, SIGKILL);
    exit_code(run);
    EXPECT_LT(stored_tasks(), 2 * kVideos) << "the kill came after the queueing";
    EXPECT_EQ(query("pragma integrity_check"), "ok\n");

    point_settings_at_service(0);
    HeadlessCore core;
    core.load_settings();
    std::FILE* quiet = std::tmpfile();
    EXPECT_EQ(run_get(core, {.threads = std::nullopt, .json = false, .links = {space}}, quiet, quiet), 0);
    std::fclose(quiet);
    core.session.flush_store();

    EXPECT_EQ(query("pragma integrity_check"), "ok\n");
    EXPECT_EQ(query("select count(*), count(distinct bvid || kind) from tasks"),
              std::to_string(2 * kVideos) + "|" + std::to_string(2 * kVideos) + "\n");
    EXPECT_EQ(query("select count(*) from tasks where state not in ('done', 'in-picture-file')"), "0\n");
    // Each video's file whole, in a folder of its own.
    const std::string paths = query("select path from tasks where kind = 'picture'");
    int files = 0;
    for (std::size_t from = 0, at = paths.find('\n'); at != std::string::npos; from = at + 1, at = paths.find('\n', from)) {
        const std::string path = paths.substr(from, at - from);
        EXPECT_TRUE(read_bytes(path) == demo_media().single) << path;
        ++files;
    }
    EXPECT_EQ(files, kVideos);
}

#ifdef VELMORA_PROGRAM
// The window and velmora-cli at work on one space in one home: a run killed while queueing it leaves videos half
// fetched; the window, started next, takes them over and finishes them, while velmora-cli, given the same space,
// queues the rest and waits for the window's. Every task once, every file whole, the store sound.
TEST_F(SharedHome, TheWindowAndACliFinishOneSpaceTogether) {
    constexpr int kVideos = 12;
    const std::vector<std::string> bvids = serve_numbered_videos(kVideos, 9001);
    for (int i = 0; i < kVideos; ++i) {
        // Each file over about two seconds, so that the killed run leaves transfers under way.
        const std::string cid = std::to_string(9001 + i);
        service_.answer("GET", "/streams/" + cid + "-single.mp4",
                        {.body = demo_media().single, .content_type = "video/mp4",
                         .headers = {{"ETag", "\"" + cid + "\""}}, .chunk_size = 1024, .pause = 150ms});
    }
    // The killed run sees the space's first half only, so the kill never comes after its whole queueing, however
    // fast the lookups go; the space holds every video when the window and the second run read it.
    ListingFixture listings(service_);
    listings.serve_space(321, {.bvids = std::vector<std::string>(bvids.begin(), bvids.begin() + kVideos / 2)});
    const std::string space = service_.base_url() + "/321";
    {
        Running killed{spawn_cli({"get", space}, home_.path() + "/killed.txt")};
        ASSERT_GT(killed.pid, 0);
        ASSERT_TRUE(wait_for_rows("select count(*) >= 6 from tasks", 60s));
    }
    listings.serve_space(321, {.bvids = bvids});
    ASSERT_NE(query("select count(*) from tasks where kind = 'picture' and state != 'done'"), "0\n")
        << "the killed run had fetched everything it queued";
    EXPECT_LT(stored_tasks(), 2 * kVideos) << "the kill came after the queueing";

    Running window{spawn(VELMORA_PROGRAM, {}, home_.path() + "/window.txt", {"QT_QPA_PLATFORM=offscreen"})};
    ASSERT_GT(window.pid, 0);
    const std::string by_window = "owner = " + std::to_string(window.pid);
    // The window takes the killed run's unfinished tasks over as it opens the store.
    ASSERT_TRUE(wait_for_rows("select count(*) from tasks where " + by_window, 60s)) << read_bytes(home_.path() + "/window.txt");
    Running cli{spawn_cli({"get", space}, home_.path() + "/cli.txt")};
    ASSERT_GT(cli.pid, 0);
    const std::string by_cli = "owner = " + std::to_string(cli.pid);
    EXPECT_EQ(cli.end_within(180s), 0) << read_bytes(home_.path() + "/cli.txt");

    EXPECT_EQ(query("pragma integrity_check"), "ok\n");
    EXPECT_EQ(query("select count(*), count(distinct bvid || kind), count(distinct id) from tasks"),
              std::to_string(2 * kVideos) + "|" + std::to_string(2 * kVideos) + "|" + std::to_string(2 * kVideos) +
                  "\n");
    EXPECT_EQ(query("select bvid, kind, state from tasks where state not in ('done', 'in-picture-file')"), "");
    // Both fetched part of the space.
    EXPECT_NE(query("select count(*) from tasks where kind = 'picture' and " + by_window), "0\n");
    EXPECT_NE(query("select count(*) from tasks where kind = 'picture' and " + by_cli), "0\n");
    const std::string paths = query("select path from tasks where kind = 'picture'");
    int files = 0;
    for (std::size_t from = 0, at = paths.find('\n'); at != std::string::npos; from = at + 1, at = paths.find('\n', from)) {
        const std::string path = paths.substr(from, at - from);
        EXPECT_TRUE(read_bytes(path) == demo_media().single) << path;
        ++files;
    }
    EXPECT_EQ(files, kVideos);

    // The window ends as a logout ends it; what it wrote stays sound.
    ::kill(window.pid, SIGTERM);
    EXPECT_NE(window.end_within(30s), -2);
    EXPECT_EQ(query("pragma integrity_check"), "ok\n");
    EXPECT_EQ(query("select count(*) from tasks where state not in ('done', 'in-picture-file')"), "0\n");
}

// An option the window does not know is a mistake said at once, not a silent start: usage, and status 2.
TEST_F(SharedHome, TheWindowsProgramAnswersAnUnknownOptionWithItsUsage) {
    const std::string err = home_.path() + "/bogus.txt";
    EXPECT_EQ(exit_code(spawn(VELMORA_PROGRAM, {"--bogus"}, err, {"QT_QPA_PLATFORM=offscreen"})), 2);
    const std::string said = read_bytes(err);
    EXPECT_NE(said.find("--bogus"), std::string::npos) << said;
    EXPECT_NE(said.find("--version"), std::string::npos) << said;
}
#endif

}  // namespace
}  // namespace velmora
