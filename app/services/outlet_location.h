// Where the machine's traffic leaves the network, as the home page shows it.
#pragma once

#include <QString>

namespace vantrel::app {

class OutletLocation {
  public:
    // Both texts are expected non-empty; the lookup only builds complete locations.
    OutletLocation(QString place, QString countryCode)
        : place_(std::move(place)), countryCode_(std::move(countryCode)) {}

    // The city, or the country when no city is known.
    const QString& place() const { return place_; }
    // Upper case.
    const QString& countryCode() const { return countryCode_; }
    // "Tokyo  ·  JP"
    QString displayText() const;

    friend bool operator==(const OutletLocation&, const OutletLocation&) = default;

  private:
    QString place_;
    QString countryCode_;
};

}  // namespace vantrel::app
