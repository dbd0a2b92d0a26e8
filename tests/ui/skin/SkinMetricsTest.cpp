/*
 * Pins the arithmetic that turns dialog units, font heights and packed colour values into Qt's
 * sizes and colours, mostly through tables of input and expected result. The font and look tests
 * instead read what Qt really resolved, so they depend on the fonts it finds and on the
 * application that main sets up before the tests run.
 */
#include "ui/skin/SkinColors.h"
#include "ui/skin/SkinMetrics.h"

#include <QApplication>
#include <QFontInfo>
#include <QStyle>
#include <gtest/gtest.h>

namespace {

TEST(SkinMetrics, DialogUnitsBecomePixels)
{
    struct Case {
        QSize units;
        QSize pixels;
    };
    // The results fit x * 6 / 4 and y * 13 / 8, rounded: 303 gives 454.5, so 455, and 89 gives
    // 144.6, so 145.
    const Case cases[] = {
        {{262, 168}, {393, 273}},   // the About box, which its picture fills exactly
        {{684, 377}, {1026, 613}},  // the main window
        {{303, 89}, {455, 145}},
        {{269, 249}, {404, 405}},
        {{7, 7}, {11, 11}},         // halves round up
        {{0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DluToPx(c.units), c.pixels) << c.units.width() << " x " << c.units.height();
        EXPECT_EQ(DluToPx(QPoint(c.units.width(), c.units.height())), QPoint(c.pixels.width(), c.pixels.height()));
    }
    // Width and height are converted on their own: 14 gives 22.75, so 23, whereas the difference
    // of the converted edges, 37 - 15, would be 22.
    EXPECT_EQ(DluToPx(QRect(7, 9, 50, 14)), QRect(11, 15, 75, 23));
}

TEST(SkinMetrics, MulDivRoundsHalvesAwayFromZero)
{
    EXPECT_EQ(MulDiv(7, 6, 4), 11);
    EXPECT_EQ(MulDiv(-7, 6, 4), -11);
    EXPECT_EQ(MulDiv(7, -6, 4), -11);
    EXPECT_EQ(MulDiv(5, 13, 8), 8);
    EXPECT_EQ(MulDiv(2000000000, 3, 4), 1500000000);  // the product needs 64 bits
    // 3000000000 is beyond a 32-bit int. The -1 returned here and for a zero divisor can also be a
    // real result, so it does not prove a failure.
    EXPECT_EQ(MulDiv(2000000000, 3, 2), -1);          // the result does not fit
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(SkinMetrics, FontHeightsBecomePixelSizes)
{
    struct Case {
        int logHeight;
        int pixels;
    };
    // A positive height is that of the whole cell and gives a smaller pixel size, 16 to 14; a
    // negative one is the character height and is taken as it is, -16 to 16.
    for (const Case c : {Case{15, 13}, Case{16, 14}, Case{14, 12}, Case{11, 10}, Case{-11, 11}, Case{-16, 16}})
        EXPECT_EQ(LogFontPixelSize(c.logHeight), c.pixels) << c.logHeight;
    // At 96 dpi a point is 96 / 72 pixels: 8 points give 10.67, so 11.
    EXPECT_EQ(PointsToPixelSize(8), 11);
    EXPECT_EQ(PointsToPixelSize(12), 16);
    EXPECT_EQ(PointsToPixelSize(16), 21);
    EXPECT_EQ(MakeFont("Arial", 16, true).pixelSize(), 14);
    EXPECT_TRUE(MakeFont("Arial", 16, true).bold());
}

TEST(SkinMetrics, ArialIsAFaceWithArialsAdvances)
{
    // QFontInfo tells which font was really matched, not which was asked for.
    const QFontInfo dialog(DialogFont());
    EXPECT_EQ(dialog.family(), "Liberation Sans");
    EXPECT_EQ(dialog.pixelSize(), 11);
}

TEST(SkinColors, EachColourFormKeepsItsChannels)
{
    struct Case {
        QColor got;
        QColor expected;
    };
    // A COLORREF has red in its lowest byte, so 0xFE5A3D is red 3D, green 5A, blue FE; the ARGB
    // form has blue there and alpha on top.
    const Case cases[] = {
        {ColorFromColorRef(0xFE5A3D), QColor(0x3D, 0x5A, 0xFE)},
        {ColorFromColorRef(0x252795), QColor(0x95, 0x27, 0x25)},
        {ColorFromColorRef(0x7A410A), QColor(0x0A, 0x41, 0x7A)},
        {ColorFromColorRef(0x0000FF), QColor(0xFF, 0x00, 0x00)},
        {ColorFromColorRef(0xFFFF00), QColor(0x00, 0xFF, 0xFF)},
        {ColorFromRawPixel(kWindowShapeKey), QColor(0xFF, 0xFF, 0x00)},
        {ColorFromArgb(0x52003366), QColor(0x00, 0x33, 0x66, 0x52)},
        {ColorFromArgb(0xFF0000FF), QColor(0x00, 0x00, 0xFF)},
        {ColorFromArgb(0x19800080), QColor(0x80, 0x00, 0x80, 0x19)},
        {WindowBackgroundColor(), QColor(0xF4, 0xF4, 0xF4)},
    };
    // rgba() includes alpha, so a lost transparency fails too.
    for (const Case& c : cases)
        EXPECT_EQ(c.got.rgba(), c.expected.rgba()) << c.got.name(QColor::HexArgb).toStdString();
}

TEST(SkinColors, TheLookIsFixed)
{
    // Relies on main having called ApplyProgramLook on the application before the tests.
    EXPECT_EQ(QApplication::style()->name(), "fusion");
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(palette.color(QPalette::Button), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(palette.color(QPalette::Dark), QColor(0xA0, 0xA0, 0xA0));
    EXPECT_EQ(palette.color(QPalette::Highlight), QColor(0x00, 0x78, 0xD7));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::ButtonText), QColor(0x6D, 0x6D, 0x6D));
    EXPECT_EQ(palette.color(QPalette::Base), QColor(0xFF, 0xFF, 0xFF));
}

}  // namespace
