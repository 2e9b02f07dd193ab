#include "admin_access.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include "secret_compare.h"

namespace vantrel::tools {
namespace {

// The names under which a request reaches the service from this machine: "localhost", and the
// listening address, or the loopback addresses when it listens on every address.
QList<QByteArray> hostNames(const QHostAddress& listenAddress) {
    QList<QHostAddress> addresses{listenAddress};
    if (listenAddress == QHostAddress::Any || listenAddress == QHostAddress::AnyIPv4 ||
        listenAddress == QHostAddress::AnyIPv6) {
        addresses = {QHostAddress(QHostAddress::LocalHost),
                     QHostAddress(QHostAddress::LocalHostIPv6)};
    }
    QList<QByteArray> names{"localhost"};
    for (const QHostAddress& address : addresses) {
        const QByteArray text = address.toString().toLower().toLatin1();
        names << (address.protocol() == QAbstractSocket::IPv6Protocol ? '[' + text + ']' : text);
    }
    return names;
}

}  // namespace

AdminAccess::AdminAccess(QByteArray token, const QHostAddress& listenAddress, quint16 port)
    : token_(std::move(token)) {
    for (const QByteArray& name : hostNames(listenAddress)) {
        hosts_ << name + ':' + QByteArray::number(port);
        if (port == 80) hosts_ << name;  // the default port may be left out
    }
}

std::optional<QByteArray> AdminAccess::readToken(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // Checked on the file that was opened, not on the path again (which may have been
    // replaced meanwhile): ours, and nobody else may read or write it.
    struct stat status {};
    if (::fstat(file.handle(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
        *error = QStringLiteral(
                     "%1 must be a file of the service's user that no other user may read or "
                     "write (chmod 600)")
                     .arg(path);
        return std::nullopt;
    }
    const QByteArray token = file.read(4096).trimmed();
    if (token.isEmpty()) {
        *error = QStringLiteral("%1 holds no token").arg(path);
        return std::nullopt;
    }
    return token;
}

std::optional<std::pair<int, QString>> AdminAccess::refusal(const HttpRequest& request) const {
    if (!enabled()) return std::pair(404, QStringLiteral("not found"));
    if (!request.peer.isLoopback()) {
        return std::pair(403, QStringLiteral("admin endpoints answer loopback only"));
    }
    if (!hosts_.contains(request.header("host").trimmed().toLower())) {
        return std::pair(403, QStringLiteral("admin endpoints answer only to the service's own "
                                             "address or localhost"));
    }
    const QByteArray authorization = request.header("authorization");
    const QByteArray prefix = "Bearer ";
    if (!authorization.startsWith(prefix) ||
        !sameSecret(QByteArrayView(authorization).sliced(prefix.size()), token_)) {
        return std::pair(401, QStringLiteral("admin endpoints need the admin token"));
    }
    return std::nullopt;
}

}  // namespace vantrel::tools
