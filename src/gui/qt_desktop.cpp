/*
 * Implements the Desktop interface with Qt and carries each call to the GUI thread. Most calls go
 * through on_gui, which blocks until the work has run and so can hand back an answer. Notices and
 * menus are queued without waiting. A popped-up menu reports each choice to Menus by the number of
 * the matching entry in Menus' own table. The X11 hot key calls hot_key_pressed_, and end_program
 * runs last_ before exiting at once.
 */
#include "gui/qt_desktop.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMessageBox>
#include <QThread>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

#include "app/autostart_entry.h"
#include "app/menus.h"
#include "gui/main_window.h"

namespace velmora {

namespace {

QString qtext(const std::string& text) { return QString::fromStdString(text); }

// False when no application exists, which on_gui takes as a reason to run the work directly.
bool on_gui_thread() { return QCoreApplication::instance() && QThread::currentThread() == qApp->thread(); }

QUrl url_of(const QString& target) {
    const QUrl url(target);
    // Addresses keep their scheme; everything else is a local path.
    if (url.isValid() && url.scheme().size() > 1) return url;
    return QUrl::fromLocalFile(target);
}

}  // namespace

QtDesktop::QtDesktop(MainWindow* window, Menus& menus) : window_(window), menus_(menus) {}

void QtDesktop::on_gui(const std::function<void()>& work) {
    if (on_gui_thread() || !QCoreApplication::instance()) {
        work();
        return;
    }
    // Blocks the caller until the GUI thread has run the work; a caller already on that thread
    // runs it above, since waiting on itself would never return.
    QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
}

void QtDesktop::show_notice(const std::string& text, const std::string& kind) {
    // The window may be gone by the time the queued call runs; the guarded pointer then drops the
    // notice.
    QPointer<MainWindow> window(window_);
    // Never waits: a worker reporting an outcome goes on at once.
    QMetaObject::invokeMethod(
        window_,
        [window, text = qtext(text), kind = qtext(kind)] {
            if (window) window->notices().show_notice(text, kind);
        },
        Qt::QueuedConnection);
}

void QtDesktop::pop_up_menu(const std::vector<std::string>& items, int width) {
    if (on_gui_thread())
        pop_up(items, width);
    else
        QMetaObject::invokeMethod(window_, [this, items, width] { pop_up(items, width); }, Qt::QueuedConnection);
}

void QtDesktop::pop_up(const std::vector<std::string>& items, int width) {
    // Closing the old menu hides it, so its aboutToHide handler reports it dismissed, and
    // WA_DeleteOnClose then deletes it.
    if (menu_) menu_->close();  // only one menu at a time
    // The numbers of the table built for these items: a choice is reported by number.
    const std::vector<MenuEntry> entries = menus_.items();
    auto* menu = new QMenu(window_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(width);
    for (std::size_t i = 0; i < items.size(); ++i) {
        QAction* action = menu->addAction(qtext(items[i]));
        // An item whose text differs from the table entry at the same place reports -1: with
        // entries A→3 and X→5, items A and B report 3 and -1.
        const int number = i < entries.size() && entries[i].text == items[i] ? entries[i].number : -1;
        QObject::connect(action, &QAction::triggered, menu,
                         [this, number] { menus_.on_command(MenuEvent::ItemChosen, number); });
    }
    QObject::connect(menu, &QMenu::aboutToHide, menu, [this] { menus_.on_command(MenuEvent::Dismissed, -1); });
    menu_ = menu;
    menu->popup(QCursor::pos());
}

bool QtDesktop::open(const std::string& path_or_address) {
    bool opened = false;
    on_gui([&] { opened = QDesktopServices::openUrl(url_of(qtext(path_or_address))); });
    return opened;
}

bool QtDesktop::reveal(const std::string& path) {
    const QFileInfo info(qtext(path));
    // A file opens its containing folder, so /a/b.txt gives /a; a folder opens itself.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    bool opened = false;
    on_gui([&] { opened = QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
    return opened;
}

std::string QtDesktop::clipboard_text() {
    std::string text;
    on_gui([&] { text = QGuiApplication::clipboard()->text().toStdString(); });
    return text;
}

void QtDesktop::set_clipboard_text(const std::string& text) {
    on_gui([&] { QGuiApplication::clipboard()->setText(qtext(text)); });
}

std::string QtDesktop::choose_folder(const std::string& title, const std::string& start_folder) {
    std::string folder;
    on_gui([&] {
        // An empty title gets the default prompt; a cancelled dialog yields an empty string.
        folder = QFileDialog::getExistingDirectory(window_, qtext(title.empty() ? "请选择一个文件夹" : title),
                                                   qtext(start_folder))
                     .toStdString();
    });
    return folder;
}

void QtDesktop::show_window() {
    on_gui([this] {
        window_->showNormal();
        window_->raise();
        window_->activateWindow();
    });
}

void QtDesktop::hide_window() {
    on_gui([this] { window_->hide(); });
}

bool QtDesktop::window_visible() {
    bool visible = false;
    on_gui([&] { visible = window_->isVisible(); });
    return visible;
}

bool QtDesktop::register_hot_key(const std::string& key) {
    // "F1" to "F12"
    const int number = key.size() >= 2 && key.size() <= 3 && key[0] == 'F' ? std::atoi(key.c_str() + 1) : 0;
    bool grabbed = false;
    on_gui([&] { grabbed = hot_key_.grab_function_key(number); });
    return grabbed;
}

bool QtDesktop::autostart_enabled() { return autostart_entry_exists(); }

bool QtDesktop::set_autostart(bool on) {
    return on ? write_autostart_entry(QCoreApplication::applicationFilePath().toStdString()) : remove_autostart_entry();
}

std::string QtDesktop::thumbnail_png(const std::string& bytes, int width, int height) {
    // Any failure, from a zero size to an undecodable picture, yields an empty string.
    if (width <= 0 || height <= 0) return {};
    // fromRawData wraps the bytes without copying; they outlive the reader, since both end with
    // this call.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer source(&data);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // Decoded straight at the card's size: a JPEG reader then skips most of the work, and a full-size picture
    // never sits in memory.
    const QSize full = reader.size();
    // A 4000 by 3000 picture asked for 200 by 200 decodes as 200 by 150; when the reader cannot
    // tell the size up front, the full picture is decoded and scaled afterwards.
    if (full.isValid()) reader.setScaledSize(full.scaled(width, height, Qt::KeepAspectRatio));
    QImage image;
    if (!reader.read(&image)) return {};
    const QImage scaled = full.isValid() ? image : image.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Stored without compression: deflating took the loaders twice as long as decoding the JPEG, and a
    // thumbnail lives only while its card is on screen.
    if (!scaled.save(&buffer, "PNG", 100)) return {};
    return png.toStdString();
}

void QtDesktop::notify(const std::string& title, const std::string& body) {
    static const QString service = QStringLiteral("org.freedesktop.Notifications");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service)) return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                                      service, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("org.velmora.Velmora")}};
    // The arguments are the app name, 0 for a new notification rather than a replacement, the icon
    // name, summary, body, no actions, the hints and -1 for the server's default timeout; the call
    // does not wait for a reply.
    call << QStringLiteral("Velmora") << 0u << QStringLiteral("org.velmora.Velmora") << qtext(title) << qtext(body)
         << QStringList() << hints << -1;
    bus.asyncCall(call);
}

bool QtDesktop::confirm(const std::string& question) {
    bool yes = false;
    on_gui([&] {
        yes = QMessageBox::question(window_, QStringLiteral("Velmora"), qtext(question),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    });
    return yes;
}

void QtDesktop::end_program(int code) {
    // last_ runs only when ending from the GUI thread; std::_Exit skips atexit handlers,
    // destructors and stream flushing, hence the fflush of every C stream first.
    if (last_ && on_gui_thread()) last_();
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace velmora
