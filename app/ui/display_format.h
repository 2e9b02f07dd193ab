// Texts for byte counts and transfer rates on the home page. Numbers are rounded half-up on
// their shortest decimal form, so 99.95 reads "100.0" (binary printf rounding would not).
#pragma once

#include <QString>
#include <QtGlobal>

namespace vantrel::app {

// "0 KB" for 0 or less; otherwise KB, MB or GB with one decimal.
QString formatBytes(qint64 bytes);

// A rate in KB/s without its unit: no decimals from 100 on, one decimal below.
QString formatRate(double kibPerSecond);

// Fixed-point text of value with the given number of decimals, half-way values rounded up
// (away from zero), "." as the decimal mark, no grouping.
QString formatFixedHalfUp(double value, int decimals);

}  // namespace vantrel::app
