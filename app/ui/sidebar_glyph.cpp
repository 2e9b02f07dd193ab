/*
 * Builds glyphs as vector paths in a 24 by 24 box and scales them to the item. paint() passes the
 * name to sidebarGlyphShape(), which returns a path and whether to stroke or fill it; the colour
 * is applied only while painting. The path is rebuilt on each paint, so a changed name or colour
 * needs no more than the update() its setter requests.
 */
#include "app/ui/sidebar_glyph.h"

#include <QPainter>
#include <algorithm>

namespace vantrel::app {
namespace {

// One closed contour, mirrored about x = 12. The door, from x = 10 to 14 and up to y = 15, is a
// notch in that contour, so it stays open when filled and is traced when outlined.
QPainterPath housePath() {
    QPainterPath path;
    path.moveTo(12, 3.2);
    path.lineTo(3, 11.2);
    path.lineTo(5.5, 11.2);
    path.lineTo(5.5, 20.5);
    path.lineTo(10, 20.5);
    path.lineTo(10, 15);
    path.lineTo(14, 15);
    path.lineTo(14, 20.5);
    path.lineTo(18.5, 20.5);
    path.lineTo(18.5, 11.2);
    path.lineTo(21, 11.2);
    path.closeSubpath();
    return path;
}

// The top right corner is cut off from (14, 2.5) to (19.5, 8); the other three are rounded.
QPainterPath documentPage() {
    QPainterPath page;
    page.moveTo(7, 2.5);
    page.lineTo(14, 2.5);
    page.lineTo(19.5, 8);
    page.lineTo(19.5, 19.5);
    page.quadTo(19.5, 21.5, 17.5, 21.5);
    page.lineTo(7, 21.5);
    page.quadTo(4.5, 21.5, 4.5, 19.5);
    page.lineTo(4.5, 4.5);
    page.quadTo(4.5, 2.5, 7, 2.5);
    page.closeSubpath();
    return page;
}

// The page's fold and two text lines.
QPainterPath documentMarks() {
    QPainterPath marks;
    // The fold starts and ends exactly on the page's cut corner, so these points must move
    // together with those in documentPage().
    marks.moveTo(14, 2.5);
    marks.lineTo(14, 8);
    marks.lineTo(19.5, 8);
    marks.moveTo(8, 13);
    marks.lineTo(16, 13);
    marks.moveTo(8, 17);
    marks.lineTo(16, 17);
    return marks;
}

QPainterPath shieldPath() {
    QPainterPath path;
    path.moveTo(12, 2.2);
    path.lineTo(4, 5.2);
    path.lineTo(4, 11);
    // The two curves mirror each other about x = 12: each pair of x values adds up to 24, such as
    // 7.4 and 16.6.
    path.cubicTo(4, 16.1, 7.4, 20.6, 12, 21.8);
    path.cubicTo(16.6, 20.6, 20, 16.1, 20, 11);
    path.lineTo(20, 5.2);
    path.closeSubpath();
    return path;
}

// In units of the 24 box, so it grows with the glyph: 3.6 in an item 48 wide and high. Half of it
// falls outside an outlined path, which is why the paths keep clear of the box's edge.
constexpr qreal kStroke = 1.8;

}  // namespace

GlyphShape sidebarGlyphShape(const QString& name) {
    static const QString suffix = QStringLiteral("_outline");
    GlyphShape shape;
    shape.outline = name.endsWith(suffix);
    // "shield_outline" becomes "shield" with outline set; a name without the suffix is used whole
    // and filled.
    const QString base = shape.outline ? name.chopped(suffix.size()) : name;
    if (base == QLatin1String("house")) {
        shape.path = housePath();
    } else if (base == QLatin1String("document")) {
        if (shape.outline) {
            shape.path = documentPage();
            shape.path.addPath(documentMarks());
        } else {
            // The marks are cut out of the filled page so that it still reads as a document.
            QPainterPathStroker stroker;
            stroker.setWidth(kStroke);
            // subtracted() works on areas, so the open lines are first widened into bands as thick
            // as the outline's stroke.
            shape.path = documentPage().subtracted(stroker.createStroke(documentMarks()));
        }
    } else if (base == QLatin1String("shield")) {
        shape.path = shieldPath();
    }
    return shape;
}

SidebarGlyph::SidebarGlyph(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(24, 24);
}

void SidebarGlyph::setName(const QString& name) {
    if (name_ == name) return;
    name_ = name;
    emit nameChanged();
    update();
}

void SidebarGlyph::setColor(const QColor& color) {
    if (color_ == color) return;
    color_ = color;
    emit colorChanged();
    update();
}

void SidebarGlyph::paint(QPainter* painter) {
    const GlyphShape shape = sidebarGlyphShape(name_);
    if (shape.path.isEmpty()) return;
    painter->setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    // Centres the square in the item before scaling, while offsets are still in item units: 40 by
    // 24 gives side 24, a shift of (8, 0) and scale 1.
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(side / 24, side / 24);
    if (shape.outline) {
        painter->setPen(QPen(color_, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
    } else {
        painter->setPen(Qt::NoPen);
        painter->setBrush(color_);
    }
    painter->drawPath(shape.path);
}

}  // namespace vantrel::app
