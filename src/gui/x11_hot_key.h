#pragma once
// A global hot key on X11: the key is grabbed on the root window with no modifier, and again with NumLock,
// CapsLock and both, so it works whatever the lock keys are. Where Qt does not run on X11 (Wayland without
// XWayland, offscreen) or another client holds the key, registration fails.
#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

namespace velmora {

class X11HotKey final : public QAbstractNativeEventFilter {
public:
    // pressed: called on the GUI thread at each press of the key (not for the repeats of a held key).
    explicit X11HotKey(std::function<void()> pressed);
    ~X11HotKey() override;
    X11HotKey(const X11HotKey&) = delete;
    X11HotKey& operator=(const X11HotKey&) = delete;

    // Grabs F1 to F12 (1 to 12), giving up the key held before; false, holding none, when it cannot be had. GUI
    // thread only.
    bool grab_function_key(int number);

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    void release();

    std::function<void()> pressed_;
    std::uint8_t keycode_ = 0;  // 0: no key held
    std::uint32_t last_release_ = 0;
    bool installed_ = false;
};

}  // namespace velmora
