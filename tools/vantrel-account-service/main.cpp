// vantrel-account-service: the reference account service for tests and the local demo.
//   vantrel-account-service --accounts FILE [--listen HOST:PORT]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTextStream>

#include "account_server.h"
#include "account_store.h"

namespace {

bool parseListen(const QString& text, QHostAddress* address, quint16* port) {
    const qsizetype colon = text.lastIndexOf(':');
    if (colon <= 0) return false;
    bool ok = false;
    const uint number = text.mid(colon + 1).toUInt(&ok);
    if (!ok || number > 65535) return false;
    *port = static_cast<quint16>(number);
    return address->setAddress(text.left(colon));
}

}  // namespace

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

    vantrel::tools::AccountStore store;
    QString error;
    if (!store.load(parser.value("accounts"), &error)) {
        err << "vantrel-account-service: " << error << Qt::endl;
        return 1;
    }
    vantrel::tools::AccountServer server(store, out);
    const quint16 listening = server.listen(address, port);
    if (listening == 0) {
        err << "vantrel-account-service: cannot listen on " << parser.value("listen") << Qt::endl;
        return 1;
    }
    out << "listening on http://" << address.toString() << ':' << listening << Qt::endl;
    return app.exec();
}
