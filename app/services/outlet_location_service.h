// Asks the GeoJS IP geolocation service where the traffic currently leaves the network.
#pragma once

#include <qcoro/qcorotask.h>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <optional>

#include "app/services/outlet_location.h"
#include "app/services/service_timings.h"

namespace vantrel::app {

class OutletLocationService : public QObject {
    Q_OBJECT
  public:
    explicit OutletLocationService(QUrl endpoint, ServiceTimings timings = {},
                                   QObject* parent = nullptr);

    // Nothing on any failure: transport, time-out, status, undecodable or incomplete data.
    // Lookups may overlap; each caller applies its own result.
    QCoro::Task<std::optional<OutletLocation>> load();
    // Closes the client; later lookups give nothing.
    void dispose();

  private:
    QNetworkAccessManager client_;
    QUrl endpoint_;
    ServiceTimings timings_;
    bool disposed_ = false;
};

// Reads a geolocation answer; the reason for giving nothing goes to the debug log only.
std::optional<OutletLocation> parseOutletLocation(int status, const QByteArray& contentType,
                                                  const QByteArray& body);

}  // namespace vantrel::app
