/*
 * Gathers form notices, which may come from any thread, into a sink shared under a mutex, merging
 * per control the change bits and the rows touched. The first notice after a flush posts
 * start_frame, which arms a single-shot frame_ms timer. Its timeout runs flush, which swaps the
 * pending map out under the lock and then calls each bound refresh with the lock released. RowSet
 * keeps rows as a map of disjoint runs that neither overlap nor touch.
 */
#include "gui/form_binder.h"

#include <QThread>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>

namespace velmora {

// Merges [first, last] with every run it overlaps or touches, and ignores a negative first or a
// reversed range. Example: with runs 2-4 and 8-9, add(5, 7) finds 2-4 before 5, ending at first -
// 1, so first becomes 2 and that run is erased. Then 8-9 starts at last + 1, so last becomes 9,
// and one run 2-9 remains.
void RowSet::add(int first, int last) {
    if (first < 0 || last < first) return;
    auto next = runs_.upper_bound(first);
    if (next != runs_.begin()) {
        const auto before = std::prev(next);
        if (before->second >= last) return;  // already known: the usual case, and no allocation
        if (before->second >= first - 1) {
            first = before->first;
            next = runs_.erase(before);
        }
    }
    while (next != runs_.end() && next->first <= last + 1) {
        last = std::max(last, next->second);
        next = runs_.erase(next);
    }
    runs_.emplace_hint(next, first, last);
}

std::vector<RowSet::Run> RowSet::runs() const {
    std::vector<Run> runs;
    runs.reserve(runs_.size());
    for (const auto& [first, last] : runs_) runs.push_back({first, last});
    return runs;
}

// Shared with the form's observer, which may run on any thread and may outlive the binder by a moment.
struct FormBinder::Sink {
    std::mutex mutex;
    std::map<std::string, ControlChanges> pending;
    bool scheduled = false;
    FormBinder* target = nullptr;  // null once the binder is gone
};

FormBinder::FormBinder(Form& form, Actions& actions, QObject* parent)
    : QObject(parent), form_(form), actions_(actions), sink_(std::make_shared<Sink>()) {
    sink_->target = this;
    frame_.setSingleShot(true);
    frame_.setInterval(frame_ms);
    connect(&frame_, &QTimer::timeout, this, &FormBinder::flush);
    // The observer holds its own shared_ptr to the sink, so the sink stays valid while a late
    // notice runs; once target is null, notices are dropped.
    observer_ = form_.observe([sink = sink_](const std::string& control, Change change, const RowRange& rows) {
        std::lock_guard lock(sink->mutex);
        if (!sink->target) return;
        ControlChanges& pending = sink->pending[control];
        pending.changes |= change_bit(change);
        if (rows.all_removed) {
            // The rows told so far are gone; what comes after is counted afresh.
            pending.rows_removed = true;
            pending.rows.clear();
        }
        pending.rows.add(rows.first, rows.last);
        // Only the first notice after a flush posts; later ones just add to pending until flush
        // clears scheduled.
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
    // A plain control's refresh gets only the change bits; the row set is dropped.
    bind_list(control, [refresh = std::move(refresh)](const ControlChanges& changes) { refresh(changes.changes); });
}

void FormBinder::bind_list(const std::string& list, ListRefresh refresh) {
    auto& slot = bindings_[list];
    if (slot) {
        // A second widget for the same control: both are refreshed.
        slot = [first = std::move(slot), second = std::move(refresh)](const ControlChanges& changes) {
            first(changes);
            second(changes);
        };
    } else {
        slot = std::move(refresh);
    }
    ControlChanges everything;
    everything.changes = all_changes;
    // Refreshes at once with every change bit so the widget starts from the form's current state;
    // with two widgets bound, the first one is refreshed again too.
    slot(everything);
}

void FormBinder::start_frame() {
    // A running timer is left alone, so the frame fires frame_ms after the first notice instead of
    // being pushed back by later ones.
    if (!frame_.isActive()) frame_.start();
}

void FormBinder::flush() {
    std::map<std::string, ControlChanges> pending;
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
