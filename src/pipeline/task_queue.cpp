/*
 * Implements the program's single task queue: push and pop work on the deque under the mutex and
 * then store its size in count_, which count() reads without the lock.
 */
#include "pipeline/task_queue.h"

#include <new>
#include <utility>

namespace velmora {

bool TaskQueue::push(std::string text) {
    if (text.empty()) return false;
    std::lock_guard lock(mutex_);
    try {
        texts_.push_back(std::move(text));
    } catch (const std::bad_alloc&) {
        return false;
    }
    count_.store(texts_.size(), std::memory_order_release);
    return true;
}

std::optional<std::string> TaskQueue::pop() {
    std::lock_guard lock(mutex_);
    if (texts_.empty()) return std::nullopt;
    std::string text = std::move(texts_.front());
    texts_.pop_front();
    count_.store(texts_.size(), std::memory_order_release);
    return text;
}

// A function-local static, built on its first call and shared by every caller afterwards.
TaskQueue& task_queue() {
    static TaskQueue queue;
    return queue;
}

}  // namespace velmora
