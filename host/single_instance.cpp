#include "host/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include "host/native/local_peer.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "tunnel/os/system_paths.h"
#endif

namespace vantrel::host {
namespace {

using namespace std::chrono_literals;

const QByteArray kShowRequest = "show\n";
const QByteArray kShownAnswer = "shown\n";
constexpr int kAnswerWaitMs = 3000;

#ifndef _WIN32
// A directory, not a link, of this user's own that no one else may enter.
bool isPrivateFolder(const QByteArray& path) {
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

// `folder` made if missing (0700) and narrowed if it is the user's own with a wider mode;
// nothing when it then is not a private folder of this user.
std::optional<QString> makePrivateFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder.parent_path(), ignored);
    const QByteArray path = QByteArray::fromStdString(folder.string());
    if (::mkdir(path.constData(), 0700) != 0) {
        // An earlier one of this user's own with a wider mode is narrowed; anyone else's is
        // never used.
        struct stat status {};
        if (::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
            status.st_uid == ::geteuid()) {
            ::chmod(path.constData(), 0700);
        }
    }
    if (!isPrivateFolder(path)) return std::nullopt;
    return QString::fromLocal8Bit(path);
}

// The home folder of this process's account, from the password database: every start of the
// user finds the same one, whatever HOME and the XDG variables say (su, sudo -u, cron and
// services each set them differently). Nothing when the account has no home of its own.
std::optional<std::filesystem::path> accountHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/') {
        return std::nullopt;
    }
    struct stat status {};
    if (::stat(found->pw_dir, &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    return std::filesystem::path(found->pw_dir);
}

// Where the lock and the socket live: under the account's home, so that one program runs per
// user however it was started. Only an account without a home of its own falls back to the
// runtime folder when it is the user's own, else to the data folder. Never a shared folder or
// a relative name: whoever got to such a name first would hold the channel.
std::optional<QString> privateFolder() {
    if (const std::optional<std::filesystem::path> home = accountHome())
        return makePrivateFolder(*home / ".local" / "share" / "Vantrel" / "instance");
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && runtime[0] == '/' && isPrivateFolder(runtime)) {
        return QString::fromLocal8Bit(runtime);
    }
    return makePrivateFolder(tunnel::DataFolder() / "instance");
}

// The names carry the machine's: a home shared over the network holds one program per machine,
// and a lock of another machine's (whose process cannot be checked) blocks nobody here.
QString machineSuffix() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const QByteArray hash = QCryptographicHash::hash(QByteArray(host), QCryptographicHash::Sha256);
    return QString::fromLatin1(hash.toHex().left(12));
}

QString inPrivateFolder(const QString& name) {
    const std::optional<QString> folder = privateFolder();
    return folder ? QDir(*folder).filePath(name) : QString();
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
    return inPrivateFolder(QStringLiteral("vantrel-connect-") + machineSuffix() +
                           QStringLiteral(".lock"));
#endif
}

QString SingleInstance::userServerName() {
#ifdef _WIN32
    // Pipe names are machine-wide, and one worked out from what others know (the profile's
    // path) could be taken first by another user, keeping every later start waiting. A random
    // name kept beside the lock, in the user's own folder, is known to this user alone.
    return keptServerName(
        QDir(QDir::tempPath()).filePath(QStringLiteral("vantrel-connect.pipe-name")));
#else
    return inPrivateFolder(QStringLiteral("vantrel-connect-") + machineSuffix() +
                           QStringLiteral(".socket"));
#endif
}

QString SingleInstance::keptServerName(const QString& namePath) {
    static const QRegularExpression valid(QStringLiteral("^vantrel-connect-[0-9a-f]{32}$"));
    const auto read = [&namePath]() -> QString {
        QFile file(namePath);
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QString name = QString::fromLatin1(file.read(64)).trimmed();
        return valid.match(name).hasMatch() ? name : QString();
    };
    // A new name goes to a file of its own first and then takes the kept file's name only if
    // none is there: starts at the same moment all end up with the one name that won. A kept
    // file that holds no name is replaced once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (QString kept = read(); !kept.isEmpty()) return kept;
        if (attempt > 0) QFile::remove(namePath);
        QByteArray random(16, '\0');
        QRandomGenerator::system()->generate(random.begin(), random.end());
        const QByteArray name = "vantrel-connect-" + random.toHex();
        QFile fresh(namePath + QStringLiteral(".") +
                    QString::number(QCoreApplication::applicationPid()));
        const bool written = fresh.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
                             fresh.write(name) == name.size() && fresh.flush();
        fresh.close();
        if (written && fresh.rename(namePath)) return read();
        fresh.remove();
    }
    return read();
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
    if (serverName_.isEmpty() || lock_.fileName().isEmpty()) {
        qWarning(
            "single instance: no private folder for the lock and the socket, starting "
            "without them");
        return true;
    }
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
    if (!LocalPeerIsThisUser(socket.socketDescriptor(), LocalSide::Client)) {
        qWarning("single instance: the socket is another user's; not asking it");
        return false;
    }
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
        if (!LocalPeerIsThisUser(socket->socketDescriptor(), LocalSide::Server)) {
            socket->abort();
            continue;
        }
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
