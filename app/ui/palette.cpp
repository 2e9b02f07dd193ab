/*
 * Holds the theme-dependent colours and gives them to QML through one shared Palette object. Each
 * read asks ThemeModeNotifier for the current mode, so nothing is cached, and its darkChanged
 * signal is passed on as changed to make bindings read again.
 */
#include "app/ui/palette.h"

#include <QQmlEngine>

#include "app/client/log_entry.h"
#include "app/ui/theme_mode_notifier.h"

namespace vantrel::app {
namespace {

QColor rgb(QRgb value) {
    // fromRgb ignores the alpha byte, so six-digit values come out opaque.
    return QColor::fromRgb(value);
}

QColor blackAt(double opacity) {
    QColor c(Qt::black);
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

}  // namespace

QColor paletteColor(PaletteRole role, bool dark) {
    switch (role) {
        case PaletteRole::Accent:
            return rgb(0xF57C00);
        case PaletteRole::PrimaryText:
            return rgb(dark ? 0xEAF0F6 : 0x101827);
        case PaletteRole::SecondaryText:
            return rgb(dark ? 0xB8C1CC : 0x5D6B82);
        case PaletteRole::Muted:
            return rgb(dark ? 0x697584 : 0xB5BFCE);
        case PaletteRole::Hairline:
            return rgb(dark ? 0x253545 : 0xE1E6EF);
        case PaletteRole::ContentBackground:
            return rgb(dark ? 0x09131D : 0xF9FBFE);
        case PaletteRole::SidebarBackground:
            return rgb(dark ? 0x0E1A25 : 0xF7F9FC);
        case PaletteRole::Surface:
            return rgb(dark ? 0x111E2A : 0xFFFFFF);
        // White in both themes: opaque in light, only 4% in dark, so the background shows through.
        case PaletteRole::FieldFill: {
            QColor white(Qt::white);
            if (dark) white.setAlphaF(0.04f);
            return white;
        }
        case PaletteRole::PanelShadow:
            return blackAt(dark ? 0.26 : 0.06);
        case PaletteRole::ScreenBackground:
            return rgb(dark ? 0x111820 : 0xF5F5F5);
        case PaletteRole::FieldBorder:
            return rgb(dark ? 0x3A4A5A : 0xD0D0D0);
    }
    // Reached only for a value outside the enum; the result is an invalid QColor.
    return {};
}

// The three values equal Palette's warningOrange_, debugBlue_ and greenText_; change them together
// to keep log levels matching the rest.
QColor levelColor(const QString& level) {
    if (level == log_level::kWarning) return rgb(0xFF9900);
    if (level == log_level::kDebug) return rgb(0x4C9BFF);
    return rgb(0x11A63B);
}

Palette::Palette(QObject* parent) : QObject(parent) {
    connect(&ThemeModeNotifier::instance(), &ThemeModeNotifier::darkChanged, this,
            &Palette::changed);
}

Palette* Palette::create(QQmlEngine*, QJSEngine*) {
    static Palette palette;
    // The object is a static, so the QML engine must not delete it; each engine that asks gets
    // this same one.
    QQmlEngine::setObjectOwnership(&palette, QQmlEngine::CppOwnership);
    return &palette;
}

QColor Palette::color(PaletteRole role) const {
    return paletteColor(role, ThemeModeNotifier::instance().dark());
}

double Palette::avatarOpacity() const {
    return ThemeModeNotifier::instance().dark() ? 0.70 : 0.55;
}

double Palette::accentTint() const {
    return ThemeModeNotifier::instance().dark() ? 0.18 : 0.12;
}

QColor Palette::withOpacity(const QColor& c, double opacity) const {
    // Works on a copy, and an alpha that c already had is replaced, not multiplied.
    QColor result = c;
    result.setAlphaF(static_cast<float>(opacity));
    return result;
}

QColor Palette::levelColor(const QString& level) const {
    // The qualified name is needed: a plain levelColor would find this method and call itself
    // without end.
    return vantrel::app::levelColor(level);
}

}  // namespace vantrel::app
