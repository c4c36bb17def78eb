/*
 * Takes a picture of the main window for every page in every colour scheme, so the window can be
 * checked without looking at it live. For each item of the scheme drop-down, choose_scheme selects
 * it and raises the same Selected event a user's choice would. Each main tab is then shown and
 * saved, except the tab that holds the settings' tabs, which is saved once for each settings tab.
 * Files are named scheme-number-title, with the settings tab's title added where there is one.
 * When all are taken, the first scheme and the first tabs are put back.
 */
#include "gui/screenshots.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <string>

#include "app/actions.h"
#include "app/control_names.h"
#include "app/controls.h"
#include "gui/main_window.h"

namespace velmora {

namespace {

// Pushes the binder's pending changes into the window, then runs the event loop a few times so
// queued layout and paint work is done before grab() reads the window.
void settle(MainWindow& window) {
    window.binder().flush();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Saves folder/name.png and returns true when the PNG was written; the caller adds this bool to
// its count, as 0 or 1.
bool save(MainWindow& window, const QString& folder, const QString& name) {
    settle(window);
    return window.grab().save(QDir(folder).filePath(name + ".png"), "PNG");
}

// Setting the form alone is not enough: the scheme is only applied through the actions' Selected
// handler, which is given the previous index too.
void choose_scheme(MainWindow& window, int scheme, int previous) {
    window.binder().form().set_selected(control::下拉框_皮肤, scheme);
    window.binder().actions().ui_event(control::下拉框_皮肤, UiEvent::Selected, scheme, previous);
}

}  // namespace

int take_screenshots(MainWindow& window, const QString& folder) {
    QDir().mkpath(folder);
    Form& form = window.binder().form();
    const ControlEntry* main = find_control(main_tabs);
    const ControlEntry* settings = find_control(settings_tabs);
    const ControlEntry* schemes = find_control(control::下拉框_皮肤);
    // The scheme shown at the start; it is given as the previous selection at each choice and is
    // restored at the end.
    const int first_scheme = form.selected(control::下拉框_皮肤);
    int written = 0;
    for (int scheme = 0; scheme < static_cast<int>(schemes->items.size()); ++scheme) {
        choose_scheme(window, scheme, first_scheme);
        const QString scheme_name = QString::fromStdString(schemes->items[static_cast<std::size_t>(scheme)]);
        // Counts the pictures within one scheme, starting again at 1 for each. Example: with pages
        // A, Settings (tabs x, y) and B, the files are 1-A, 2-Settings-x, 3-Settings-y and 4-B.
        int number = 1;
        for (int page = 0; page < static_cast<int>(main->items.size()); ++page) {
            form.set_tab_page(main_tabs, page);
            const QString title = QString::fromStdString(main->items[static_cast<std::size_t>(page)]);
            // The page that holds the settings' tabs is taken once per settings page.
            if (settings->page != main->items[static_cast<std::size_t>(page)]) {
                written += save(window, folder, QString("%1-%2-%3").arg(scheme_name).arg(number++).arg(title));
                continue;
            }
            for (int sub = 0; sub < static_cast<int>(settings->items.size()); ++sub) {
                form.set_tab_page(settings_tabs, sub);
                const QString sub_title = QString::fromStdString(settings->items[static_cast<std::size_t>(sub)]);
                written += save(window, folder,
                                QString("%1-%2-%3-%4").arg(scheme_name).arg(number++).arg(title, sub_title));
            }
        }
    }
    // Returns to the first scheme; the previous index given is the last item, the one the loop
    // ended on.
    choose_scheme(window, first_scheme, static_cast<int>(schemes->items.size()) - 1);
    // The settings tab is reset before the main tab, so the window ends on the first page of each.
    form.set_tab_page(settings_tabs, 0);
    form.set_tab_page(main_tabs, 0);
    settle(window);
    return written;
}

}  // namespace velmora
