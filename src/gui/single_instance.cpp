/*
 * Keeps one running copy per user and home folder by means of a local socket whose name both
 * copies derive in the same way. A starting copy calls ask_running_copy first: if a listener
 * answers within three seconds, it sends "show\n" and the caller ends. Otherwise listen opens the
 * server under that name. For each client, it runs show_window when the first whole line equals
 * that request, then drops the connection.
 */
#include "gui/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

#include <unistd.h>

#include "foundation/home_folder.h"

namespace velmora {

namespace {

constexpr char kShowRequest[] = "show\n";
constexpr int kWaitMs = 3000;

}  // namespace

QString SingleInstance::socket_name() {
    const QByteArray home = QByteArray::fromStdString(home_folder());
    // The first 16 hex digits of the SHA-256 of the home folder, so different home folders get
    // different sockets.
    const QString digest = QCryptographicHash::hash(home, QCryptographicHash::Sha256).toHex().left(16);
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Used when the variable is unset or names a folder that does not exist.
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::tempPath();
    return folder + QStringLiteral("/velmora-%1-%2").arg(::getuid()).arg(digest);
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

bool SingleInstance::ask_running_copy() {
    QLocalSocket socket;
    socket.connectToServer(socket_name());
    if (!socket.waitForConnected(kWaitMs)) return false;
    socket.write(kShowRequest);
    // Waits for the request to leave before disconnecting, so the line is not lost.
    socket.waitForBytesWritten(kWaitMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen(std::function<void()> show_window) {
    show_window_ = std::move(show_window);
    // Only the same user may connect to the socket.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = socket_name();
    if (!server_.listen(name)) {
        // What is left of a copy that did not end cleanly: nobody answers on it any more.
        QLocalServer::removeServer(name);
        if (!server_.listen(name)) return false;
    }
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // readyRead fires again as more data arrives, so a partial line waits. Any full
                // line, whether or not it matches, ends the connection.
                if (!socket->canReadLine()) return;
                if (socket->readLine() == kShowRequest && show_window_) show_window_();
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

}  // namespace velmora
