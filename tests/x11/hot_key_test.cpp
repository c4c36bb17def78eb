// The global hot key on a real X server: a press, faked through XTest as a keyboard would send it, toggles the
// window, with or without CapsLock; a key another client holds cannot be had and the label says so.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

#include "app/controls.h"
#include "app/core.h"
#include "app/scheme.h"
#include "app/settings_page_handlers.h"
#include "app/window_handlers.h"
#include "gui/main_window.h"
#include "gui/qt_desktop.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

constexpr xcb_keysym_t kF1 = 0xFFBE;
constexpr xcb_keysym_t kCapsLock = 0xFFE5;

// A second client of the X server: the keyboard that presses keys, or the program that took a key first.
class OtherClient {
public:
    OtherClient() : c_(xcb_connect(nullptr, nullptr)) {}
    ~OtherClient() { xcb_disconnect(c_); }
    bool connected() const { return xcb_connection_has_error(c_) == 0; }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }

    xcb_keycode_t keycode(xcb_keysym_t keysym) const {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
            xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, count), nullptr),
            &std::free);
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
        for (int i = 0; i < count; ++i)
            if (keysyms[i * mapping->keysyms_per_keycode] == keysym) return setup->min_keycode + i;
        return 0;
    }
    void press(xcb_keysym_t keysym) {
        const xcb_keycode_t key = keycode(keysym);
        xcb_test_fake_input(c_, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_aux_sync();
    }
    bool grab(xcb_keysym_t keysym) {
        const auto cookie = xcb_grab_key_checked(c_, 0, root(), 0, keycode(keysym), XCB_GRAB_MODE_ASYNC,
                                                 XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(c_, cookie);
        std::free(error);
        return error == nullptr;
    }

private:
    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
    xcb_connection_t* c_;
};

class HotKey : public ::testing::Test {
protected:
    void SetUp() override {
        load_control_defaults(core.form);
        apply_scheme_colours(core.form, core.scheme_text_colour, 1);
        install_window_handlers(core);
        window = std::make_unique<MainWindow>(core);
        desktop = std::make_unique<QtDesktop>(window.get(), core.menus);
        desktop->on_hot_key([this] { core.actions.click(control::热键标签); });
        core.desktop.install(desktop.get());
        window->show();
        ASSERT_TRUE(keyboard.connected());
    }
    void TearDown() override { core.desktop.install(nullptr); }

    bool shown_becomes(bool shown) {
        return QTest::qWaitFor([&] { return window->isVisible() == shown; }, 20000);
    }

    TempHome home;
    Core core;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QtDesktop> desktop;
    OtherClient keyboard;
};

TEST_F(HotKey, APressTogglesTheWindowWhateverTheLockKeys) {
    // Nothing is taken from the other programs until a key is chosen: F1 stays theirs.
    EXPECT_FALSE(register_chosen_hot_key(core, true));
    OtherClient help;
    EXPECT_TRUE(help.grab(kF1));

    core.form.set_selected(control::下拉框_热键, 2);  // F2, as a saved choice brings it back
    ASSERT_TRUE(register_chosen_hot_key(core, true));
    EXPECT_EQ(core.form.text(control::标签_呼出快捷键), "呼出窗口热键");

    const xcb_keysym_t f2 = kF1 + 1;
    keyboard.press(f2);
    EXPECT_TRUE(shown_becomes(false));
    keyboard.press(f2);
    EXPECT_TRUE(shown_becomes(true));

    keyboard.press(kCapsLock);  // CapsLock on
    keyboard.press(f2);
    EXPECT_TRUE(shown_becomes(false));
    keyboard.press(f2);
    EXPECT_TRUE(shown_becomes(true));
    keyboard.press(kCapsLock);  // and off again
}

TEST_F(HotKey, AKeyAnotherClientHoldsFailsAndTheProgramWorksOn) {
    OtherClient first;
    ASSERT_TRUE(first.grab(kF1 + 4));  // F5
    core.form.set_selected(control::下拉框_热键, 5);
    core.actions.ui_event(control::下拉框_热键, UiEvent::Selected, 5, 0);
    EXPECT_EQ(core.form.text(control::标签_呼出快捷键), "热键注册失败");

    // The key of the other client stays its own; another key can be had.
    core.form.set_selected(control::下拉框_热键, 6);
    core.actions.ui_event(control::下拉框_热键, UiEvent::Selected, 6, 5);
    EXPECT_EQ(core.form.text(control::标签_呼出快捷键), "热键注册成功");
    keyboard.press(kF1 + 5);
    EXPECT_TRUE(shown_becomes(false));

    // 无 lets the key go again.
    core.form.set_selected(control::下拉框_热键, 0);
    core.actions.ui_event(control::下拉框_热键, UiEvent::Selected, 0, 6);
    EXPECT_EQ(core.form.text(control::标签_呼出快捷键), "呼出窗口热键");
    EXPECT_TRUE(first.grab(kF1 + 5));
}

}  // namespace
}  // namespace velmora
