// The process-wide theme mode (light or dark) that every screen reads, and the theme toggle
// that persists the choice as "darkMode".
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

class QQmlEngine;
class QJSEngine;

namespace vantrel::app {

class ThemeModeNotifier : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ThemeMode)
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    // The theme toggle names the other theme and shows a glyph for the current one.
    Q_PROPERTY(QString toggleTooltip READ toggleTooltip NOTIFY toggleTooltipChanged)
    Q_PROPERTY(QString toggleGlyph READ toggleGlyph NOTIFY darkChanged)

  public:
    static ThemeModeNotifier& instance();
    static ThemeModeNotifier* create(QQmlEngine*, QJSEngine*);

    bool dark() const { return dark_; }
    void setDark(bool dark);

    // Reads "darkMode" (absent counts as light) and sets the mode from it.
    void restoreFromPreferences();

    // Switches to the other theme and writes "darkMode". Without a usable preference store
    // the press has no effect; a failed write keeps the new mode for this run only.
    Q_INVOKABLE void toggleTheme();

    QString toggleTooltip() const;
    QString toggleGlyph() const;

  signals:
    void darkChanged();
    // The theme or the program's language changed.
    void toggleTooltipChanged();

  private:
    ThemeModeNotifier();
    bool dark_ = false;
};

}  // namespace vantrel::app
