// What the home page shows for a set of controller figures: the tile values, the totals line,
// the expiry row, the location pill and the action button.
#pragma once

#include <QString>
#include <QtGlobal>

namespace vantrel::app {

struct HomePageFigures {
    bool connected = false;
    bool busy = false;
    double downloadRate = 0;  // KiB/s
    double uploadRate = 0;
    int latencyMs = -1;  // negative: none
    qint64 downlinkTotal = 0;
    qint64 uplinkTotal = 0;
    QString expiryDate;
    int daysRemaining = 0;
    bool hasOutletLocation = false;
    QString outletLocationText;
    bool locationLoading = false;
};

struct HomePageTexts {
    QString downloadText;
    QString uploadText;
    QString latencyText;
    bool totalsVisible = false;
    QString totalsText;
    QString expiryText;
    QString badgeText;
    bool badgePositive = true;
    QString locationText;
    QString actionLabel;
    QString actionGlyph;  // empty while busy: the spinner takes its place
    bool actionEnabled = true;

    friend bool operator==(const HomePageTexts&, const HomePageTexts&) = default;
};

HomePageTexts homePageTexts(const HomePageFigures& figures);

}  // namespace vantrel::app
