/*
 * Checks the skin's pictures by drawing them by id with RenderSkinArt and comparing the pixels
 * with the catalogue's sizes and with the pixmaps that SkinBitmap and SkinBitmapForRatio hand out.
 * Two tests walk all of SkinCatalogue(), so a new entry is covered once it is listed; the others
 * pin ids with special rules, such as the icons, the cursor and the window corner. Equal cache
 * keys stand for one shared pixmap, which is more than equal pixels. The last test lays the
 * catalogue out on a sheet and fails only if the file cannot be saved.
 */
#include "ui/skin/SkinArt.h"
#include "ui/skin/SkinColors.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace {

// The strip holds four equal frames side by side. The width must divide by 4, or the division
// drops the last columns; in a strip 96 wide, frame 2 is the 24 columns from x = 48.
QImage Frame(const QImage& strip, int index)
{
    const int width = strip.width() / 4;
    return strip.copy(index * width, 0, width, strip.height());
}

TEST(SkinArt, EveryCataloguedPictureHasItsSizeAndIsDrawnAlike)
{
    std::set<int> ids;
    for (const SkinArtEntry& entry : SkinCatalogue()) {
        SCOPED_TRACE(entry.id);
        // insert() reports false in second when the id is already in the set.
        EXPECT_TRUE(ids.insert(entry.id).second) << "listed twice";
        const QImage image = RenderSkinArt(entry.id);
        // An ASSERT leaves the whole test, so the entries after a picture that cannot be drawn go
        // unchecked.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), entry.size);
        EXPECT_EQ(SkinBitmap(entry.id).size(), entry.size);
        EXPECT_EQ(RenderSkinArt(entry.id), image) << "drawing depends on something besides the id";

        if (entry.kind == SkinArtKind::Strip) {
            // Must hold before Frame is used, as Frame divides without looking at the remainder.
            ASSERT_EQ(entry.size.width() % 4, 0);
            for (int a = 0; a < 4; ++a)
                for (int b = a + 1; b < 4; ++b)
                    EXPECT_NE(Frame(image, a), Frame(image, b)) << "frames " << a << " and " << b;
        }
        if (entry.kind == SkinArtKind::Bitmap) {
            // Bitmaps are opaque, as the windows copy them over their own pixels.
            const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
            // ASSERT rather than EXPECT, so a transparent picture gives one failure and not one
            // for each pixel.
            for (int y = 0; y < argb.height(); ++y)
                for (int x = 0; x < argb.width(); ++x)
                    ASSERT_EQ(qAlpha(argb.pixel(x, y)), 255) << x << ", " << y;
        }
    }
    // Named by the radio descriptors but never loaded: no picture.
    for (const int unused : {231, 232, 233, 235, 236, 237})
        EXPECT_EQ(FindSkinArt(unused), nullptr) << unused;
    // An id outside the catalogue gives a null pixmap.
    EXPECT_TRUE(SkinBitmap(99999).isNull());
}

TEST(SkinArt, IconsAndTheCursor)
{
    EXPECT_NE(RenderSkinArt(147), RenderSkinArt(142)) << "the lock must show";
    const std::set<int> checkBoxes = {226, 227, 228, 229};
    for (const int a : checkBoxes) {
        for (const int b : checkBoxes) {
            // Takes each pair once, 6 of the 16 combinations, and keeps a picture from being
            // compared with itself.
            if (a < b) {
                EXPECT_NE(RenderSkinArt(a), RenderSkinArt(b)) << a << " and " << b;
            }
        }
    }

    const QIcon program = SkinIcon(128);
    const QList<QSize> sizes = program.availableSizes();
    for (const int size : kProgramIconSizes)
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    // Comparing whole lists also proves that there is no second size.
    EXPECT_EQ(SkinIcon(142).availableSizes(), QList<QSize>{QSize(24, 24)});
    EXPECT_TRUE(SkinIcon(165).isNull()) << "a strip is no icon";

    const QCursor cursor = SkinCursor(266);
    EXPECT_EQ(cursor.hotSpot(), QPoint(15, 15));
    const QImage picture = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(picture.size(), QSize(32, 32));
    // The hot spot lies on an opaque black pixel, while the two opposite corners tested below are
    // fully transparent.
    EXPECT_EQ(picture.pixel(15, 15), qRgba(0, 0, 0, 255));
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(31, 31)), 0);
}

TEST(SkinArt, WindowCornerCarriesTheShapeKeyOutsideItsCurve)
{
    const QImage corner = RenderSkinArt(205).convertToFormat(QImage::Format_RGB32);
    // pixel() returns 0xFF in the top byte for an RGB32 image; the mask leaves the 24 colour bits
    // to compare with the key.
    const auto isKey = [&](int x, int y) { return (corner.pixel(x, y) & 0xFFFFFF) == kWindowShapeKey; };
    EXPECT_TRUE(isKey(0, 0));
    EXPECT_TRUE(isKey(1, 0));
    EXPECT_TRUE(isKey(0, 1));
    EXPECT_FALSE(isKey(4, 0)) << "the top row reaches the corner's right edge";
    EXPECT_FALSE(isKey(0, 4));
    EXPECT_FALSE(isKey(4, 4));
    EXPECT_FALSE(isKey(2, 2));
}

// Blocks of ratio x ratio pixels whose pixels are not all alike: a picture
// enlarged from one pixel per unit has none.
int DetailedBlocks(const QImage& image, int ratio)
{
    int detailed = 0;
    // Only whole blocks count: with ratio 2 and a width of 5, blocks start at x = 0 and 2, and
    // column 4 is left out.
    for (int y = 0; y + ratio <= image.height(); y += ratio)
        for (int x = 0; x + ratio <= image.width(); x += ratio) {
            bool same = true;
            // Both loops stop at the first pixel that differs from the block's top left one.
            for (int dy = 0; same && dy < ratio; ++dy)
                for (int dx = 0; same && dx < ratio; ++dx)
                    same = image.pixel(x + dx, y + dy) == image.pixel(x, y);
            detailed += same ? 0 : 1;
        }
    return detailed;
}

TEST(SkinArt, AScaledScreenGetsEveryPictureDrawnWithItsPixelsAtTheCatalogueSize)
{
    constexpr int kFrameCornerId = 205;
    for (const SkinArtEntry& entry : SkinCatalogue()) {
        SCOPED_TRACE(entry.id);
        // At ratio 1 the ordinary cached pixmap itself must come back, not a copy drawn again.
        EXPECT_EQ(SkinBitmapForRatio(entry.id, 1.0).cacheKey(), SkinBitmap(entry.id).cacheKey());
        const QPixmap sharp = SkinBitmapForRatio(entry.id, 2.0);
        // This size is the pixels divided by the pixmap's own ratio, so a 48 x 48 pixmap must
        // carry ratio 2 to be laid out as 24 x 24.
        EXPECT_EQ(sharp.deviceIndependentSize().toSize(), entry.size);
        // Cursors and the frame corner keep one pixel per unit at ratio 2 too, so the doubled size
        // expected further down does not apply to them.
        if (entry.kind == SkinArtKind::Cursor || entry.id == kFrameCornerId) {
            EXPECT_EQ(sharp.cacheKey(), SkinBitmap(entry.id).cacheKey()) << "painted pixel by pixel";
            continue;
        }
        EXPECT_EQ(sharp.size(), entry.size * 2);
        EXPECT_EQ(SkinBitmapForRatio(entry.id, 1.5).cacheKey(), sharp.cacheKey()) << "ratios round up";
        if (entry.kind == SkinArtKind::Bitmap) {
            const QImage argb = sharp.toImage().convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < argb.height(); ++y)
                for (int x = 0; x < argb.width(); ++x)
                    ASSERT_EQ(qAlpha(argb.pixel(x, y)), 255) << x << ", " << y;
        }
    }
    // The largest pieces on the screen: caption, tool buttons, the About
    // picture and the navigation panel carry detail finer than a unit.
    for (const int id : {211, 165, 167, 173, 183, 204, 258}) {
        const QImage image = SkinBitmapForRatio(id, 2.0).toImage().convertToFormat(QImage::Format_RGB32);
        // A plain enlargement would score 0; at least 11 blocks must differ inside.
        EXPECT_GT(DetailedBlocks(image, 2), 10) << id;
    }
}

TEST(SkinArt, CachedPicturesAreShared)
{
    EXPECT_EQ(SkinBitmap(165).cacheKey(), SkinBitmap(165).cacheKey());
    // QImage's comparison also fails on different formats, so the fresh drawing is first brought
    // to the format the pixmap yields.
    EXPECT_EQ(SkinBitmap(165).toImage(), RenderSkinArt(165).convertToFormat(SkinBitmap(165).toImage().format()));
}

// For a person to look at: every catalogued picture on one sheet, small ones
// enlarged (without smoothing) so that their pixels can be judged, written
// into the build folder.
TEST(SkinArt, WritesTheContactSheet)
{
    const int sheetWidth = 1400;
    const int gap = 14;
    const int labelHeight = 16;
    // Whole-number enlargement from 1 to 4: a width of 24 gives 10, cut to 4; 100 gives 2; 393
    // gives 0, raised to 1. The width must not be zero.
    const auto scaleOf = [](const QSize& size) { return std::clamp(240 / size.width(), 1, 4); };
    // Points at the catalogue's own entry, which must stay in place until the painting loop is
    // done.
    struct Placed {
        const SkinArtEntry* entry;
        QPoint at;
    };
    QFont font("Arial");
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    const auto labelOf = [&](const SkinArtEntry& entry) {
        const int scale = scaleOf(entry.size);
        return scale > 1 ? QString("%1 %2 (x%3)").arg(entry.id).arg(entry.what).arg(scale)
                         : QString("%1 %2").arg(entry.id).arg(entry.what);
    };
    // Places are worked out before anything is painted, because the sheet's height is known only
    // after the last row.
    std::vector<Placed> placed;
    int x = gap, y = gap, rowHeight = 0;
    for (const SkinArtEntry& entry : SkinCatalogue()) {
        const QSize shown = entry.size * scaleOf(entry.size);
        const QSize cell(std::max(shown.width(), metrics.horizontalAdvance(labelOf(entry))),
                         shown.height() + labelHeight);
        // A cell that would end beyond 1386 starts a new row, below the tallest cell of the row
        // just closed.
        if (x + cell.width() > sheetWidth - gap) {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        placed.push_back({&entry, QPoint(x, y)});
        x += cell.width() + gap;
        rowHeight = std::max(rowHeight, cell.height());
    }
    // The last 140 pixels, from iconY down, are the row of program icons.
    QImage sheet(sheetWidth, y + rowHeight + gap + 140, QImage::Format_ARGB32);
    sheet.fill(QColor(0xD8, 0xDC, 0xE2));
    QPainter painter(&sheet);
    painter.setFont(font);
    for (const Placed& p : placed) {
        const int scale = scaleOf(p.entry->size);
        const QImage image = RenderSkinArt(p.entry->id);
        const QSize shown = image.size() * scale;
        // A checkerboard under each picture shows its transparent pixels.
        for (int cy = 0; cy < shown.height(); cy += 4)
            for (int cx = 0; cx < shown.width(); cx += 4)
                painter.fillRect(p.at.x() + cx, p.at.y() + cy, std::min(4, shown.width() - cx),
                                 std::min(4, shown.height() - cy),
                                 ((cx + cy) / 4) % 2 ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xCC, 0xCC, 0xCC));
        painter.drawImage(QRect(p.at, shown), image);
        painter.setPen(Qt::black);
        // The y given to drawText is the baseline, so 12 puts the label inside the 16 pixels kept
        // for it.
        painter.drawText(QPoint(p.at.x(), p.at.y() + shown.height() + 12), labelOf(*p.entry));
    }
    // The program's icon at each of its sizes.
    int iconX = gap;
    const int iconY = y + rowHeight + gap;
    for (const int size : kProgramIconSizes) {
        painter.drawImage(iconX, iconY, RenderSkinIcon(128, size));
        iconX += size + gap;
    }
    // The painter must let go of the sheet before it is saved.
    painter.end();
    const QString path = QStringLiteral(PW_BINARY_DIR "/skin-contact-sheet.png");
    ASSERT_TRUE(sheet.save(path)) << path.toStdString();
    std::printf("contact sheet: %s\n", path.toStdString().c_str());
}

}  // namespace
