#include "gui/form_binder.h"

#include <QThread>

#include <mutex>
#include <utility>

namespace velmora {

// Shared with the form's observer, which may run on any thread and may outlive the binder by a moment.
struct FormBinder::Sink {
    std::mutex mutex;
    std::map<std::string, ChangeSet> pending;
    bool scheduled = false;
    FormBinder* target = nullptr;  // null once the binder is gone
};

FormBinder::FormBinder(Form& form, Actions& actions, QObject* parent)
    : QObject(parent), form_(form), actions_(actions), sink_(std::make_shared<Sink>()) {
    sink_->target = this;
    frame_.setSingleShot(true);
    frame_.setInterval(frame_ms);
    connect(&frame_, &QTimer::timeout, this, &FormBinder::flush);
    observer_ = form_.observe([sink = sink_](const std::string& control, Change change) {
        std::lock_guard lock(sink->mutex);
        if (!sink->target) return;
        sink->pending[control] |= change_bit(change);
        if (sink->scheduled) return;
        sink->scheduled = true;
        // Posting under the sink's lock: the binder cannot be destroyed in between.
        QMetaObject::invokeMethod(sink->target, &FormBinder::start_frame, Qt::QueuedConnection);
    });
}

FormBinder::~FormBinder() {
    form_.unobserve(observer_);
    std::lock_guard lock(sink_->mutex);
    sink_->target = nullptr;
}

void FormBinder::bind(const std::string& control, Refresh refresh) {
    auto& slot = bindings_[control];
    if (slot) {
        // A second widget for the same control: both are refreshed.
        slot = [first = std::move(slot), second = std::move(refresh)](ChangeSet changes) {
            first(changes);
            second(changes);
        };
        slot(all_changes);
        return;
    }
    slot = std::move(refresh);
    slot(all_changes);
}

void FormBinder::start_frame() {
    if (!frame_.isActive()) frame_.start();
}

void FormBinder::flush() {
    std::map<std::string, ChangeSet> pending;
    {
        std::lock_guard lock(sink_->mutex);
        pending.swap(sink_->pending);
        sink_->scheduled = false;
    }
    frame_.stop();
    if (pending.empty()) return;
    ++frames_;
    for (const auto& [control, changes] : pending) {
        auto it = bindings_.find(control);
        if (it == bindings_.end()) continue;
        ++refreshes_;
        ++counts_[control];
        if (QThread::currentThread() != thread()) ++off_thread_;
        it->second(changes);
    }
}

bool FormBinder::pending() const {
    std::lock_guard lock(sink_->mutex);
    return !sink_->pending.empty();
}

int FormBinder::refreshes_of(const std::string& control) const {
    auto it = counts_.find(control);
    return it == counts_.end() ? 0 : it->second;
}

void FormBinder::reset_counters() {
    frames_ = 0;
    refreshes_ = 0;
    off_thread_ = 0;
    counts_.clear();
}

}  // namespace velmora
