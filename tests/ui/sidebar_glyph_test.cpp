// The sidebar's drawn glyphs: each page has an outline shape and a filled one; the outline
// leaves the shape's inside empty, the filled one covers it.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/ui/sidebar_glyph.h"

namespace vantrel::app::testing {
namespace {

// The glyph drawn at 48 by 48, as the sidebar's item draws it.
QImage draw(const QString& name) {
    const GlyphShape shape = sidebarGlyphShape(name);
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(2, 2);
    if (shape.outline)
        painter.strokePath(shape.path, QPen(Qt::black, 1.8));
    else
        painter.fillPath(shape.path, Qt::black);
    return image;
}

int paintedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128;
    return count;
}

TEST(SidebarGlyph, OutlineWhenNotSelectedFilledWhenSelected) {
    const struct {
        const char* page;
        QPoint inside;  // in the 48 by 48 picture, away from every edge and cut-out
    } cases[] = {
        {"house", {24, 25}},
        {"document", {24, 21}},
        {"shield", {24, 24}},
    };
    for (const auto& c : cases) {
        const QString filled = QString::fromLatin1(c.page);
        const QImage outlinePicture = draw(filled + "_outline");
        const QImage filledPicture = draw(filled);
        EXPECT_TRUE(sidebarGlyphShape(filled + "_outline").outline) << c.page;
        EXPECT_FALSE(sidebarGlyphShape(filled).outline) << c.page;
        EXPECT_GT(paintedPixels(outlinePicture), 150) << c.page;
        EXPECT_GT(paintedPixels(filledPicture), paintedPixels(outlinePicture)) << c.page;
        EXPECT_EQ(qAlpha(outlinePicture.pixel(c.inside)), 0) << c.page;
        EXPECT_EQ(qAlpha(filledPicture.pixel(c.inside)), 255) << c.page;
    }
    EXPECT_TRUE(sidebarGlyphShape("home").path.isEmpty());
}

}  // namespace
}  // namespace vantrel::app::testing
