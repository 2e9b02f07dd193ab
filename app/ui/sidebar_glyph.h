// The sidebar's page glyphs (house, document, shield), drawn rather than taken from the icon
// font: the font has only filled shapes, and the sidebar shows an outline when a page is not
// selected and the filled shape when it is.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>

namespace vantrel::app {

// The shape of a glyph name: "house", "document" or "shield", each filled, or with the suffix
// "_outline" drawn as an outline. Coordinates are in a 24 by 24 box; an unknown name is empty.
struct GlyphShape {
    QPainterPath path;
    bool outline = false;
};
GlyphShape sidebarGlyphShape(const QString& name);

class SidebarGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

  public:
    explicit SidebarGlyph(QQuickItem* parent = nullptr);

    const QString& name() const { return name_; }
    void setName(const QString& name);
    const QColor& color() const { return color_; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

  signals:
    void nameChanged();
    void colorChanged();

  private:
    QString name_;
    QColor color_{Qt::black};
};

}  // namespace vantrel::app
