/*
 * Checks that run_detached counts each routine until it returns: detached_running reports that
 * count, and wait_until_idle waits for it to reach zero, with an optional time limit.
 */
#include "foundation/run_detached.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace velmora {
namespace {

TEST(RunDetachedTest, CountsRoutinesUntilTheyEnd) {
    // Starting from zero makes the counts below this test's own.
    ASSERT_TRUE(wait_until_idle());
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> ran{0};
    for (int i = 0; i < 5; ++i) {
        // Each routine blocks until released, so all five are still running when the count is
        // checked.
        run_detached([&] {
            std::unique_lock lock(mutex);
            cv.wait(lock, [&] { return release; });
            ran.fetch_add(1);
        });
    }
    EXPECT_EQ(detached_running(), 5);
    // While the routines are blocked, a short wait must run out and report false.
    EXPECT_FALSE(wait_until_idle(std::chrono::milliseconds(20)));
    {
        // Setting the flag under the lock means no routine can check it and then miss the notify.
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    EXPECT_TRUE(wait_until_idle());
    EXPECT_EQ(ran.load(), 5);
    EXPECT_EQ(detached_running(), 0);
}

}  // namespace
}  // namespace velmora
