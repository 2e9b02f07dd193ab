// The reference account service as a real child process on a free loopback port.
#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QUrl>

namespace vantrel::app::testing {

class ReferenceService {
  public:
    explicit ReferenceService(const QString& accountsFile);
    ~ReferenceService();

    QUrl baseUrl() const { return baseUrl_; }

    // Posts to an admin endpoint; true for status 200.
    bool admin(const QString& path, const QJsonObject& body);
    // What the service has logged since the previous call.
    QString output();
    // Ends the service; its port then refuses connections.
    void stop();

  private:
    QProcess process_;
    QUrl baseUrl_;
};

// Writes `json` to a file in `folder` and returns its path.
QString writeFile(const QString& folder, const QString& name, const QByteArray& json);

}  // namespace vantrel::app::testing
