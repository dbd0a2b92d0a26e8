/*
 * Turns and copies small pictures made in memory and checks the results pixel by pixel. The
 * rotation tests use one picture whose four corners differ in colour, so the corners alone tell
 * which way and how far it was turned. The blit test paints through a QPainter onto a filled image
 * and reads that image back once the painter is gone, which shows both what was copied and what
 * was left alone.
 */
#include "ui/controls/BitmapHelpers.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

const QRgb kTopLeft = qRgb(255, 0, 0);
const QRgb kTopRight = qRgb(0, 255, 0);
const QRgb kBottomLeft = qRgb(0, 0, 255);
const QRgb kBottomRight = qRgb(255, 255, 0);
const QRgb kWhite = qRgb(255, 255, 255);

// 200 × 100 with a distinct colour in each corner and a gradient elsewhere,
// so that any misplaced pixel shows.
QImage CornerPicture()
{
    QImage image(200, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            image.setPixel(x, y, qRgb(x, y * 2, 128));
    // The corners are set after the gradient, which writes every pixel and would otherwise paint
    // over them.
    image.setPixel(0, 0, kTopLeft);
    image.setPixel(199, 0, kTopRight);
    image.setPixel(0, 99, kBottomLeft);
    image.setPixel(199, 99, kBottomRight);
    return image;
}

TEST(RotateBitmap, QuarterTurnsArePermutations)
{
    const QImage source = CornerPicture();
    struct Case {
        float angle;
        QSize size;
        QRgb topLeft, topRight, bottomLeft, bottomRight;
    };
    // Positive angles turn counter-clockwise: at 90 the source's top right corner arrives at the
    // top left. -90 must equal 270 and 450 must equal 90, so angles outside one full turn are
    // wrapped.
    const Case cases[] = {
        {0, {200, 100}, kTopLeft, kTopRight, kBottomLeft, kBottomRight},
        {90, {100, 200}, kTopRight, kBottomRight, kTopLeft, kBottomLeft},
        {180, {200, 100}, kBottomRight, kBottomLeft, kTopRight, kTopLeft},
        {270, {100, 200}, kBottomLeft, kTopLeft, kBottomRight, kTopRight},
        {-90, {100, 200}, kBottomLeft, kTopLeft, kBottomRight, kTopRight},
        {450, {100, 200}, kTopRight, kBottomRight, kTopLeft, kBottomLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const QImage turned = RotateBitmap(source, c.angle);
        ASSERT_EQ(turned.size(), c.size);
        const int w = turned.width() - 1;
        const int h = turned.height() - 1;
        EXPECT_EQ(turned.pixel(0, 0), c.topLeft);
        EXPECT_EQ(turned.pixel(w, 0), c.topRight);
        EXPECT_EQ(turned.pixel(0, h), c.bottomLeft);
        EXPECT_EQ(turned.pixel(w, h), c.bottomRight);
    }

    // At 90 degrees the left column is the top row read from right to left.
    const QImage quarter = RotateBitmap(source, 90);
    // Row 0 of the left column is source x = 199, and row 199 is source x = 0. The assertion stops
    // at the first wrong pixel instead of reporting up to 200 of them.
    for (int y = 0; y < 200; ++y)
        ASSERT_EQ(quarter.pixel(0, y), source.pixel(199 - y, 0)) << y;
    EXPECT_EQ(RotateBitmap(source, 0), source.convertToFormat(QImage::Format_RGB32));
}

TEST(RotateBitmap, OtherAnglesGiveTheBoundingBoxWithWhiteCorners)
{
    const QImage turned = RotateBitmap(CornerPicture(), 30);
    // The box of a turned rectangle: 200 × cos 30 + 100 × sin 30 = 223.2 wide and 200 × sin 30 +
    // 100 × cos 30 = 186.6 high, with the fractions dropped.
    ASSERT_EQ(turned.size(), QSize(223, 186));
    EXPECT_EQ(turned.pixel(0, 0), kWhite);
    EXPECT_EQ(turned.pixel(222, 185), kWhite);
    // The source's middle lands near the middle of the result, not white.
    EXPECT_NE(turned.pixel(111, 93), kWhite);

    // The other direction gives the same box, since only the size of sine and cosine counts, not
    // the sign.
    const QImage negative = RotateBitmap(CornerPicture(), -30);
    EXPECT_EQ(negative.size(), QSize(223, 186));
    EXPECT_TRUE(RotateBitmap(QImage(), 30).isNull());
}

TEST(BlitBitmap, CopiesARectangleUnscaledAndReplacesWhatWasThere)
{
    QImage source(10, 10, QImage::Format_ARGB32);
    source.fill(qRgba(0, 0, 255, 255));
    source.setPixel(3, 4, qRgba(255, 0, 0, 100));  // translucent: must be copied, not blended
    QImage target(20, 20, QImage::Format_ARGB32);
    target.fill(qRgba(0, 255, 0, 255));
    {
        // The painter has its own block so that it has ended before the target's pixels are read.
        QPainter painter(&target);
        // Target position (5, 6), size 4 × 3, source offset (2, 3): this fills target x 5 to 8 and
        // y 6 to 8.
        BlitBitmap(source, painter, 5, 6, 4, 3, 2, 3);
        // An empty pixmap must draw nothing; it is asked to cover the whole target, so a fill of
        // any kind would spoil the checks below.
        BlitBitmap(QPixmap(), painter, 0, 0, 20, 20, 0, 0);
    }
    EXPECT_EQ(target.pixel(6, 7), qRgba(255, 0, 0, 100)) << "source (3, 4) at (5 + 1, 6 + 1)";
    EXPECT_EQ(target.pixel(5, 6), qRgba(0, 0, 255, 255));
    // The last pixel inside: 5 + 4 - 1 and 6 + 3 - 1.
    EXPECT_EQ(target.pixel(8, 8), qRgba(0, 0, 255, 255));
    EXPECT_EQ(target.pixel(9, 6), qRgba(0, 255, 0, 255)) << "outside the width";
    EXPECT_EQ(target.pixel(5, 9), qRgba(0, 255, 0, 255)) << "outside the height";

    QImage fromPixmap(20, 20, QImage::Format_ARGB32);
    fromPixmap.fill(Qt::white);
    {
        QPainter painter(&fromPixmap);
        BlitBitmap(QPixmap::fromImage(source), painter, 0, 0, 10, 10, 0, 0);
    }
    // Blending over white would have left an opaque pixel; an alpha of 100 shows that the pixmap
    // overload replaces too.
    EXPECT_EQ(fromPixmap.pixel(3, 4), qRgba(255, 0, 0, 100));
}

}  // namespace
