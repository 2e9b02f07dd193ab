/*
 * Turns two flags into three ring specifications and strokes them as circles around the item's
 * centre. The setters only store a value, signal it and schedule a repaint; paint() then asks
 * ringsFor() for fresh values, so nothing derived is cached.
 */
#include "app/ui/ring_painter.h"

#include <QPainter>

namespace vantrel::app {

// `dark` affects only the two thin rings and `active` only the thick one.
std::array<Ring, 3> ringsFor(bool active, bool dark) {
    const double faint = dark ? 0.20 : 0.12;
    return {Ring{72, 1, faint}, Ring{61, 1, faint}, Ring{50, 6, active ? 0.96 : 0.82}};
}

RingPainter::RingPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // The outer ring reaches 72 + 0.5 = 72.5 from the centre, 145 across, so 148 leaves 1.5 on
    // each side. The radii do not scale with the item.
    setImplicitSize(148, 148);
}

void RingPainter::setRingColor(const QColor& color) {
    if (ringColor_ == color) return;
    ringColor_ = color;
    emit ringColorChanged();
    update();
}

void RingPainter::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    emit activeChanged();
    update();
}

void RingPainter::setDark(bool dark) {
    if (dark_ == dark) return;
    dark_ = dark;
    emit darkChanged();
    update();
}

void RingPainter::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    for (const Ring& ring : ringsFor(active_, dark_)) {
        QColor color = ringColor_;
        color.setAlphaF(static_cast<float>(ring.opacity));
        painter->setPen(QPen(color, ring.strokeWidth));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(centre, ring.radius, ring.radius);
    }
}

}  // namespace vantrel::app
