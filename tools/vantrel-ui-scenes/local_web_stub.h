// A tiny loopback HTTP responder standing in for the public sites the controller probes: the
// geolocation resource answers a set place, every other path 204.
#pragma once

#include <QString>
#include <QTcpServer>
#include <QUrl>

namespace vantrel::tools {

class LocalWebStub : public QObject {
  public:
    LocalWebStub();
    QUrl url(const QString& path) const;

    // What the geolocation resource answers as the place.
    QString city = QStringLiteral("Tokyo");

  private:
    void serve(QTcpSocket* socket);
    QTcpServer server_;
};

}  // namespace vantrel::tools
