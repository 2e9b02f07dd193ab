/*
 * Turns one set of figures into the finished texts and flags of the home page and keeps no state
 * between calls. homePageTexts fills the tiles, totals, expiry and badge itself, then takes the
 * location and the action button from two helpers. Translations are looked up on each call, so a
 * language change shows only once the texts are built again.
 */
#include "app/ui/home_page_texts.h"

#include <QCoreApplication>

#include "app/ui/display_format.h"

namespace vantrel::app {
namespace {

QString locationText(const HomePageFigures& f) {
    // Loading wins over a known location, so the earlier text is hidden meanwhile.
    if (f.locationLoading) return QCoreApplication::translate("HomePageTexts", "正在获取出口位置");
    if (f.hasOutletLocation) return f.outletLocationText;
    return QCoreApplication::translate("HomePageTexts", "出口位置未知");
}

// Needs a freshly made t: busy relies on the default empty glyph, the other branches on the
// default enabled button.
void setAction(const HomePageFigures& f, HomePageTexts& t) {
    if (f.busy) {
        t.actionLabel = QCoreApplication::translate("HomePageTexts", "操作中...");
        t.actionEnabled = false;
    } else if (f.connected) {
        t.actionLabel = QCoreApplication::translate("HomePageTexts", "停止服务");
        t.actionGlyph = QStringLiteral("power_settings_new");
    } else {
        t.actionLabel = QCoreApplication::translate("HomePageTexts", "启动服务");
        t.actionGlyph = QStringLiteral("play_arrow");
    }
}

}  // namespace

HomePageTexts homePageTexts(const HomePageFigures& f) {
    HomePageTexts t;
    // Stopped, the rates are a true zero, written as any other rate: "0.0 KB/s" both ways, so
    // the tiles do not change their form when the tunnel comes up.
    const QString rateUnit = QStringLiteral(" KB/s");
    t.downloadText = formatRate(f.connected ? f.downloadRate : 0) + rateUnit;
    t.uploadText = formatRate(f.connected ? f.uploadRate : 0) + rateUnit;
    // Zero is a real reading: 0 gives "0 ms", while -1 or no connection gives "-- ms".
    t.latencyText = f.connected && f.latencyMs >= 0 ? QString::number(f.latencyMs) + " ms"
                                                    : QStringLiteral("-- ms");
    t.totalsVisible = f.connected && (f.downlinkTotal > 0 || f.uplinkTotal > 0);
    if (t.totalsVisible) {
        t.totalsText = QCoreApplication::translate("HomePageTexts", "累计：下载 %1 / 上传 %2")
                           .arg(formatBytes(f.downlinkTotal), formatBytes(f.uplinkTotal));
    }
    t.expiryText = f.expiryDate.isEmpty() ? QStringLiteral("--") : f.expiryDate;
    // Zero days remaining still counts as valid; -1 is expired.
    t.badgePositive = f.daysRemaining >= 0;
    t.badgeText = t.badgePositive ? QCoreApplication::translate("HomePageTexts", "有效")
                                  : QCoreApplication::translate("HomePageTexts", "过期");
    t.locationText = locationText(f);
    setAction(f, t);
    return t;
}

}  // namespace vantrel::app
