// The colours every screen draws with: theme-dependent roles, and status colours that are the
// same in both themes.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

class QQmlEngine;
class QJSEngine;

namespace vantrel::app {

enum class PaletteRole {
    Accent,
    PrimaryText,
    SecondaryText,
    Muted,
    Hairline,
    ContentBackground,
    SidebarBackground,
    Surface,
    FieldFill,
    PanelShadow,
    ScreenBackground,
    FieldBorder,
};

QColor paletteColor(PaletteRole role, bool dark);

// Colour of a log level text: warning orange, debug blue, anything else green.
QColor levelColor(const QString& level);

// Palette of the current theme mode for QML; every role changes in one step with the mode.
class Palette : public QObject {
    Q_OBJECT
    // QtQuick has a type named Palette of its own.
    QML_NAMED_ELEMENT(AppPalette)
    QML_SINGLETON
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor primaryText READ primaryText NOTIFY changed)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY changed)
    Q_PROPERTY(QColor muted READ muted NOTIFY changed)
    Q_PROPERTY(QColor hairline READ hairline NOTIFY changed)
    Q_PROPERTY(QColor contentBackground READ contentBackground NOTIFY changed)
    Q_PROPERTY(QColor sidebarBackground READ sidebarBackground NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor fieldFill READ fieldFill NOTIFY changed)
    Q_PROPERTY(QColor panelShadow READ panelShadow NOTIFY changed)
    Q_PROPERTY(QColor screenBackground READ screenBackground NOTIFY changed)
    Q_PROPERTY(QColor fieldBorder READ fieldBorder NOTIFY changed)
    // Opacities that depend on the theme.
    Q_PROPERTY(double avatarOpacity READ avatarOpacity NOTIFY changed)
    Q_PROPERTY(double accentTint READ accentTint NOTIFY changed)
    Q_PROPERTY(QColor successGreen MEMBER successGreen_ CONSTANT)
    Q_PROPERTY(QColor greenText MEMBER greenText_ CONSTANT)
    Q_PROPERTY(QColor badgeGreen MEMBER badgeGreen_ CONSTANT)
    Q_PROPERTY(QColor badgeGreenBackground MEMBER badgeGreenBackground_ CONSTANT)
    Q_PROPERTY(QColor badgeRed MEMBER badgeRed_ CONSTANT)
    Q_PROPERTY(QColor badgeRedBackground MEMBER badgeRedBackground_ CONSTANT)
    Q_PROPERTY(QColor errorText MEMBER errorText_ CONSTANT)
    // A light red under the error banner's red text, in both themes.
    Q_PROPERTY(QColor errorBackground MEMBER errorBackground_ CONSTANT)
    Q_PROPERTY(QColor warningOrange MEMBER warningOrange_ CONSTANT)
    Q_PROPERTY(QColor debugBlue MEMBER debugBlue_ CONSTANT)
    Q_PROPERTY(QColor tileBlue MEMBER tileBlue_ CONSTANT)
    Q_PROPERTY(QColor tileGreen MEMBER tileGreen_ CONSTANT)
    Q_PROPERTY(QColor tilePurple MEMBER tilePurple_ CONSTANT)

  public:
    static Palette* create(QQmlEngine*, QJSEngine*);

    QColor accent() const { return color(PaletteRole::Accent); }
    QColor primaryText() const { return color(PaletteRole::PrimaryText); }
    QColor secondaryText() const { return color(PaletteRole::SecondaryText); }
    QColor muted() const { return color(PaletteRole::Muted); }
    QColor hairline() const { return color(PaletteRole::Hairline); }
    QColor contentBackground() const { return color(PaletteRole::ContentBackground); }
    QColor sidebarBackground() const { return color(PaletteRole::SidebarBackground); }
    QColor surface() const { return color(PaletteRole::Surface); }
    QColor fieldFill() const { return color(PaletteRole::FieldFill); }
    QColor panelShadow() const { return color(PaletteRole::PanelShadow); }
    QColor screenBackground() const { return color(PaletteRole::ScreenBackground); }
    QColor fieldBorder() const { return color(PaletteRole::FieldBorder); }
    double avatarOpacity() const;
    double accentTint() const;

    // Returns c with its alpha replaced by opacity (0..1).
    Q_INVOKABLE QColor withOpacity(const QColor& c, double opacity) const;
    Q_INVOKABLE QColor levelColor(const QString& level) const;

  signals:
    void changed();

  private:
    explicit Palette(QObject* parent = nullptr);
    QColor color(PaletteRole role) const;

    QColor successGreen_{0x12, 0xB5, 0x3A};
    QColor greenText_{0x11, 0xA6, 0x3B};
    QColor badgeGreen_{0x0B, 0x9F, 0x30};
    QColor badgeGreenBackground_{0xDD, 0xF6, 0xE2};
    QColor badgeRed_{0xC6, 0x28, 0x28};
    QColor badgeRedBackground_{0xFF, 0xE1, 0xE1};
    QColor errorText_{0xD3, 0x2F, 0x2F};
    QColor errorBackground_{0xFF, 0xEB, 0xEE};
    QColor warningOrange_{0xFF, 0x99, 0x00};
    QColor debugBlue_{0x4C, 0x9B, 0xFF};
    QColor tileBlue_{0x3D, 0x8B, 0xFD};
    QColor tileGreen_{0x12, 0xB5, 0x3A};
    QColor tilePurple_{0x8E, 0x5C, 0xF7};
};

}  // namespace vantrel::app
