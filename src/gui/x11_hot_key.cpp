/*
 * Grabs one function key on the X root window through Qt's XCB connection and reports its presses
 * from the native event filter. grab_function_key releases any earlier key, finds the keycode for
 * the F number, and grabs it under each lock-mask combination. On any error it ungrabs them all;
 * on success it installs the filter the first time. release ungrabs every combination, and the
 * destructor also removes the filter.
 */
#include "gui/x11_hot_key.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace velmora {

namespace {

// F(n) is this keysym plus n - 1; for example, F5 is this value plus 4.
constexpr std::uint32_t kFirstFunctionKeysym = 0xFFBE;  // F1; F2 to F12 follow
constexpr std::uint16_t kLockMasks[] = {0, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK};

// XCB replies and errors are malloc'd, and the caller frees them with free.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Null when there is no application or Qt does not run on X11; every grab then fails.
xcb_connection_t* connection() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t root_window(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

std::uint8_t keycode_of(xcb_connection_t* c, std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr));
    if (!mapping || mapping->keysyms_per_keycode == 0) return 0;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    for (int i = 0; i < count; ++i) {
        // Only the first keysym column of each keycode is compared. The first match wins, and 0
        // stands for none.
        if (keysyms[i * mapping->keysyms_per_keycode] == keysym) return static_cast<std::uint8_t>(setup->min_keycode + i);
    }
    return 0;
}

}  // namespace

X11HotKey::X11HotKey(std::function<void()> pressed) : pressed_(std::move(pressed)) {}

X11HotKey::~X11HotKey() {
    release();
    if (installed_ && qApp) qApp->removeNativeEventFilter(this);
}

void X11HotKey::release() {
    xcb_connection_t* c = connection();
    // With no key held or no connection, there is nothing to ungrab.
    if (keycode_ == 0 || !c) return;
    for (const std::uint16_t mask : kLockMasks) xcb_ungrab_key(c, keycode_, root_window(c), mask);
    xcb_flush(c);
    keycode_ = 0;
}

bool X11HotKey::grab_function_key(int number) {
    release();
    xcb_connection_t* c = connection();
    // The earlier key is already released, so a failure here leaves no key held.
    if (!c || number < 1 || number > 12) return false;
    const std::uint8_t keycode = keycode_of(c, kFirstFunctionKeysym + static_cast<std::uint32_t>(number - 1));
    if (keycode == 0) return false;
    const xcb_window_t root = root_window(c);
    xcb_void_cookie_t cookies[std::size(kLockMasks)];
    for (std::size_t i = 0; i < std::size(kLockMasks); ++i) {
        // Checked requests return their errors through xcb_request_check instead of the event
        // queue.
        cookies[i] = xcb_grab_key_checked(c, 0, root, kLockMasks[i], keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    bool grabbed = true;
    for (const xcb_void_cookie_t cookie : cookies) {
        // Another client's grab of the key answers BadAccess.
        if (Reply<xcb_generic_error_t> error{xcb_request_check(c, cookie)}) grabbed = false;
    }
    // Set before release so that the combinations that did succeed are ungrabbed.
    keycode_ = keycode;
    if (!grabbed) {
        release();
        return false;
    }
    if (!installed_) {
        // Installed once; later grabs reuse the same filter.
        qApp->installNativeEventFilter(this);
        installed_ = true;
    }
    return true;
}

bool X11HotKey::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (keycode_ == 0 || type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client; it is masked off so those events count too.
    const std::uint8_t kind = event->response_type & 0x7F;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    // Only the held key, reported on the root window, is consumed.
    if (key->detail != keycode_ || key->event != root_window(connection())) return false;
    if (kind == XCB_KEY_RELEASE) {
        // The time of each release is kept so the next press can be told apart from autorepeat;
        // releases are consumed too.
        last_release_ = key->time;
        return true;
    }
    // A held key repeats as a release and a press with one time stamp: only a fresh press counts.
    if (key->time != last_release_ && pressed_) pressed_();
    return true;
}

}  // namespace velmora
