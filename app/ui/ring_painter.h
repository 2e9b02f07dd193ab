// Three static concentric rings around the status orb and the sign-in avatar. The opacities
// replace the ring colour's own alpha; the item repaints only when an input changes.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickPaintedItem>
#include <array>

namespace vantrel::app {

struct Ring {
    double radius;
    double strokeWidth;
    double opacity;
};

// Outer, middle, inner.
std::array<Ring, 3> ringsFor(bool active, bool dark);

class RingPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor ringColor READ ringColor WRITE setRingColor NOTIFY ringColorChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)

  public:
    explicit RingPainter(QQuickItem* parent = nullptr);

    QColor ringColor() const { return ringColor_; }
    void setRingColor(const QColor& color);
    bool active() const { return active_; }
    void setActive(bool active);
    bool dark() const { return dark_; }
    void setDark(bool dark);

    void paint(QPainter* painter) override;

  signals:
    void ringColorChanged();
    void activeChanged();
    void darkChanged();

  private:
    QColor ringColor_;
    bool active_ = false;
    bool dark_ = false;
};

}  // namespace vantrel::app
