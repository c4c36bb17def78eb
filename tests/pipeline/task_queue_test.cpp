/*
 * Tests TaskQueue only through push, pop and count. Pop returns an optional text that is empty
 * when nothing is queued, and push reports whether the text was taken. The single-threaded cases
 * check first-in-first-out order, that an empty text is refused and leaves the count at zero, and
 * that order holds for very large texts. The concurrent case runs four producers and three
 * consumers at once, then checks each consumer's record for loss, duplication and per-producer
 * order.
 */
#include "pipeline/task_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

TEST(TaskQueue, FirstInFirstOut) {
    TaskQueue queue;
    EXPECT_FALSE(queue.pop().has_value());
    EXPECT_TRUE(queue.push("a"));
    EXPECT_TRUE(queue.push("{\"任务id\":\"1\"}"));
    EXPECT_TRUE(queue.push("c"));
    EXPECT_EQ(queue.count(), 3u);
    EXPECT_EQ(queue.pop(), "a");
    EXPECT_EQ(queue.pop(), "{\"任务id\":\"1\"}");
    EXPECT_EQ(queue.pop(), "c");
    EXPECT_FALSE(queue.pop().has_value());
    EXPECT_EQ(queue.count(), 0u);
}

TEST(TaskQueue, RefusesEmptyText) {
    TaskQueue queue;
    EXPECT_FALSE(queue.push(""));
    EXPECT_EQ(queue.count(), 0u);
    EXPECT_FALSE(queue.pop().has_value());
}

TEST(TaskQueue, KeepsOrderBeyondOneMebibyte) {
    TaskQueue queue;
    std::vector<std::string> texts;
    for (int i = 0; i < 5; ++i)
        texts.push_back(std::string(400 * 1024, static_cast<char>('a' + i)) + std::to_string(i));
    for (const auto& text : texts) ASSERT_TRUE(queue.push(text));
    EXPECT_EQ(queue.count(), 5u);
    for (const auto& text : texts) EXPECT_EQ(queue.pop(), text);
}

// Every text arrives exactly once, and each consumer sees each producer's texts in the order they were
// pushed.
TEST(TaskQueue, ConcurrentProducersAndConsumers) {
    TaskQueue queue;
    constexpr int producers = 4, consumers = 3, per_producer = 2000;
    std::atomic<int> taken{0};
    std::vector<std::vector<std::pair<int, int>>> seen(consumers);

    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&queue, p] {
            for (int i = 0; i < per_producer; ++i) queue.push(std::to_string(p) + ":" + std::to_string(i));
        });
    }
    for (int c = 0; c < consumers; ++c) {
        threads.emplace_back([&, c] {
            // Consumers stop once 4 × 2000 = 8000 texts have been taken. An empty pop only yields,
            // because producers may still be pushing.
            while (taken.load() < producers * per_producer) {
                auto text = queue.pop();
                if (!text) {
                    std::this_thread::yield();
                    continue;
                }
                taken.fetch_add(1);
                const auto colon = text->find(':');
                seen[c].emplace_back(std::stoi(text->substr(0, colon)), std::stoi(text->substr(colon + 1)));
            }
        });
    }
    for (auto& thread : threads) thread.join();

    std::map<std::pair<int, int>, int> times;
    for (const auto& got : seen) {
        std::map<int, int> last;
        for (const auto& [producer, index] : got) {
            auto it = last.find(producer);
            if (it != last.end()) {
                // Within one consumer, each producer's indices must strictly rise.
                EXPECT_LT(it->second, index) << "producer " << producer;
            }
            last[producer] = index;
            ++times[{producer, index}];
        }
    }
    // With 8000 distinct keys each seen once, no text was lost or delivered twice.
    EXPECT_EQ(times.size(), static_cast<std::size_t>(producers * per_producer));
    EXPECT_TRUE(std::all_of(times.begin(), times.end(), [](const auto& entry) { return entry.second == 1; }));
    EXPECT_EQ(queue.count(), 0u);
}

}  // namespace
}  // namespace velmora
