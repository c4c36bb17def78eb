#pragma once
// A fresh core and main window per test, with the defaults and the dark scheme of a start.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "app/controls.h"
#include "app/core.h"
#include "app/scheme.h"
#include "gui/main_window.h"

namespace velmora {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        load_control_defaults(form);
        apply_scheme_colours(form, core.scheme_text_colour, 1);
        window = std::make_unique<MainWindow>(core);
        window->show();
        settle();
    }
    void TearDown() override { window.reset(); }

    // Lets the binder's pending refreshes reach the widgets.
    void settle() {
        QApplication::processEvents();
        window->binder().flush();
        QApplication::processEvents();
    }
    // The colour a widget writes its text in, once its style sheets have been applied.
    static QColor text_colour(QWidget* widget) {
        widget->ensurePolished();
        return widget->palette().color(widget->foregroundRole());
    }
    template <class T = QWidget>
    T* find(const std::string& name) {
        return window->findChild<T*>(QString::fromStdString(name));
    }
    // Waits for a condition while the GUI thread runs; generous, never a fixed sleep.
    template <class Condition>
    bool wait_for(Condition condition, int timeout_ms = 20000) {
        return QTest::qWaitFor(condition, timeout_ms);
    }

    Core core;
    Form& form = core.form;
    std::unique_ptr<MainWindow> window;
};

}  // namespace velmora
