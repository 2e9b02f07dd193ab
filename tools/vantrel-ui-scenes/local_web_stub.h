// A tiny loopback HTTP responder standing in for the public sites the controller probes: the
// geolocation resource answers a fixed place, every other path 204.
#pragma once

#include <QTcpServer>
#include <QUrl>

namespace vantrel::tools {

class LocalWebStub : public QObject {
  public:
    LocalWebStub();
    QUrl url(const QString& path) const;

  private:
    void serve(QTcpSocket* socket);
    QTcpServer server_;
};

}  // namespace vantrel::tools
