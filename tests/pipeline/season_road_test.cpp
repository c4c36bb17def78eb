// A bangumi season on the whole download road: its episodes are the parts of one show folder, numbered by
// their place in the season, described by the season's and each episode's NFO; a subscription that checks it
// again after a new episode came fetches only that one, into the same folder with the next number; a refused
// stream list ends the episode with the service's reason.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/home_folder.h"
#include "library/whole_file.h"
#include "pipeline/batch_queue.h"
#include "pipeline/store_file.h"
#include "pipeline/subscription_check.h"
#include "road_fixture.h"
#include "support/season_fixture.h"
#include "support/store_rows.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class SeasonRoad : public RoadTest {
  protected:
    void serve(const DemoSeason& season) {
        seasons_.serve_season(season);
        serve_season_files(service_, season, demo_media());
    }
    bool all_done() const {
        for (int row = 0; row < rows(); ++row) {
            if (!is_complete(task_in_row(row).state)) return false;
        }
        return rows() > 0;
    }
    std::string show_folder() const { return home_.path() + "/下载/番剧/演示番剧"; }
    std::string file_text(const std::string& path) const {
        std::string bytes;
        EXPECT_TRUE(read_whole_file(path, bytes)) << path;
        return bytes;
    }

    SeasonFixture seasons_{service_};
};

TEST_F(SeasonRoad, ASeasonsEpisodesAreNumberedPartsOfOneShowFolderWithItsNfo) {
    serve({.episodes = demo_episodes(1, 3)});
    const BatchOutcome outcome = queue_batch(
        core_, classify_batch_link(fixture_.hosts().main_site + "/bangumi/play/ss4501", fixture_.hosts()));
    EXPECT_EQ(outcome.queued, 3);
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(task_in_row(0).bvid, "ep330001");
    EXPECT_EQ(task_in_row(2).episode, 3);
    ASSERT_TRUE(tick_until([this] { return all_done(); })) << state(0) << " " << state(1) << " " << state(2);
    ASSERT_TRUE(wait_idle());

    for (const std::string stem : {"第1集的标题S1E1", "第2集的标题S1E2", "第3集的标题S1E3"}) {
        SCOPED_TRACE(stem);
        EXPECT_TRUE(fs::exists(show_folder() + "/" + stem + ".mp4"));
        EXPECT_TRUE(fs::exists(show_folder() + "/" + stem + ".ass"));
    }
    EXPECT_EQ(file_text(show_folder() + "/tvshow.nfo"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n<tvshow>\r\n"
              "  <title>演示番剧</title>\r\n  <plot>一部演示用的番剧</plot>\r\n  <year>2023</year>\r\n"
              "  <premiered>2023-11-15</premiered>\r\n  <id>ss4501</id>\r\n"
              "  <uniqueid type=\"bilibili\" default=\"true\">ss4501</uniqueid>\r\n  "
              "<genre>番剧</genre>\r\n</tvshow>");
    EXPECT_EQ(file_text(show_folder() + "/第2集的标题S1E2.nfo"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n<episodedetails>\r\n"
              "  <title>第2集的标题</title>\r\n  <showtitle>演示番剧</showtitle>\r\n  <season>1</season>\r\n"
              "  <episode>2</episode>\r\n  <aired>2023-11-22</aired>\r\n  <runtime>1</runtime>\r\n"
              "  <uniqueid type=\"bilibili\" default=\"true\">ep330002</uniqueid>\r\n"
              "  <thumb>第2集的标题S1E2-thumb.jpg</thumb>\r\n</episodedetails>");
    EXPECT_EQ(seasons_.asked_stream_episodes(), (std::vector<std::string>{"330001", "330002", "330003"}));
}

// A season's episodes share the one season read for them: it is read once for the batch's listing and once for
// its episodes, parsed once, and stored once; a start brings every episode back with that one record.
TEST_F(SeasonRoad, ASeasonIsReadOnceAndStoredOnceForAllItsEpisodes) {
    ensure_home_folders();
    seasons_.serve_season({.episodes = demo_episodes(1, 40)});
    ASSERT_EQ(core_.session.keep_store(store_path()), "");
    service_.clear_requests();
    const BatchOutcome outcome = queue_batch(
        core_, classify_batch_link(fixture_.hosts().main_site + "/bangumi/play/ss4501", fixture_.hosts()));
    EXPECT_EQ(outcome.queued, 40);
    std::size_t season_reads = 0;
    for (const RecordedRequest& r : service_.requests()) season_reads += r.path() == "/pgc/view/web/season";
    EXPECT_EQ(season_reads, 2u);
    const std::vector<DownloadTask> queued = core_.session.tasks();
    ASSERT_EQ(queued.size(), 40u);
    for (const DownloadTask& task : queued) EXPECT_EQ(task.video, queued.front().video);
    core_.session.flush_store();
    EXPECT_EQ(store_rows(store_path(), "SELECT bvid FROM videos"), "ss4501\n");
    EXPECT_EQ(store_rows(store_path(), "SELECT COUNT(*) FROM tasks WHERE video = 'ss4501'"), "40\n");

    const StoreOpening again = TaskStore::open(store_path());
    ASSERT_EQ(again.tasks.size(), 40u);
    for (const DownloadTask& task : again.tasks) {
        ASSERT_TRUE(task.video);
        EXPECT_EQ(task.video, again.tasks.front().video);
        EXPECT_EQ(task.video->parts.size(), 40u);
    }
}

// Each episode's stream list is asked once, whatever asks for it: its picture task, its sound task and the size
// probe share the answer.
TEST_F(SeasonRoad, TwelveEpisodesApartAskTheStreamListTwelveTimes) {
    serve({.episodes = demo_episodes(1, 12)});
    const BatchOutcome outcome = queue_batch(
        core_, classify_batch_link(fixture_.hosts().main_site + "/bangumi/play/ss4501", fixture_.hosts()), true);
    EXPECT_EQ(outcome.queued, 12);
    ASSERT_EQ(rows(), 24);
    ASSERT_TRUE(tick_until([this] { return all_done(); }));
    ASSERT_TRUE(wait_idle());
    std::vector<std::string> asked = seasons_.asked_stream_episodes();
    std::sort(asked.begin(), asked.end());
    std::vector<std::string> each;
    for (int n = 1; n <= 12; ++n) each.push_back(std::to_string(330000 + n));
    EXPECT_EQ(asked, each);
}

TEST_F(SeasonRoad, ASubscriptionCheckedAgainFetchesOnlyTheNewEpisodeIntoTheSameFolderNumberedNext) {
    ensure_home_folders();
    std::string problem;
    const std::unique_ptr<SubscriptionStore> store = SubscriptionStore::open(store_path(), problem);
    ASSERT_TRUE(store) << problem;
    const ServiceHosts hosts = fixture_.hosts();
    const std::string link = subscription_address(hosts.main_site + "/bangumi/play/ep330001", hosts);
    const std::optional<std::int64_t> id =
        store->add(link, subscription_kind(classify_batch_link(link, hosts).kind), {});
    ASSERT_TRUE(id);
    const auto check = [&] {
        return check_subscription(*store, *id, hosts, core_.service_gate, core_.settings.get().cookies,
                                  [this](const std::string& key) { return core_.session.queue_video(key); });
    };

    serve({.episodes = demo_episodes(1, 2)});
    const CheckOutcome first = check();
    EXPECT_EQ(first.new_count, 2);
    EXPECT_EQ(first.queued, (std::vector<std::string>{"ep330001", "ep330002"}));
    ASSERT_TRUE(tick_until([this] { return all_done(); }));
    ASSERT_TRUE(wait_idle());
    settle_subscription(*store, *id, core_.session.tasks());
    EXPECT_EQ(store->find(*id)->title, "演示番剧");

    serve({.episodes = demo_episodes(1, 3)});  // the third episode came out
    const std::size_t asked_before = seasons_.asked_stream_episodes().size();
    const CheckOutcome second = check();
    EXPECT_EQ(second.new_count, 1);
    EXPECT_EQ(second.queued, std::vector<std::string>{"ep330003"});
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(task_in_row(2).episode, 3);
    ASSERT_TRUE(tick_until([this] { return all_done(); }));
    ASSERT_TRUE(wait_idle());
    const std::vector<std::string> asked = seasons_.asked_stream_episodes();
    EXPECT_EQ(std::vector<std::string>(asked.begin() + static_cast<long>(asked_before), asked.end()),
              std::vector<std::string>{"330003"});
    EXPECT_TRUE(fs::exists(show_folder() + "/第3集的标题S1E3.mp4"));
    EXPECT_TRUE(fs::exists(show_folder() + "/第1集的标题S1E1.mp4"));
    EXPECT_FALSE(fs::exists(show_folder() + " [ss4501]"));  // no second folder for the same show
    EXPECT_TRUE(settle_subscription(*store, *id, core_.session.tasks()).empty());
    for (const auto& [key, item] : store->items(*id)) EXPECT_EQ(item.state, ItemState::Done) << key;

    // Nothing new: the one listing request, nothing queued.
    const CheckOutcome third = check();
    EXPECT_EQ(third.new_count, 0);
    EXPECT_TRUE(third.queued.empty());
}

TEST_F(SeasonRoad, ARefusedStreamListEndsTheEpisodeWithTheServicesReason) {
    serve({.episodes = demo_episodes(1, 1),
           .extras = {{.ep_id = 339999,
                       .cid = 9999,
                       .aid = 1,
                       .bvid = "BV1Pv0000001",
                       .title = "PV1",
                       .long_title = ""}}});
    seasons_.refuse_streams(4501, -10403, "大会员专享限制");
    for (const bool apart : {false, true}) {
        SCOPED_TRACE(apart);
        ASSERT_TRUE(core_.session.clear());
        ASSERT_TRUE(core_.session.queue_video("ep330001", apart));
        ASSERT_TRUE(tick_until([this] { return is_final(task_in_row(0).state); }));
        ASSERT_TRUE(wait_idle());
        EXPECT_EQ(task_in_row(0).state, TaskState::ServiceRefused);
        EXPECT_EQ(state(0), "下载:-10403 大会员专享限制");
    }
    // An episode the season does not list among its episodes is not queued as one.
    EXPECT_FALSE(core_.session.queue_video("ep339999"));
}

}  // namespace
}  // namespace velmora
