/*
 * Paints three skinned controls off screen with grab() and checks the pixels. The progress bar
 * gets one solid colour for its background and one for its fill, so a single row tells how far the
 * fill reaches. The combo box is compared whole with a picture that ExpectedCombo paints from the
 * same bitmap and text. For the group box, GapEnd follows the frame line to where it resumes after
 * the caption.
 */
#include "ControlTestKit.h"
#include "ui/controls/BmpProgCtrl.h"
#include "ui/controls/ComboBoxEx.h"
#include "ui/controls/XGroupBox.h"
#include "ui/skin/SkinArt.h"
#include "ui/skin/SkinColors.h"

#include <gtest/gtest.h>
#include <optional>

using namespace controltest;

namespace {

std::unique_ptr<CBmpProgCtrl> MakeBar(int width)
{
    auto bar = std::make_unique<CBmpProgCtrl>();
    bar->resize(width, 10);
    bar->SetBitmaps(SolidPixmap(width, 10, kRed), SolidPixmap(width, 10, kGreen));
    return bar;
}

// The last column the fill covers, −1 when none.
int LastFilledColumn(CBmpProgCtrl& bar)
{
    const QImage image = bar.grab().toImage();
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        const QRgb pixel = image.pixel(x, 5);
        EXPECT_TRUE(pixel == kRed || pixel == kGreen) << x;
        if (pixel == kGreen) {
            // A green pixel must directly follow the one before it. As last starts at −1, the
            // first must be column 0, so a late start or a hole fails here.
            EXPECT_EQ(last, x - 1) << "the fill is one run from the left";
            last = x;
        }
    }
    return last;
}

TEST(CBmpProgCtrl, FillsTheShareOfItsPosition)
{
    struct Case {
        int position;
        int lastFilled;
    };
    // The range is 0..100 unless set, and the filled width is rounded down: 292 × 50 / 100 = 146
    // columns, so the last is 145. Position 1 gives 2.92, so two columns, and 99 gives 289.08, so
    // the last is 288.
    const Case cases[] = {{50, 145}, {0, -1}, {100, 291}, {1, 1}, {99, 288}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        auto bar = MakeBar(292);
        ASSERT_TRUE(bar->SetPos(c.position));
        EXPECT_EQ(LastFilledColumn(*bar), c.lastFilled);
    }
}

TEST(CBmpProgCtrl, RefusesPositionsOutsideTheRangeAndSurvivesARangeOfOneValue)
{
    auto bar = MakeBar(292);
    ASSERT_TRUE(bar->SetPos(50));
    const QImage before = bar->grab().toImage();
    EXPECT_FALSE(bar->SetPos(101));
    EXPECT_FALSE(bar->SetPos(-1));
    EXPECT_EQ(bar->GetPos(), 50);
    EXPECT_EQ(bar->grab().toImage(), before);

    // A range 0..0 divides by nothing: it shows the background alone.
    auto single = MakeBar(292);
    single->SetRange(0, 0);
    ASSERT_TRUE(single->SetPos(0));
    EXPECT_EQ(LastFilledColumn(*single), -1);
    // The span is empty away from zero too: 5 − 5 is 0 just as 0 − 0 is, and again no column is
    // filled.
    single->SetRange(5, 5);
    ASSERT_TRUE(single->SetPos(5));
    EXPECT_EQ(LastFilledColumn(*single), -1);
}

// The expected face: the bitmap, and the text centred in the width less the
// arrow, one pixel down.
QImage ExpectedCombo(int faceId, const QColor& colour, const QString& text, const QFont& font)
{
    QImage image(180, 23, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, SkinBitmap(faceId));
    painter.setFont(font);
    painter.setPen(colour);
    // The arrow takes the right 14 of the 180 pixels, which leaves 166 to centre in.
    painter.drawText(QRect(0, 1, 166, 23), Qt::AlignCenter | Qt::TextSingleLine, text);
    return image;
}

TEST(ComboBoxEx, DrawsTheFaceAndTextOfItsLook)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    struct Case {
        bool disabledLook;
        int face;
        QColor colour;
    };
    const Case cases[] = {{false, 219, QColor(0, 0, 0)}, {true, 217, QColor(0xB7, 0xB7, 0xB7)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disabledLook);
        ComboBoxEx combo;
        combo.addItems({QStringLiteral("Word (*.docx)"), QStringLiteral("Excel (*.xlsx)")});
        combo.CreateTextFont(QStringLiteral("Arial"), false, 11);
        combo.SetDisabledLook(c.disabledLook);
        combo.resize(180, 23);
        // Comparing two QImages also compares their formats, so the grab is brought to the one
        // ExpectedCombo draws in.
        const QImage shown = combo.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(shown, ExpectedCombo(c.face, c.colour, QStringLiteral("Word (*.docx)"), font));

        // The text sits in the middle of the width less the arrow.
        const QImage face = ExpectedCombo(c.face, c.colour, QString(), font);
        // The face painted with an empty string differs from the shown picture just where text was
        // drawn. The start values are crossed, so right stays below left when no pixel differs.
        int left = 180, right = -1;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 180; ++x)
                if (shown.pixel(x, y) != face.pixel(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, left);
        EXPECT_NEAR((left + right) / 2.0, 166 / 2.0, 2.0);
    }
    EXPECT_NE(SkinBitmap(217).toImage(), SkinBitmap(219).toImage());
}

// The first column at which the frame line is drawn again after the caption,
// found from the right so that no pixel of the caption's text can pass for it.
std::optional<int> GapEnd(CXGroupBox& box)
{
    const QImage image = box.grab().toImage();
    const int lineY = box.CaptionHeight() / 2;
    const QRgb shadow = SysColor(SystemColor::BtnShadow).rgb();
    // Starts at column 197 for a width of 200, short of the frame's right edge. If that pixel is
    // not the shadow colour, no frame line was found and there is no column to return.
    int x = image.width() - 3;
    if (image.pixel(x, lineY) != shadow)
        return std::nullopt;
    while (x > 8 && image.pixel(x - 1, lineY) == shadow)
        --x;
    return x;
}

TEST(CXGroupBox, AnEmptyCaptionCutsNoGap)
{
    CXGroupBox box;
    box.resize(200, 100);
    box.grab();
    EXPECT_EQ(box.CaptionHeight(), 1);
    const QImage image = box.grab().toImage();
    for (int x = 0; x < 198; ++x)
        EXPECT_EQ(image.pixel(x, 0), SysColor(SystemColor::BtnShadow).rgb()) << x;
    EXPECT_EQ(image.pixel(1, 1), SysColor(SystemColor::BtnHighlight).rgb());
}

TEST(CXGroupBox, ANewCaptionKeepsTheOldGapUntilSetDefaultFont)
{
    CXGroupBox box;
    box.resize(300, 100);
    box.SetText(QStringLiteral("Conversion Settings"));
    const std::optional<int> longGap = GapEnd(box);
    ASSERT_TRUE(longGap);
    EXPECT_GT(*longGap, 60);

    box.SetText(QStringLiteral("A"));
    // The shorter text is set, but the line still resumes at the old column. The gap shrinks once
    // SetDefaultFont has run.
    EXPECT_EQ(GapEnd(box), longGap);

    box.SetDefaultFont();
    const std::optional<int> shortGap = GapEnd(box);
    ASSERT_TRUE(shortGap);
    EXPECT_LT(*shortGap, 30);
    // The gap starts at column 8, so a line that resumes at column 20 would mean a width of 12.
    EXPECT_EQ(box.CaptionGapWidth(), *shortGap - 8);
}

TEST(CXGroupBox, CaptionColourAndFrameStyles)
{
    CXGroupBox box;
    box.resize(200, 60);
    // hasColour wants an exact match, while smoothed edges blend with the background. Large, bold,
    // upright strokes leave pixels that are covered in full.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(18);
    font.setBold(true);
    box.setFont(font);
    box.SetText(QStringLiteral("IIII"));
    const auto hasColour = [&](QRgb colour) {
        const QImage image = box.grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == colour)
                    return true;
        return false;
    };
    EXPECT_TRUE(hasColour(SysColor(SystemColor::BtnText).rgb()));
    box.SetCaptionColor(ColorFromColorRef(0x808080));
    EXPECT_TRUE(hasColour(qRgb(0x80, 0x80, 0x80)));
    box.setEnabled(false);
    EXPECT_TRUE(hasColour(SysColor(SystemColor::GrayText).rgb()));
    // The frame's left and bottom lines, away from the caption.
    const QRgb shadow = SysColor(SystemColor::BtnShadow).rgb();
    EXPECT_EQ(PixelAt(box, 0, 45), shadow);
    EXPECT_EQ(PixelAt(box, 100, 58), shadow);

    // Both frame lines vanish, while the caption is still drawn, in grey because the box is still
    // disabled.
    box.SetFrameStyle(CXGroupBox::FrameStyle::None);
    EXPECT_NE(PixelAt(box, 0, 45), shadow);
    EXPECT_NE(PixelAt(box, 100, 58), shadow);
    EXPECT_TRUE(hasColour(SysColor(SystemColor::GrayText).rgb()));
}

}  // namespace
