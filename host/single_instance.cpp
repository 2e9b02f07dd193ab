#include "host/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace vantrel::host {
namespace {

using namespace std::chrono_literals;

const QByteArray kShowRequest = "show\n";
const QByteArray kShownAnswer = "shown\n";
constexpr int kAnswerWaitMs = 3000;

#ifndef _WIN32
// The per-user runtime folder (mode 0700): no other user can see or take the names in it.
QString runtimeFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}
#endif

}  // namespace

SingleInstance::SingleInstance(QString lockPath, QString serverName)
    : lock_(std::move(lockPath)), serverName_(std::move(serverName)) {
    // Only a dead owner makes the lock stale: the program may run for weeks.
    lock_.setStaleLockTime(0ms);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::answer);
}

QString SingleInstance::userLockPath() {
#ifdef _WIN32
    // The temporary folder is the user's own on Windows.
    return QDir(QDir::tempPath()).filePath(QStringLiteral("vantrel-connect.lock"));
#else
    return QDir(runtimeFolder()).filePath(QStringLiteral("vantrel-connect.lock"));
#endif
}

QString SingleInstance::userServerName() {
#ifdef _WIN32
    // Pipe names are machine-wide: the user's profile folder tells users apart.
    const QByteArray user =
        QCryptographicHash::hash(QDir::homePath().toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("vantrel-connect-") + QString::fromLatin1(user.left(16));
#else
    return QDir(runtimeFolder()).filePath(QStringLiteral("vantrel-connect.socket"));
#endif
}

SingleInstance::Role SingleInstance::claim(std::chrono::milliseconds patience) {
    const QDeadlineTimer deadline(patience);
    for (;;) {
        if (becomeFirst()) return Role::First;
        if (askFirstToShow()) return Role::Handed;
        if (deadline.hasExpired()) {
            qWarning("Vantrel Connect is already running but does not answer; not starting again");
            return Role::Unknown;
        }
        QThread::msleep(100);
    }
}

void SingleInstance::stopAnswering() {
    server_.close();
}

bool SingleInstance::becomeFirst() {
    if (lock_.tryLock(0)) {
        // A socket file left by a killed program would make listening fail.
        QLocalServer::removeServer(serverName_);
    } else if (lock_.error() == QLockFile::LockFailedError) {
        return false;
    } else {
        // No lock can be made at all (no folder for it): running beats refusing to start.
        qWarning() << "single instance: cannot create the lock file, starting without it";
    }
    if (!server_.listen(serverName_))
        qWarning().noquote() << "single instance: cannot listen for later starts:"
                             << server_.errorString();
    return true;
}

bool SingleInstance::askFirstToShow() {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(kAnswerWaitMs)) return false;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(kAnswerWaitMs)) return false;
    QByteArray reply;
    while (!reply.endsWith('\n') && socket.waitForReadyRead(kAnswerWaitMs))
        reply += socket.readAll();
    return reply == kShownAnswer;
}

void SingleInstance::answer() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                // Nothing but the one short request is expected.
                if (socket->bytesAvailable() > kShowRequest.size()) socket->abort();
                return;
            }
            if (socket->readLine() == kShowRequest) {
                emit showRequested();
                socket->write(kShownAnswer);
            }
            socket->disconnectFromServer();
        });
    }
}

}  // namespace vantrel::host
