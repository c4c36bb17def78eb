#pragma once
// One running copy per user and home folder: the first copy listens on a local socket; a later copy tells it to
// show its window and ends.
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>

namespace velmora {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // The socket's name: the user's id and a digest of the home folder, in $XDG_RUNTIME_DIR when there is one
    // (a folder only the user can enter), else in the system's temporary folder.
    static QString socket_name();

    explicit SingleInstance(QObject* parent = nullptr);

    // True when another copy answered and was asked to show its window: this copy should end.
    bool ask_running_copy();
    // Listens for later copies; show_window runs on the GUI thread at each one's request. False when the socket
    // cannot be made (the program then runs on, alone or not).
    bool listen(std::function<void()> show_window);
    // Stops listening and removes the socket, as the program ends.
    void close() { server_.close(); }

private:
    QLocalServer server_;
    std::function<void()> show_window_;
};

}  // namespace velmora
