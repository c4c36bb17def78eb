// Subscriptions against a listing that changes between checks: only what is new is queued, the walk stops at a
// page seen before, a video that leaves the listing is kept and marked, a failing one is tried up to the limit,
// and one subscription is never checked by two handles or processes at once.
#include "pipeline/subscription_check.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "foundation/home_folder.h"
#include "pipeline/store_file.h"
#include "pipeline/task_store.h"
#include "support/fake_service.h"
#include "support/listing_fixture.h"
#include "support/store_rows.h"
#include "support/temp_home.h"
#include "support/video_fixture.h"

namespace velmora {
namespace {

// The listing path of a space; listing_requests measures how many of its pages were read by what
// listings_.asked returns for this path and its "pn" query key.
constexpr const char* kSpacePath = "/x/space/arc/search";

// Newest first, as the listing shows them: number `newest` down to `oldest`.
std::vector<std::string> newest_first(int newest, int oldest) {
    // Example: newest_first(3, 1) gives numbered_bvid(3), (2), (1); an oldest above newest gives
    // an empty list.
    std::vector<std::string> bvids;
    for (int n = newest; n >= oldest; --n) bvids.push_back(numbered_bvid(n));
    return bvids;
}

// Each test gets its own TempHome, one FakeService carrying the video and listing fixtures, the
// hosts the video fixture answers on, and a subscription store opened at the home's store path.
class SubscriptionCheck : public ::testing::Test {
  protected:
    SubscriptionCheck() {
        // The TempHome member is built before this body runs, so the folders are made under it
        // before the store is opened there.
        ensure_home_folders();
        std::string problem;
        store_ = SubscriptionStore::open(store_path(), problem);
        EXPECT_TRUE(store_) << problem;
    }

    // The kind stored comes from classifying the link itself; on a failed add the expectation
    // fails and 0 stands as the id.
    std::int64_t subscribe(const std::string& link, SubscriptionOptions options = {}) {
        const BatchLink batch = classify_batch_link(link, hosts_);
        const std::optional<std::int64_t> id = store_->add(link, subscription_kind(batch.kind), options);
        EXPECT_TRUE(id);
        return id.value_or(0);
    }

    // A check that queues every video but the refused ones, in a list the test reads.
    CheckOutcome check(std::int64_t id, SubscriptionStore* store = nullptr) {
        // Cleared first so queued_ and pages_read_ describe this one check alone, which the tests
        // compare whole.
        queued_.clear();
        pages_read_.clear();
        // The store defaults to the fixture's own handle; a second handle is passed to check from
        // another connection. The callback's false answer for a refused bvid is what the check
        // counts as a failed video.
        return check_subscription(store != nullptr ? *store : *store_, id, hosts_, gate_, "",
                                  [this](const std::string& bvid) {
                                      queued_.push_back(bvid);
                                      // Records how many listing pages had been read when this
                                      // video was queued, e.g. 1 for the first 30 videos and 2 for
                                      // the 31st.
                                      pages_read_.push_back(listing_requests());
                                      return !refused_.contains(bvid);
                                  });
    }

    std::size_t listing_requests() const { return listings_.asked(kSpacePath, "pn").size(); }

    TempHome home_;
    FakeService service_;
    VideoFixture videos_{service_};
    ListingFixture listings_{service_};
    ServiceHosts hosts_ = videos_.hosts();
    ServiceGate gate_;
    std::unique_ptr<SubscriptionStore> store_;
    std::vector<std::string> queued_;
    // Parallel to queued_: entry i belongs to queued_[i].
    std::vector<std::size_t> pages_read_;  // of the listing, when each video was queued
    // Bvids the queue callback refuses; empty unless a test fills it.
    std::set<std::string> refused_;
};

// 65 videos at 30 a page make three pages: 30, 30 and 5.
TEST_F(SubscriptionCheck, FirstCheckTakesEveryPageThenEachCheckOnlyTheNewOnesAndStopsAtASeenPage) {
    listings_.serve_space(123, {.bvids = newest_first(65, 1), .author = "某UP主"});
    const std::int64_t id = subscribe(hosts_.space + "/123");

    CheckOutcome first = check(id);
    EXPECT_TRUE(first.checked);
    EXPECT_FALSE(first.listing_failed);
    EXPECT_EQ(first.new_count, 65);
    EXPECT_EQ(first.pages, 3);
    // As a batch queues them: each page's videos once the page is read, the rest still to be read.
    EXPECT_EQ(queued_, newest_first(65, 1));
    // One snapshot per queued video; index 30 is the first video of page 2, so videos are queued
    // page by page as each is read, not after the whole walk.
    ASSERT_EQ(pages_read_.size(), 65u);
    EXPECT_EQ(pages_read_.front(), 1u);
    EXPECT_EQ(pages_read_[30], 2u);
    EXPECT_EQ(pages_read_.back(), 3u);
    std::optional<Subscription> stored = store_->find(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, "某UP主");
    EXPECT_EQ(stored->new_count, 65);
    EXPECT_TRUE(stored->checked_ms);

    // Two videos published since: page 1 holds them and 28 seen ones, page 2 only seen ones, and there it stops.
    listings_.serve_space(123, {.bvids = newest_first(67, 1), .author = "某UP主"});
    const std::size_t before = listing_requests();
    const CheckOutcome second = check(id);
    EXPECT_EQ(second.new_count, 2);
    EXPECT_EQ(second.pages, 2);
    // Two requests: pages 1 and 2 only.
    EXPECT_EQ(listing_requests() - before, 2u);
    EXPECT_EQ(queued_, (std::vector<std::string>{numbered_bvid(67), numbered_bvid(66)}));
    EXPECT_EQ(store_->find(id)->new_count, 2);

    // Nothing new: one request.
    const std::size_t again = listing_requests();
    const CheckOutcome third = check(id);
    EXPECT_EQ(third.new_count, 0);
    EXPECT_TRUE(queued_.empty());
    EXPECT_EQ(listing_requests() - again, 1u);
    EXPECT_EQ(store_->find(id)->new_count, 0);
}

// Twenty subscriptions with nothing new: one listing request each.
TEST_F(SubscriptionCheck, ACheckWithNothingNewAsksOnePagePerSubscription) {
    // Ten spaces (65 to 74 videos) and ten favourite lists (25 each), twenty subscriptions in all.
    std::vector<std::int64_t> ids;
    for (int n = 0; n < 10; ++n) {
        listings_.serve_space(100 + n, {.bvids = newest_first(65 + n, 1)});
        ids.push_back(subscribe(hosts_.space + "/" + std::to_string(100 + n)));
        listings_.serve_favourites(9100 + n, {.bvids = newest_first(25, 1)});
        ids.push_back(subscribe(hosts_.space + "/1/favlist?fid=" + std::to_string(9100 + n)));
    }
    // This first round walks every page and queues everything; only the second round is measured.
    for (const std::int64_t id : ids) check(id);
    const auto requests = [this] {
        return service_.requests().size();
    };
    const std::size_t before = requests();
    for (const std::int64_t id : ids) {
        const CheckOutcome outcome = check(id);
        EXPECT_EQ(outcome.pages, 1);
        EXPECT_TRUE(queued_.empty());
    }
    // requests() counts every request on the service, so a difference of exactly one per
    // subscription also shows no other request was made.
    EXPECT_EQ(requests() - before, ids.size());
}

TEST_F(SubscriptionCheck, OnlyNewNotesWhatIsListedAtTheFirstCheckAndQueuesWhatComesAfter) {
    listings_.serve_favourites(9001, {.bvids = newest_first(5, 1)});
    // only_new notes the current listing without queueing it.
    const std::int64_t id = subscribe(hosts_.space + "/1/favlist?fid=9001", {.only_new = true});
    const CheckOutcome first = check(id);
    EXPECT_EQ(first.new_count, 5);
    EXPECT_TRUE(queued_.empty());
    // Listed at the first check, so marked Skipped rather than queued.
    EXPECT_EQ(store_->items(id).at(numbered_bvid(3)).state, ItemState::Skipped);
    // The stored title for a favourites list comes from the listing fixture's answer.
    EXPECT_EQ(store_->find(id)->title, "收藏");

    // One newer video appears; it alone is queued and stays Pending until its downloads settle.
    listings_.serve_favourites(9001, {.bvids = newest_first(6, 1)});
    check(id);
    EXPECT_EQ(queued_, std::vector<std::string>{numbered_bvid(6)});
    EXPECT_EQ(store_->items(id).at(numbered_bvid(6)).state, ItemState::Pending);
}

TEST_F(SubscriptionCheck, AVideoThatLeavesTheListingIsMarkedGoneAndBackWhenListedAgain) {
    listings_.serve_favourites(9001, {.bvids = newest_first(4, 1)});
    const std::int64_t id = subscribe(hosts_.space + "/1/favlist?fid=9001");
    check(id);
    ASSERT_EQ(queued_.size(), 4u);

    // Number 2 is left out of the listing.
    listings_.serve_favourites(9001, {.bvids = {numbered_bvid(4), numbered_bvid(3), numbered_bvid(1)}});
    const CheckOutcome without = check(id);
    EXPECT_EQ(without.gone, 1);
    EXPECT_TRUE(queued_.empty());
    std::map<std::string, SubscriptionItem> items = store_->items(id);
    // The item that left stays in the store, flagged gone.
    ASSERT_EQ(items.size(), 4u);  // kept in the store, not forgotten
    EXPECT_TRUE(items.at(numbered_bvid(2)).gone);
    EXPECT_FALSE(items.at(numbered_bvid(1)).gone);

    listings_.serve_favourites(9001, {.bvids = newest_first(4, 1)});
    const CheckOutcome back = check(id);
    EXPECT_EQ(back.gone, 0);
    EXPECT_EQ(back.new_count, 0);
    // Nothing is queued when it returns, as the item already went through the first check.
    EXPECT_TRUE(queued_.empty());  // its files are there from the first time
    EXPECT_FALSE(store_->items(id).at(numbered_bvid(2)).gone);
}

// A first walk that broke off goes on at the next check, past a first page of videos seen before.
TEST_F(SubscriptionCheck, AFirstWalkThatBrokeOffGoesOnAtTheNextCheck) {
    // Page 2 answers 502, so the first walk gets only page 1's 30 videos.
    listings_.serve_space(123, {.bvids = newest_first(65, 1),
                                .page_answers = {{2, FakeService::Answer{.status = 502, .body = "bad gateway"}}}});
    const std::int64_t id = subscribe(hosts_.space + "/123");
    const CheckOutcome broken = check(id);
    EXPECT_TRUE(broken.listing_failed);
    EXPECT_EQ(broken.new_count, 30);
    EXPECT_EQ(queued_.size(), 30u);

    listings_.serve_space(123, {.bvids = newest_first(65, 1)});
    // Page 1 is all seen now, yet the walk continues because the first walk never finished: pages
    // 2 and 3 give the 35 videos numbered 35 down to 1.
    const CheckOutcome rest = check(id);
    EXPECT_FALSE(rest.listing_failed);
    EXPECT_EQ(rest.pages, 3);
    EXPECT_EQ(rest.new_count, 35);
    EXPECT_EQ(queued_, newest_first(35, 1));

    // Once a walk has finished, an all-seen first page stops the next one.
    EXPECT_EQ(check(id).pages, 1);
}

// A walk stopped at a seen page does not know what lies beyond it: nothing there is taken for gone.
TEST_F(SubscriptionCheck, AWalkStoppedEarlyMarksNothingGone) {
    listings_.serve_space(123, {.bvids = newest_first(65, 1)});
    const std::int64_t id = subscribe(hosts_.space + "/123");
    check(id);
    std::vector<std::string> fewer = newest_first(65, 1);
    // Dropping number 1 changes only page 3, which an early stop never reads.
    fewer.pop_back();  // the oldest, on the last page
    listings_.serve_space(123, {.bvids = fewer});
    const CheckOutcome checked = check(id);
    EXPECT_EQ(checked.pages, 1);
    EXPECT_EQ(checked.gone, 0);
    EXPECT_FALSE(store_->items(id).at(numbered_bvid(1)).gone);
}

TEST_F(SubscriptionCheck, AFailingVideoIsTriedAtEachCheckUpToTheLimitThenReported) {
    listings_.serve_favourites(9001, {.bvids = newest_first(3, 1)});
    const std::int64_t id = subscribe(hosts_.space + "/1/favlist?fid=9001");
    // Number 2 is refused at every check, so its failure count rises by one each time.
    refused_ = {numbered_bvid(2)};
    for (int attempt = 1; attempt <= kSubscriptionTries; ++attempt) {
        SCOPED_TRACE(attempt);
        const CheckOutcome outcome = check(id);
        EXPECT_EQ(outcome.failed, std::vector<std::string>{numbered_bvid(2)});
        EXPECT_EQ(store_->items(id).at(numbered_bvid(2)).failures, attempt);
        const bool last = attempt == kSubscriptionTries;
        EXPECT_EQ(outcome.given_up, last ? std::vector<std::string>{numbered_bvid(2)} : std::vector<std::string>{});
        // Counts failing videos, not attempts: it stays 1 through every round.
        EXPECT_EQ(store_->find(id)->failures, 1);
        // given_up becomes 1 only once the item reaches kSubscriptionTries failures.
        EXPECT_EQ(store_->find(id)->given_up, last ? 1 : 0);
    }
    // A check after the limit does not queue the given-up video again.
    check(id);
    EXPECT_TRUE(queued_.empty());  // given up: the user sees it among the failures
    EXPECT_EQ(store_->find(id)->failures, 1);
}

TEST_F(SubscriptionCheck, EndedDownloadsSettleThePendingVideos) {
    listings_.serve_favourites(9001, {.bvids = newest_first(4, 1)});
    const std::int64_t id = subscribe(hosts_.space + "/1/favlist?fid=9001");
    check(id);
    // Builds a task with only the bvid and state set, which is all settling reads here.
    const auto task = [](int number, TaskState state) {
        DownloadTask t;
        t.bvid = numbered_bvid(number);
        t.state = state;
        return t;
    };
    // 1 complete (a merged pair), 2 one half failed, 3 still running, 4 no longer in the list.
    const std::vector<DownloadTask> tasks = {task(1, TaskState::Merged), task(1, TaskState::InPictureFile),
                                             task(2, TaskState::Merged), task(2, TaskState::Failed),
                                             task(3, TaskState::Running)};
    EXPECT_TRUE(settle_subscription(*store_, id, tasks).empty());
    const std::map<std::string, SubscriptionItem> items = store_->items(id);
    EXPECT_EQ(items.at(numbered_bvid(1)).state, ItemState::Done);
    EXPECT_EQ(items.at(numbered_bvid(2)).state, ItemState::Failed);
    EXPECT_EQ(items.at(numbered_bvid(2)).failures, 1);
    EXPECT_EQ(items.at(numbered_bvid(3)).state, ItemState::Pending);
    EXPECT_EQ(items.at(numbered_bvid(4)).state, ItemState::Failed);

    // The next check tries the failed ones again, not the done or the pending one.
    check(id);
    // Only the two Failed items are queued again; Done and Pending ones are left alone.
    EXPECT_EQ(queued_, (std::vector<std::string>{numbered_bvid(2), numbered_bvid(4)}));
}

// The second handle opens the same store file, as another window or process would.
TEST_F(SubscriptionCheck, ASecondHandleDoesNotCheckASubscriptionUnderWay) {
    listings_.serve_favourites(9001, {.bvids = newest_first(2, 1)});
    const std::int64_t id = subscribe(hosts_.space + "/1/favlist?fid=9001");
    std::string problem;
    std::unique_ptr<SubscriptionStore> other = SubscriptionStore::open(store_path(), problem);
    ASSERT_TRUE(other) << problem;

    std::vector<CheckOutcome> during;
    // The callback runs while the first check holds its claim, so each nested check sees the
    // subscription taken.
    const CheckOutcome first = check_subscription(*store_, id, hosts_, gate_, "", [&](const std::string&) {
        // Meanwhile the other handle tries the same subscription.
        std::vector<std::string> queued_there;
        during.push_back(check_subscription(*other, id, hosts_, gate_, "", [&](const std::string& bvid) {
            queued_there.push_back(bvid);
            return true;
        }));
        EXPECT_TRUE(queued_there.empty());
        return true;
    });
    EXPECT_TRUE(first.checked);
    // One nested attempt per queued video, two in all.
    ASSERT_EQ(during.size(), 2u);
    EXPECT_FALSE(during[0].checked);
    EXPECT_FALSE(during[1].checked);
    // A check refused the claim reads no page at all.
    EXPECT_EQ(during[0].pages, 0);

    // Released at the end: the other handle's turn now.
    EXPECT_TRUE(check(id, other.get()).checked);
}

TEST_F(SubscriptionCheck, AClaimOfAnotherRunningProcessHoldsAndOneOfAProcessThatEndedDoesNot) {
    listings_.serve_favourites(9001, {.bvids = newest_first(2, 1)});
    const std::int64_t id = subscribe(hosts_.space + "/1/favlist?fid=9001");
    // The child writes one byte once it has tried the claim, so the parent checks only after that
    // point.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string problem;
        std::unique_ptr<SubscriptionStore> store = SubscriptionStore::open(store_path(), problem);
        // The child opens its own handle, claims, reports the result and then waits in pause()
        // holding the claim until it is killed.
        const char claimed = store && store->claim(id) ? 'y' : 'n';
        (void)!write(ready[1], &claimed, 1);
        pause();
        _exit(0);
    }
    char claimed = 0;
    ASSERT_EQ(read(ready[0], &claimed, 1), 1);
    EXPECT_EQ(claimed, 'y');
    // A live process's claim keeps this process from checking.
    EXPECT_FALSE(check(id).checked);
    EXPECT_TRUE(queued_.empty());

    // After SIGKILL and waitpid the claiming process is gone; its claim no longer holds and the
    // check goes ahead, queueing both videos.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(check(id).checked);
    EXPECT_EQ(queued_.size(), 2u);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(SubscriptionCheck, AListingThatCannotBeReadKeepsWhatWasStored) {
    listings_.serve_favourites(9001, {.bvids = newest_first(2, 1)});
    const std::int64_t id = subscribe(hosts_.space + "/1/favlist?fid=9001");
    check(id);
    // Page 1 answers 502, so nothing about the listing can be known this time.
    listings_.serve_favourites(9001, {.bvids = newest_first(3, 1),
                                      .page_answers = {{1, FakeService::Answer{.status = 502, .body = "bad gateway"}}}});
    const CheckOutcome broken = check(id);
    EXPECT_TRUE(broken.listing_failed);
    EXPECT_TRUE(queued_.empty());
    // A failed listing marks nothing gone, though neither stored video was seen.
    EXPECT_EQ(broken.gone, 0);
    const std::optional<Subscription> stored = store_->find(id);
    EXPECT_TRUE(stored->listing_failed);
    EXPECT_EQ(stored->title, "收藏");  // not wiped by the failure
    // Both items stay stored alongside the flag and title.
    EXPECT_EQ(store_->items(id).size(), 2u);
}

// A store written before subscriptions existed opens with its tasks, and takes subscriptions.
TEST(SubscriptionStoreFile, AStoreOfTheEarlierVersionOpensAndTakesSubscriptions) {
    TempHome home;
    ensure_home_folders();
    {
        // Writes the earlier schema directly with SQLite, including a 'seen' table and one
        // finished task.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(store_path().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, R"(
PRAGMA journal_mode = WAL;
CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);
INSERT INTO meta VALUES('stamp', 3);
CREATE TABLE owners(pid INTEGER PRIMARY KEY, heartbeat INTEGER NOT NULL);
CREATE TABLE videos(bvid TEXT PRIMARY KEY, document TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE tasks(
  id INTEGER PRIMARY KEY, bvid TEXT NOT NULL, video TEXT, title TEXT NOT NULL, part TEXT NOT NULL,
  height TEXT NOT NULL, cid TEXT NOT NULL, episode INTEGER NOT NULL, kind TEXT NOT NULL, split INTEGER NOT NULL,
  chosen INTEGER, partner INTEGER NOT NULL, state TEXT NOT NULL, message TEXT NOT NULL, path TEXT NOT NULL,
  recorded INTEGER NOT NULL, total INTEGER NOT NULL, done INTEGER NOT NULL, owner INTEGER NOT NULL,
  stamp INTEGER NOT NULL);
CREATE TABLE seen(source TEXT NOT NULL, item TEXT NOT NULL, seen_at INTEGER NOT NULL, PRIMARY KEY(source, item));
INSERT INTO tasks VALUES(7, 'BV1old', NULL, '旧的', 'P1', '1080', '11', 1, 'whole', 0, NULL, 0, 'done', '',
  '/库/旧的.mp4', 1, 100, 100, 1, 3);
)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // The task store opens the old file without a notice and reads its one task, its 'done' state
    // read as TaskState::Done.
    StoreOpening opening = TaskStore::open(store_path());
    ASSERT_TRUE(opening.store);
    EXPECT_TRUE(opening.notice.empty());
    ASSERT_EQ(opening.tasks.size(), 1u);
    EXPECT_EQ(opening.tasks[0].bvid, "BV1old");
    EXPECT_EQ(opening.tasks[0].state, TaskState::Done);

    std::string problem;
    std::unique_ptr<SubscriptionStore> store = SubscriptionStore::open(store_path(), problem);
    ASSERT_TRUE(store) << problem;
    // Every option set to a value other than its default, so the round trip through the store
    // shows each one kept.
    const SubscriptionOptions options{.group_by_uploader = true, .quality = 80, .codec = 1, .only_new = true};
    const std::optional<std::int64_t> id = store->add("https://space.bilibili.com/5", "space", options);
    ASSERT_TRUE(id);
    const std::optional<Subscription> stored = store->find(*id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->options, options);
    EXPECT_FALSE(stored->checked_ms);
    // After both opens the 'seen' table is gone: the query returns no rows.
    EXPECT_EQ(store_rows(store_path(), "SELECT name FROM sqlite_master WHERE name = 'seen'"), "");
    // The store file now carries user_version 2.
    EXPECT_EQ(store_rows(store_path(), "PRAGMA user_version"), "2\n");
    EXPECT_TRUE(store->remove(*id));
    // A second remove of the same id reports false, as nothing is left to remove.
    EXPECT_FALSE(store->remove(*id));
    EXPECT_TRUE(store->list().empty());
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// 解析下载 shows a space's home (or its video tab) as the unpaged listing it walks; subscribed from there, the
// subscription still follows the whole space, not that listing's first page.
TEST_F(SubscriptionCheck, ASpaceSubscribedFromItsRewrittenLinkFollowsTheWholeSpace) {
    const std::string home = hosts_.space + "/123";
    struct Case {
        std::string text;
        std::string kept;
    };
    // Home links, with or without /video, are kept as the home; paged, searched and favourites
    // links are kept exactly as typed.
    const Case cases[] = {
        {classify_batch_link(home, hosts_).link, home},  // what the batch box shows after 解析下载
        {home + "/video", home},
        {home, home},
        {home + "/video?tid=0&page=2&keyword=&order=pubdate", home + "/video?tid=0&page=2&keyword=&order=pubdate"},
        {home + "/search/video?keyword=abc", home + "/search/video?keyword=abc"},
        {hosts_.space + "/9/favlist?fid=5", hosts_.space + "/9/favlist?fid=5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(subscription_address(c.text, hosts_), c.kept);
    }

    listings_.serve_space(123, {.bvids = newest_first(65, 1)});
    const std::string rewritten = classify_batch_link(home, hosts_).link;
    // The rewritten link by itself classifies as a single listing page, which would follow only
    // that page.
    ASSERT_EQ(classify_batch_link(rewritten, hosts_).kind, BatchKind::SpacePage);  // the fault's start
    // Mapping it back to the home gives kind "space", so the check walks all three pages.
    const std::string kept = subscription_address(rewritten, hosts_);
    const std::optional<std::int64_t> id =
        store_->add(kept, subscription_kind(classify_batch_link(kept, hosts_).kind), {});
    ASSERT_TRUE(id);
    EXPECT_EQ(store_->find(*id)->kind, "space");
    const CheckOutcome first = check(*id);
    EXPECT_EQ(first.new_count, 65);
    EXPECT_EQ(first.pages, 3);

    // A subscription stored from the rewritten link before is followed whole too.
    const std::optional<std::int64_t> old = store_->add(rewritten, "space-page", {});
    ASSERT_TRUE(old);
    EXPECT_EQ(check(*old).new_count, 65);
}

}  // namespace
}  // namespace velmora
