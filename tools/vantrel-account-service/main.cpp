// vantrel-account-service: the reference account service for tests and the local demo.
//   vantrel-account-service --accounts FILE [--listen HOST:PORT] [--admin-token-file FILE]
//                           [--request-timeout SECONDS] [--head-timeout SECONDS]
//                           [--token-lifetime SECONDS] [--session-lifetime SECONDS]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTextStream>
#include <optional>

#include "account_server.h"
#include "account_store.h"
#include "admin_access.h"
#include "http_server.h"

namespace {

// HOST:PORT, an IPv6 host in brackets or bare: [::]:8011, ::1:8011, 127.0.0.1:8011.
bool parseListen(const QString& text, QHostAddress* address, quint16* port) {
    // Splitting at the last colon lets a bare ::1:8011 give host ::1 and port 8011. No colon (-1)
    // and an empty host (0) are both refused.
    const qsizetype colon = text.lastIndexOf(':');
    if (colon <= 0) return false;
    bool ok = false;
    const uint number = text.mid(colon + 1).toUInt(&ok);
    if (!ok || number > 65535) return false;
    *port = static_cast<quint16>(number);
    // The brackets only mark off the host in the option's text and are not part of the address, so
    // [::]:8011 is parsed as "::".
    QString host = text.left(colon);
    if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
    // Only a numeric address is taken: a name such as localhost is not resolved and gives false,
    // by which time *port has already been written.
    return address->setAddress(host);
}

// The address as it goes into a URL: an IPv6 one in brackets.
QString urlHost(const QHostAddress& address) {
    // Without the brackets the address's own colons would run into the one before the port; ::1 on
    // port 8011 has to read [::1]:8011.
    const QString text = address.toString();
    return address.protocol() == QAbstractSocket::IPv6Protocol ? '[' + text + ']' : text;
}

// Writes a default in the form parseSeconds reads back: 10000 ms becomes "10", 1500 ms becomes
// "1.5".
QString secondsText(std::chrono::milliseconds duration) {
    return QString::number(std::chrono::duration<double>(duration).count());
}

// A positive number of seconds, fractions allowed.
std::optional<std::chrono::milliseconds> parseSeconds(const QString& text) {
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !(seconds > 0) || seconds > 365.0 * 24 * 3600) return std::nullopt;
    return std::chrono::milliseconds(static_cast<qint64>(seconds * 1000));
}

}  // namespace

// Returns 2 for unusable arguments and 1 when the token file, the accounts file or the listening
// socket fails. The objects built here live as long as the process, since the final run() does not
// return.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("vantrel-account-service");
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription("Reference account service for Vantrel Connect.");
    parser.addHelpOption();
    parser.addOption({"listen", "Address and port to listen on (port 0: any free one).",
                      "host:port", "127.0.0.1:8011"});
    parser.addOption({"accounts", "JSON file with the accounts and their configuration.", "file"});
    parser.addOption({"admin-token-file",
                      "File (readable by its owner only) holding the token the admin endpoints "
                      "take; without it they are off.",
                      "file"});
    // Option defaults are taken from default-constructed limits, so the help text and the values
    // used when an option is left out both follow the structs.
    const vantrel::tools::ServerLimits serverDefaults;
    parser.addOption({"request-timeout",
                      "Seconds a connection may stay silent, or leave its answer unread, before it "
                      "is closed (rounded up to whole seconds).",
                      "seconds", secondsText(serverDefaults.idleTimeout)});
    parser.addOption({"head-timeout",
                      "Seconds a request's head may take to arrive, counted from the opening of "
                      "the connection or the previous answer, however slowly it trickles in.",
                      "seconds", secondsText(serverDefaults.headTimeout)});
    const vantrel::tools::StoreLimits storeDefaults;
    parser.addOption({"token-lifetime", "Seconds a sign-in token stays valid.", "seconds",
                      secondsText(storeDefaults.tokenLifetime)});
    parser.addOption({"session-lifetime",
                      "Seconds a device session lives after its last heartbeat.", "seconds",
                      secondsText(storeDefaults.sessionLifetime)});
    // Answers --help and reports unknown options itself, ending the process in both cases.
    parser.process(app);

    if (!parser.isSet("accounts")) {
        err << "vantrel-account-service: --accounts FILE is required" << Qt::endl;
        return 2;
    }
    QHostAddress address;
    quint16 port = 0;
    if (!parseListen(parser.value("listen"), &address, &port)) {
        err << "vantrel-account-service: --listen needs host:port" << Qt::endl;
        return 2;
    }

    const auto requestTimeout = parseSeconds(parser.value("request-timeout"));
    const auto headTimeout = parseSeconds(parser.value("head-timeout"));
    const auto tokenLifetime = parseSeconds(parser.value("token-lifetime"));
    const auto sessionLifetime = parseSeconds(parser.value("session-lifetime"));
    // Options left out pass this check as well, because value() then returns the default text
    // registered above.
    if (!requestTimeout || !headTimeout || !tokenLifetime || !sessionLifetime) {
        err << "vantrel-account-service: --request-timeout, --head-timeout, --token-lifetime and "
               "--session-lifetime need a positive number of seconds"
            << Qt::endl;
        return 2;
    }

    QString error;
    std::optional<QByteArray> adminToken;
    if (parser.isSet("admin-token-file")) {
        // An unreadable token file ends the program here; carrying on would leave the admin
        // endpoints silently off although they were asked for.
        adminToken =
            vantrel::tools::AdminAccess::readToken(parser.value("admin-token-file"), &error);
        if (!adminToken) {
            err << "vantrel-account-service: " << error << Qt::endl;
            return 1;
        }
    }
    vantrel::tools::AccountStore store(
        {.tokenLifetime = *tokenLifetime, .sessionLifetime = *sessionLifetime});
    if (!store.load(parser.value("accounts"), &error)) {
        err << "vantrel-account-service: " << error << Qt::endl;
        return 1;
    }
    vantrel::tools::AccountServer accounts(store, out);
    // The handler captures accounts by reference, so accounts must be declared before the server
    // and outlive it. Limits not named in the initializer keep the defaults of ServerLimits.
    vantrel::tools::HttpServer server(
        [&accounts](const vantrel::tools::HttpRequest& request) {
            return accounts.handle(request);
        },
        {.idleTimeout = *requestTimeout, .headTimeout = *headTimeout});
    const quint16 listening = server.listen(address, port);
    if (listening == 0) {
        err << "vantrel-account-service: cannot listen on " << parser.value("listen") << Qt::endl;
        return 1;
    }
    // This has to follow listen(), because with port 0 the real port is known only now. It still
    // precedes the first request, as nothing is served before run().
    if (adminToken) accounts.setAdminAccess({*adminToken, address, listening});
    // Qt::endl flushes, so a program reading this through a pipe learns the chosen port at once.
    out << "listening on http://" << urlHost(address) << ':' << listening << Qt::endl;
    server.run();
}
