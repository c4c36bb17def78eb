#pragma once
// The download tasks waiting for a worker: a thread-safe first-in-first-out queue of task texts.
#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace velmora {

class TaskQueue {
  public:
    // False for an empty text, which is never queued, or when memory runs out.
    bool push(std::string text);
    // The oldest text, or nothing when the queue is empty.
    std::optional<std::string> pop();
    // Without the lock: the scheduler reads it every tick and a momentarily stale value is harmless.
    std::size_t count() const { return count_.load(std::memory_order_acquire); }

  private:
    std::mutex mutex_;
    std::deque<std::string> texts_;
    std::atomic<std::size_t> count_{0};
};

// The one queue of the program.
TaskQueue& task_queue();

}  // namespace velmora
