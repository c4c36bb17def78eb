// The scheduler tick: when it starts workers, within the worker limit of the settings.
#include <limits>
#include <string>
#include <vector>

#include "foundation/run_detached.h"
#include "road_fixture.h"

namespace velmora {
namespace {

class Scheduler : public RoadTest {
  protected:
    // Tasks that a worker takes and ends quickly: the service refuses their one-file request.
    void queue_refused_tasks(int videos) {
        serve_video();
        service_.answer("GET", "/x/player/playurl",
                        {.body = R"({"code":-404,"message":"不让下","ttl":1})", .content_type = "application/json"});
        for (int i = 0; i < videos; ++i) ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
    }
    // One tick, and the worker it may have started run to its end (held transfers aside).
    // The held transfers' threads stay; the worker's thread is counted from the tick's return.
    void tick() {
        core_.session.tick();
        ASSERT_TRUE(wait_for([this] { return detached_running() <= held_threads_; }));
    }

    int held_threads_ = 0;
};

TEST_F(Scheduler, StartsOneWorkerPerTickWhileFewerTransfersRunThanAllowed) {
    HeldStream held(demo_media().single);
    hold_two_transfers(held);
    held_threads_ = detached_running();
    // Then refused tasks in the queue: another video, whose stream list is refused (the answer is changed after
    // the held video's was asked, which the run keeps).
    serve_video({.bvid = "BV1Re411f7Sd", .parts = {"一", "二"}, .first_cid = 6001});
    service_.answer("GET", "/x/player/playurl",
                    {.body = R"({"code":-404,"message":"不让下","ttl":1})", .content_type = "application/json"});
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(core_.session.queue_video("BV1Re411f7Sd", false));
    tick();
    tick();
    EXPECT_EQ(core_.session.counts().waiting, 4);  // the maximum 2 reached

    change_settings([](Settings& s) { s.max_threads = 3; });
    tick();
    EXPECT_EQ(core_.session.counts().waiting, 3);
    EXPECT_EQ(state(2), "下载:不让下");
    tick();
    EXPECT_EQ(core_.session.counts().waiting, 2);

    // A number beyond the buttons' range counts as it stands.
    change_settings([](Settings& s) { s.max_threads = 20; });
    tick();
    EXPECT_EQ(core_.session.counts().waiting, 1);
    held.release();
    run_queued_tasks();
    EXPECT_EQ(state(0), "完成");
}

TEST_F(Scheduler, MaximumThatIsNotAPositiveNumberStartsNothing) {
    queue_refused_tasks(1);
    // The window's box gives 0 for a text that is no number.
    for (const int maximum : {0, -1, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(maximum);
        change_settings([&](Settings& s) { s.max_threads = maximum; });
        tick();
        EXPECT_EQ(core_.session.counts().waiting, 2);
    }
    change_settings([](Settings& s) { s.max_threads = 1; });
    tick();
    EXPECT_EQ(core_.session.counts().waiting, 1);
}

}  // namespace
}  // namespace velmora
