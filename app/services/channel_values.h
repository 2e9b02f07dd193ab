// Conversion between the account service's JSON and channel values, at the app's edge.
#pragma once

#include <QJsonObject>
#include <QJsonValue>

#include "channel/value.h"

namespace vantrel::app {

// Whole JSON numbers become 32-bit integers when they fit, else 64-bit; other numbers stay
// floating point. Objects become maps with text keys in the object's order.
channel::Value toChannelValue(const QJsonValue& json);
channel::Value toChannelValue(const QJsonObject& json);

}  // namespace vantrel::app
