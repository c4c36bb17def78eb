#pragma once
// The window program's context: the headless core (settings, service gate, session) and the window's parts over
// it. main builds one; every test builds its own, so nothing of one run leaks into the next.
#include <atomic>
#include <chrono>
#include <string>

#include "app/actions.h"
#include "app/batch_presenter.h"
#include "app/details_presenter.h"
#include "app/download_list_presenter.h"
#include "app/library_presenter.h"
#include "app/library_tools_presenter.h"
#include "app/login_presenter.h"
#include "app/menus.h"
#include "app/settings_presenter.h"
#include "app/settings_saver.h"
#include "app/subscription_presenter.h"
#include "foundation/busy_flags.h"
#include "foundation/desktop_slot.h"
#include "app/form.h"
#include "pipeline/headless_core.h"

namespace velmora {

// The window title's text while a request waits out a risk-control refusal.
std::string risk_wait_text(std::chrono::seconds pause);

class Core : public HeadlessCore {
  public:
    Core();
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // "Velmora" for an empty text, else "Velmora - " + text.
    void set_window_title(const std::string& text);
    // Saves the settings, then ends the program with exit code 0, at once: running downloads are not waited for.
    void shut_down();
    // The user's way out (the close button, 退出程序): with downloads unfinished, asks first (they resume at the
    // next start); false when the user chose to stay.
    bool request_quit();

    Form form;             // the view-model the window mirrors
    DesktopSlot desktop;   // the front end's desktop; quiet until one is installed
    Actions actions;
    Menus menus{desktop, [this] { request_quit(); }};
    BusyFlags busy;
    // The text colour of the current colour scheme; 0 until the first scheme is applied.
    std::atomic<Argb> scheme_text_colour{0};

    // Presenters: the only code that writes control names into the form.
    SettingsPresenter settings_presenter{form, settings};
    SettingsSaver settings_saver{form, settings, settings_file};
    DownloadListPresenter list_presenter{*this};
    DetailsPresenter details_presenter{*this};
    LoginPresenter login_presenter{*this};
    BatchPresenter batch_presenter{*this};
    LibraryPresenter library_presenter{*this};
    LibraryToolsPresenter library_tools{*this};
    SubscriptionPresenter subscriptions{*this};
};

}  // namespace velmora
