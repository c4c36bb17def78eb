#pragma once
// Mirrors the form in the widgets. Form notices arrive on any thread; the binder gathers the names of the changed
// controls and refreshes each bound widget at most once per frame, always on the GUI thread.
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/actions.h"
#include "foundation/form.h"

namespace velmora {

// Which kinds of change reached a control since its last refresh.
using ChangeSet = unsigned;
inline constexpr ChangeSet change_bit(Change change) { return 1u << static_cast<unsigned>(change); }
inline constexpr ChangeSet all_changes = 0xFFFFu;

class FormBinder : public QObject {
    Q_OBJECT
public:
    static constexpr int frame_ms = 16;

    // actions: where the widgets bound here send the user's clicks, choices and page switches.
    FormBinder(Form& form, Actions& actions, QObject* parent = nullptr);
    ~FormBinder() override;

    Form& form() const { return form_; }
    Actions& actions() const { return actions_; }

    using Refresh = std::function<void(ChangeSet changes)>;
    // Binds the control and refreshes it at once with every kind of change.
    void bind(const std::string& control, Refresh refresh);

    // Refreshes what is pending now instead of at the next frame (GUI thread).
    void flush();
    bool pending() const;

    // Counters for the view's tests.
    int frames() const { return frames_; }
    int refreshes() const { return refreshes_; }
    int refreshes_of(const std::string& control) const;
    int refreshes_off_thread() const { return off_thread_; }
    void reset_counters();

private:
    struct Sink;

    void start_frame();

    Form& form_;
    Actions& actions_;
    std::shared_ptr<Sink> sink_;
    int observer_ = 0;
    QTimer frame_;
    std::map<std::string, Refresh> bindings_;
    std::map<std::string, int> counts_;
    int frames_ = 0;
    int refreshes_ = 0;
    int off_thread_ = 0;
};

}  // namespace velmora
