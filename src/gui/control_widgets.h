#pragma once
// One widget per control of the controls table, bound to the form both ways: a form change shows in the widget,
// a user's edit lands in the form, and clicks, choices and page switches go to the window's event handlers.
#include <QLabel>
#include <QWidget>

#include <map>
#include <string>

#include "gui/form_binder.h"

namespace velmora {

// A check box whose choice has no effect on this desktop: it reads unticked whatever the form holds.
inline constexpr const char kUnavailable[] = "unavailable";

struct ControlWidgets {
    std::map<std::string, QWidget*> widgets;   // by control name (timers are QObjects, kept apart)
    std::map<std::string, QLabel*> captions;   // the unnamed caption beside an edit or combo box
    std::map<std::string, QObject*> timers;

    QWidget* operator[](const std::string& name) const;
    QLabel* caption(const std::string& name) const;
};

// Creates every control except the window frame (the window draws its own title bar), parented to owner until the
// window places it on its page.
ControlWidgets make_control_widgets(FormBinder& binder, QWidget* owner);

}  // namespace velmora
