/*
 * Joins the two stored texts on each call, without checking them.
 */
#include "outlet_location.h"

namespace vantrel::app {

QString OutletLocation::displayText() const {
    return place_ + QStringLiteral("  \u00B7  ") + countryCode_;
}

}  // namespace vantrel::app
