// Subscriptions from the command line end to end: subscribe, list, sync into the library against the fake
// service with real media, a video published between two syncs, one that vanishes, one that keeps failing, and
// `sync --every` paced by an injected pause.
#include "cli/subscription_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "foundation/json.h"
#include "pipeline/task_store.h"
#include "pipeline/test_media.h"
#include "support/captured_file.h"
#include "support/demo_catalogue.h"
#include "support/listing_fixture.h"
#include "support/login_fixture.h"
#include "support/season_fixture.h"
#include "support/small_disk.h"
#include "support/store_rows.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Index i pairs kBvids[i] with kTitles[i]; file_of(i) builds the library path from the title.
const char* const kBvids[] = {"BV1Su411c7A1", "BV1Su411c7A2", "BV1Su411c7A3"};
const char* const kTitles[] = {"订阅甲", "订阅乙", "订阅丙"};

// Each test gets a fresh home, fake service and core. SetUp points the settings at the fake's
// hosts and serves the three videos with first cids 6001, 6101 and 6201 (6001 + 100 * i).
class SubscriptionCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(demo_media().picture.empty()) << "ffmpeg could not make the test media";
        core_.load_settings();
        core_.settings.update([this](Settings& s) {
            s.hosts = fixture_.hosts();
            // A cookie is stored so the commands run as if logged in; whether the service accepts
            // it depends on the fixtures, and LoginFixture later makes it refuse this one.
            s.cookies = "SESSDATA=cli-test";
        });
        for (int i = 0; i < 3; ++i) {
            serve_demo_video(fixture_, service_,
                             {.bvid = kBvids[i], .title = kTitles[i],
                              .parts = {"一"}, .first_cid = 6001 + 100 * i},
                             demo_media());
        }
    }

    std::string space() const { return fixture_.hosts().space + "/321"; }
    // Each video has the single part 一, so its file is 一S1E1.mp4 in a folder named after the
    // title.
    std::string file_of(int i) const { return home_.path() + "/下载/" + kTitles[i] + "/一S1E1.mp4"; }
    // The bvids of the JSON lines of a sync's standard output.
    static std::vector<std::string> synced(const CapturedFile& out) {
        std::vector<std::string> bvids;
        for (const std::string& line : out.lines()) {
            Json task;
            EXPECT_TRUE(task.parse(line)) << line;
            // Lines of kind 音频 are left out, so the list holds each video's bvid from its other
            // lines only.
            if (task.get_text("kind") != "音频") bvids.push_back(task.get_text("bvid"));
        }
        return bvids;
    }
    // The pause callback returns false, so a sync checks once and never waits, even with every
    // set.
    int sync(CapturedFile& out, CapturedFile& err, SyncOptions options = {.json = true}) {
        return run_sync(core_, options, [](std::chrono::milliseconds) { return false; }, out.get(), err.get());
    }

    TempHome home_;
    FakeService service_;
    VideoFixture fixture_{service_};
    ListingFixture listings_{service_};
    HeadlessCore core_;
};

TEST_F(SubscriptionCommands, SubscribeListAndUnsubscribeWithTheirExitStatus) {
    CapturedFile out;
    CapturedFile err;
    // These options come back in the JSON listing below: group uploader sets group_by_uploader but
    // not group_by_category, and quality and only_new stay as given.
    EXPECT_EQ(run_subscribe(core_, {.link = space(), .group = "uploader", .quality = 80, .only_new = true}, out.get(),
                            err.get()),
              0)
        << err.text();
    EXPECT_EQ(run_subscribe(core_, {.link = fixture_.hosts().space + "/1/favlist?fid=77"}, out.get(), err.get()), 0);
    // A single video is no listing to follow.
    EXPECT_EQ(run_subscribe(core_, {.link = kBvids[0]}, out.get(), err.get()), 1);
    EXPECT_NE(err.text().find("无法订阅此链接"), std::string::npos);
    // Ids count up from 1 in the order of subscribing; the refused link takes no id and writes
    // nothing to standard output.
    EXPECT_EQ(out.text(), "已订阅 #1: " + space() + "\n已订阅 #2: " + fixture_.hosts().space + "/1/favlist?fid=77\n");

    CapturedFile table;
    EXPECT_EQ(run_subscriptions(false, table.get(), err.get()), 0);
    const std::vector<std::string> rows = table.lines();
    // A header row plus one row per subscription, two here.
    ASSERT_EQ(rows.size(), 3u) << table.text();
    EXPECT_EQ(rows[0], "ID\t类型\t标题\t上次检查\t上次新增\t失败");
    // Before any sync the title column holds the link, the last check reads 从未 and both counts are
    // 0; the sync test below shows the title becoming the listing's author.
    EXPECT_EQ(rows[1], "1\tspace\t" + space() + "\t从未\t0\t0");

    CapturedFile json;
    EXPECT_EQ(run_subscriptions(true, json.get(), err.get()), 0);
    const std::vector<std::string> objects = json.lines();
    ASSERT_EQ(objects.size(), 2u);
    Json first;
    ASSERT_TRUE(first.parse(objects[0]));
    EXPECT_EQ(first.serialize_at("id"), "1");
    EXPECT_EQ(first.get_text("kind"), "space");
    EXPECT_EQ(first.serialize_at("last_check"), "null");
    EXPECT_EQ(first.serialize_at("options.group_by_uploader"), "true");
    EXPECT_EQ(first.serialize_at("options.group_by_category"), "false");
    EXPECT_EQ(first.serialize_at("options.quality"), "80");
    EXPECT_EQ(first.serialize_at("options.only_new"), "true");

    CapturedFile gone;
    EXPECT_EQ(run_unsubscribe(1, gone.get(), err.get()), 0);
    // The same id unsubscribed a second time is no longer there: status 1.
    EXPECT_EQ(run_unsubscribe(1, gone.get(), err.get()), 1);
    EXPECT_NE(err.text().find("没有订阅 #1"), std::string::npos);
    CapturedFile after;
    run_subscriptions(true, after.get(), err.get());
    // Only subscription #2 is left.
    EXPECT_EQ(after.lines().size(), 1u);
}

TEST_F(SubscriptionCommands, EachSyncDownloadsOnlyWhatIsNewAndKeepsWhatVanished) {
    // The listing puts the newest video first, as the next serving adds kBvids[2] at the front.
    listings_.serve_space(321, {.bvids = {kBvids[1], kBvids[0]}, .author = "订阅者"});
    CapturedFile quiet;
    ASSERT_EQ(run_subscribe(core_, {.link = space()}, quiet.get(), quiet.get()), 0);

    CapturedFile out1;
    CapturedFile err1;
    EXPECT_EQ(sync(out1, err1), 0) << err1.text();
    std::vector<std::string> first = synced(out1);
    // Sorted because the videos finish in no fixed order.
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string>{kBvids[0], kBvids[1]}));
    EXPECT_TRUE(fs::exists(file_of(0)));
    EXPECT_TRUE(fs::exists(file_of(1)));
    // The author given by the listing names the subscription in the report.
    EXPECT_NE(err1.text().find("订阅 #1 订阅者: 新增2个视频"), std::string::npos) << err1.text();

    // A video published between the two syncs: only it is fetched.
    listings_.serve_space(321, {.bvids = {kBvids[2], kBvids[1], kBvids[0]}, .author = "订阅者"});
    // Cleared so that the loop below sees the second sync's requests only.
    service_.clear_requests();
    CapturedFile out2;
    CapturedFile err2;
    EXPECT_EQ(sync(out2, err2), 0) << err2.text();
    EXPECT_EQ(synced(out2), std::vector<std::string>{kBvids[2]});
    EXPECT_TRUE(fs::exists(file_of(2)));
    for (const auto& request : service_.requests()) {
        // 6001 and 6101 are the cids of the two videos the first sync fetched; neither stream is
        // asked for again.
        EXPECT_EQ(request.path().find("/streams/6001"), std::string::npos) << request.path();
        EXPECT_EQ(request.path().find("/streams/6101"), std::string::npos) << request.path();
    }

    // One vanishes upstream: its file stays, the store marks it.
    listings_.serve_space(321, {.bvids = {kBvids[2], kBvids[0]}, .author = "订阅者"});
    CapturedFile out3;
    CapturedFile err3;
    EXPECT_EQ(sync(out3, err3), 0) << err3.text();
    EXPECT_TRUE(synced(out3).empty());
    EXPECT_NE(err3.text().find("1个已失效(文件保留)"), std::string::npos) << err3.text();
    EXPECT_TRUE(fs::exists(file_of(1)));
    // Every item keeps its row and its state done; only the vanished kBvids[1] has gone set to 1.
    EXPECT_EQ(store_rows(store_path(), "SELECT bvid, state, gone FROM subscription_items ORDER BY bvid"),
              std::string(kBvids[0]) + "|done|0\n" + kBvids[1] + "|done|1\n" + kBvids[2] + "|done|0\n");

    CapturedFile json;
    CapturedFile err;
    run_subscriptions(true, json.get(), err.get());
    Json listed;
    ASSERT_TRUE(listed.parse(json.lines().at(0)));
    EXPECT_EQ(listed.get_text("title"), "订阅者");
    // The count is the third sync's, which added nothing; last_check is now set.
    EXPECT_EQ(listed.serialize_at("new_at_last_check"), "0");
    EXPECT_NE(listed.serialize_at("last_check"), "null");
}

// A bangumi season synced twice with an episode out between: the second sync fetches that one alone, into the
// season's folder with the next number. A season closed to the region fails the sync with the service's reason.
TEST_F(SubscriptionCommands, ABangumiSeasonSyncedAgainFetchesOnlyItsNewEpisodeNumberedNext) {
    SeasonFixture seasons(service_);
    // Episodes 1 and 2 now; the second sync serves episodes 1 to 3.
    DemoSeason season{.episodes = demo_episodes(1, 2)};
    seasons.serve_season(season);
    serve_season_files(service_, season, demo_media());
    CapturedFile out;
    CapturedFile err;
    // ss4501 is the same season that refuse_season(4501, ...) later closes.
    ASSERT_EQ(run_subscribe(core_, {.link = fixture_.hosts().main_site + "/bangumi/play/ss4501"}, out.get(), err.get()), 0)
        << err.text();
    CapturedFile out1;
    CapturedFile err1;
    EXPECT_EQ(sync(out1, err1), 0) << err1.text();
    // Both episodes are fetched at once: their lines come in the order they happen to finish.
    std::vector<std::string> first = synced(out1);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string>{"ep330001", "ep330002"}));
    EXPECT_NE(err1.text().find("演示番剧: 新增2个视频"), std::string::npos) << err1.text();

    season.episodes = demo_episodes(1, 3);
    seasons.serve_season(season);
    serve_season_files(service_, season, demo_media());
    CapturedFile out2;
    CapturedFile err2;
    EXPECT_EQ(sync(out2, err2), 0) << err2.text();
    EXPECT_EQ(synced(out2), std::vector<std::string>{"ep330003"});
    const std::string folder = home_.path() + "/下载/演示番剧";
    // The new episode takes number 3 after the two already in the folder and gets its own .nfo
    // beside the season's tvshow.nfo.
    for (const char* name : {"第1集的标题S1E1.mp4", "第2集的标题S1E2.mp4", "第3集的标题S1E3.mp4", "第3集的标题S1E3.nfo",
                             "tvshow.nfo"}) {
        EXPECT_TRUE(fs::exists(folder + "/" + name)) << name;
    }
    // One stream list per episode, shared by its picture and sound, in whatever order the parallel workers got there.
    std::vector<std::string> asked = seasons.asked_stream_episodes();
    std::sort(asked.begin(), asked.end());
    // Three entries in all: episodes 1 and 2 are not asked for again in the second sync.
    EXPECT_EQ(asked, (std::vector<std::string>{"330001", "330002", "330003"}));

    seasons.refuse_season(4501, -10403, "抱歉您所在地区不可观看！");
    CapturedFile out3;
    CapturedFile err3;
    // Both the service's code and its message must appear in the report.
    EXPECT_EQ(sync(out3, err3), 1);
    EXPECT_NE(err3.text().find("列表读取失败(-10403 抱歉您所在地区不可观看！)"), std::string::npos) << err3.text();
}

// A timer's sync whose stored session the service refuses: it says so on standard error and ends with a status
// of its own, so that the failure shows; the session is kept as it was (only the window's check empties it).
TEST_F(SubscriptionCommands, ASyncWithARefusedSessionSaysSoAndExitsThree) {
    // One video in the space; the first sync runs before LoginFixture exists.
    listings_.serve_space(321, {.bvids = {kBvids[0]}});
    CapturedFile quiet;
    ASSERT_EQ(run_subscribe(core_, {.link = space()}, quiet.get(), quiet.get()), 0);
    const std::string stored = core_.settings.get().cookies;
    {
        CapturedFile out;
        CapturedFile err;
        EXPECT_EQ(sync(out, err), 0) << err.text();  // the account cannot be asked: no verdict, nothing said
        EXPECT_EQ(err.text().find("登录已失效"), std::string::npos) << err.text();
    }
    LoginFixture login(service_);  // from now on the service refuses the stored session
    CapturedFile out;
    CapturedFile err;
    // Status 3 sets a refused session apart from the status 1 of the other failures in these
    // tests.
    EXPECT_EQ(sync(out, err), 3);
    EXPECT_NE(err.text().find("登录已失效,请重新登录\n"), std::string::npos) << err.text();
    // The cookie held in memory stays as it was before the refusal.
    EXPECT_EQ(core_.settings.get().cookies, stored);
}

TEST_F(SubscriptionCommands, AFailingVideoFailsTheSyncIsTriedAgainAndIsReportedAtTheLimit) {
    const std::string unreadable = "BV1Su411c7ZZ";  // listed, but its details never come
    listings_.serve_space(321, {.bvids = {unreadable, kBvids[0]}});
    CapturedFile quiet;
    ASSERT_EQ(run_subscribe(core_, {.link = space()}, quiet.get(), quiet.get()), 0);
    // Each of the kSubscriptionTries rounds fails with status 1, and only the last one names the
    // video as given up.
    for (int round = 1; round <= kSubscriptionTries; ++round) {
        SCOPED_TRACE(round);
        CapturedFile out;
        CapturedFile err;
        EXPECT_EQ(sync(out, err), 1) << err.text();
        const bool last = round == kSubscriptionTries;
        EXPECT_EQ(err.text().find("放弃: " + unreadable) != std::string::npos, last) << err.text();
    }
    CapturedFile out;
    CapturedFile err;
    EXPECT_EQ(sync(out, err), 0) << err.text();  // given up: no longer tried
    // The readable video was fetched despite its neighbour's failures.
    EXPECT_TRUE(fs::exists(file_of(0)));
    CapturedFile table;
    run_subscriptions(false, table.get(), err.get());
    // The row ends with new count 0 for the last sync and one failure, the video given up.
    EXPECT_TRUE(table.lines().at(1).ends_with("\t0\t1")) << table.text();
}

TEST_F(SubscriptionCommands, SyncEveryChecksAgainAfterEachPauseUntilStopped) {
    listings_.serve_space(321, {.bvids = {kBvids[0]}});
    CapturedFile quiet;
    ASSERT_EQ(run_subscribe(core_, {.link = space()}, quiet.get(), quiet.get()), 0);
    std::vector<std::chrono::milliseconds> pauses;
    // Called between checks with the wait chosen; true lets the command check again. It returns
    // true twice and false on the third call, so the command makes three checks and three pauses:
    // the first check fetches kBvids[0], the second the video published during the first pause,
    // the third nothing.
    const SyncPause pause = [&](std::chrono::milliseconds wait) {
        pauses.push_back(wait);
        // Published while the command waits.
        if (pauses.size() == 1) listings_.serve_space(321, {.bvids = {kBvids[1], kBvids[0]}});
        return pauses.size() < 3;
    };
    CapturedFile out;
    CapturedFile err;
    EXPECT_EQ(run_sync(core_, {.json = true, .every = std::chrono::minutes(30)}, pause, out.get(), err.get()), 0)
        << err.text();
    ASSERT_EQ(pauses.size(), 3u);
    for (const auto wait : pauses) {
        // Each wait is the 30 minutes plus a spread below a tenth of them, so under 33 minutes.
        EXPECT_GE(wait, 30min);
        EXPECT_LT(wait, 33min);
    }
    // In check order: kBvids[0] from the first, kBvids[1] from the second.
    EXPECT_EQ(synced(out), (std::vector<std::string>{kBvids[0], kBvids[1]}));
    EXPECT_TRUE(fs::exists(file_of(1)));
}

TEST_F(SubscriptionCommands, SyncOfAnUnknownIdFails) {
    CapturedFile out;
    CapturedFile err;
    // No subscription exists at all, so id 42 is unknown.
    EXPECT_EQ(sync(out, err, {.ids = {42}}), 1);
    EXPECT_NE(err.text().find("没有订阅 #42"), std::string::npos);
}

TEST(SyncInterval, TextsToIntervals) {
    // A bare number counts minutes and d means 24 hours. Rejected: under a minute (59s), zero, a
    // unit without a number, an unknown unit, empty text, a sign, and a count too large
    // (99999999999m).
    const std::pair<const char*, std::optional<std::chrono::seconds>> cases[] = {
        {"30m", 30min}, {"30", 30min}, {"2h", 2h}, {"90s", 90s}, {"1d", 24h},
        {"59s", std::nullopt}, {"0m", std::nullopt}, {"m", std::nullopt}, {"5x", std::nullopt}, {"", std::nullopt},
        {"-5m", std::nullopt}, {"99999999999m", std::nullopt},
    };
    for (const auto& [text, interval] : cases) EXPECT_EQ(parse_interval(text), interval) << text;
}

// For 30 minutes the spread lies in [0, 3min); 50 draws must give at least two different values,
// so it is not one fixed offset.
TEST(SyncInterval, TheSpreadStaysBelowATenthAndVaries) {
    std::set<std::int64_t> seen;
    for (int i = 0; i < 50; ++i) {
        const auto spread = sync_spread(std::chrono::minutes(30));
        EXPECT_GE(spread.count(), 0);
        EXPECT_LT(spread, 3min);
        seen.insert(spread.count());
    }
    EXPECT_GT(seen.size(), 1u);
}

TEST(SubscriptionCommandLine, ArgumentsToCommandsAndOptions) {
    const ParsedCommandLine subscribe = parse_command_line(
        {"subscribe", "https://space.bilibili.com/5", "--only-new", "--group", "both", "--quality", "1080P", "--codec", "hevc"});
    ASSERT_TRUE(subscribe.line) << subscribe.error;
    EXPECT_EQ(subscribe.line->command, CliCommand::Subscribe);
    EXPECT_EQ(subscribe.line->subscribe.link, "https://space.bilibili.com/5");
    EXPECT_TRUE(subscribe.line->subscribe.only_new);
    EXPECT_EQ(subscribe.line->subscribe.group, "both");
    EXPECT_EQ(subscribe.line->subscribe.quality, 80);
    EXPECT_EQ(subscribe.line->subscribe.codec, 1);

    const ParsedCommandLine sync = parse_command_line({"sync", "3", "4", "--every", "2h", "--json"});
    ASSERT_TRUE(sync.line) << sync.error;
    EXPECT_EQ(sync.line->command, CliCommand::Sync);
    EXPECT_EQ(sync.line->sync.ids, (std::vector<std::int64_t>{3, 4}));
    // 2h parses to 7200 seconds.
    EXPECT_EQ(sync.line->sync.every, std::chrono::seconds(7200));
    EXPECT_TRUE(sync.line->sync.json);

    const ParsedCommandLine once = parse_command_line({"sync"});
    ASSERT_TRUE(once.line);
    // Without --every, every is empty, and the sync runs once.
    EXPECT_FALSE(once.line->sync.every);
    EXPECT_TRUE(once.line->sync.ids.empty());

    const ParsedCommandLine unsubscribe = parse_command_line({"unsubscribe", "7"});
    ASSERT_TRUE(unsubscribe.line);
    EXPECT_EQ(unsubscribe.line->command, CliCommand::Unsubscribe);
    EXPECT_EQ(unsubscribe.line->subscription, 7);

    const ParsedCommandLine listing = parse_command_line({"subscriptions", "--json"});
    ASSERT_TRUE(listing.line);
    EXPECT_EQ(listing.line->command, CliCommand::Subscriptions);
    EXPECT_TRUE(listing.line->json);

    // Rejected with status 2: an interval under a minute, a missing or non-numeric id, a subscribe
    // without a link, and an unknown group.
    const std::vector<std::vector<std::string>> wrongs = {
        {"sync", "--every", "10s"}, {"unsubscribe"}, {"unsubscribe", "x"}, {"subscribe"},
        {"subscribe", "L", "--group", "sideways"}};
    for (const std::vector<std::string>& wrong : wrongs) {
        const ParsedCommandLine parsed = parse_command_line(wrong);
        EXPECT_FALSE(parsed.line) << wrong.front();
        EXPECT_EQ(parsed.exit_code, 2);
    }
}

// The store on a disk that is full: a sync says so and fails, and never reports videos as added that the store
// did not record.
TEST_F(SubscriptionCommands, SyncOnAFullStoreDiskAddsNothingItCannotRecord) {
    // A 256 KiB disk mounted over the home's 配置 folder, whose store the sync writes; the test is
    // skipped where it cannot be mounted.
    SmallDisk disk(home_.path() + "/配置", 256 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.problem();
    listings_.serve_space(321, {.bvids = {kBvids[1], kBvids[0]}, .author = "订阅者"});
    CapturedFile quiet;
    ASSERT_EQ(run_subscribe(core_, {.link = space()}, quiet.get(), quiet.get()), 0);
    // Filled only after subscribing, so the subscription exists but the sync cannot record
    // anything.
    ASSERT_TRUE(disk.fill());
    CapturedFile out;
    CapturedFile err;
    EXPECT_EQ(sync(out, err), 1) << err.text();
    // Whichever write comes first is refused (the store's opening, the claim, a queued video): it is named.
    EXPECT_NE(err.text().find("库无法"), std::string::npos) << err.text();
    // No video is reported as added when the store could not record it.
    EXPECT_EQ(err.text().find("已添加"), std::string::npos) << err.text();
}

}  // namespace
}  // namespace velmora
