/*
 * Draws the program's icons as vector shapes on a grid of 24 × 24 units. DrawGlyph fits that grid
 * into the caller's box and then offers the glyph to the file, view and area groups in turn. A
 * group returns true once it has drawn the glyph and false if it has no case for it, which passes
 * the glyph on. The small helpers set their own pen and brush, so a case that draws after one of
 * them cannot count on its earlier pen.
 */
#include "ui/skin/ArtGlyphs.h"

#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>

namespace art {

namespace {

QPen Line(const QColor& color, double width = 2.0)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Draws the frame and then only the inner lines, so 1 × 1 gives a plain frame, which the line
// tools use.
void Grid(QPainter& p, const QColor& ink, const QRectF& r, int columns, int rows)
{
    p.setPen(Line(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    for (int c = 1; c < columns; ++c) {
        // The width is multiplied in first to keep the division in floating point; c / columns
        // alone would be an integer 0. For a grid at x 2, 15 wide, with 3 columns, the lines fall
        // at 7 and 12.
        const double x = r.left() + r.width() * c / columns;
        p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    }
    for (int row = 1; row < rows; ++row) {
        const double y = r.top() + r.height() * row / rows;
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }
}

void Magnifier(QPainter& p, const QColor& ink, const QPointF& centre, double radius)
{
    p.setPen(Line(ink, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
    // On the diagonal the circle lies at about 0.707 of the radius, so 0.72 starts the handle
    // right at the rim. A lens at (10, 10) with radius 6.5 has its handle from 14.68 to 19.88 on
    // both axes.
    const QPointF start = centre + QPointF(radius * 0.72, radius * 0.72);
    p.setPen(Line(ink, 3));
    p.drawLine(start, start + QPointF(radius * 0.8, radius * 0.8));
}

// Fills a triangle without an outline and leaves the painter with no pen.
void Arrowhead(QPainter& p, const QColor& color, const QPointF& tip, const QPointF& back1, const QPointF& back2)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(QPolygonF({tip, back1, back2}));
}

void TurnArrow(QPainter& p, const QColor& ink, const QColor& accent, bool counterClockwise)
{
    // A page under an arc over the top, whose arrowhead comes down on the
    // side the page turns to.
    p.setPen(Line(ink, 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8.5, 11.5, 7, 10));
    const QRectF circle(4, 4, 16, 16);
    QPainterPath arc;
    // Qt measures arc angles from three o'clock, with positive values counter-clockwise. Turning
    // left starts at 0 and sweeps 160 degrees over the top to about (4.5, 9.3); turning right
    // starts at 180 and mirrors this to about (19.5, 9.3).
    const double start = counterClockwise ? 0 : 180;
    arc.arcMoveTo(circle, start);
    arc.arcTo(circle, start, counterClockwise ? 160 : -160);
    p.setPen(Line(accent, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    // These are the x positions where the arc ends, and the arrowhead's base at y 10 takes over
    // just below that end.
    const double x = counterClockwise ? 4.5 : 19.5;
    Arrowhead(p, accent, QPointF(x, 15.5), QPointF(x - 3.5, 10), QPointF(x + 3.5, 10));
}

// The file list's tools.
bool DrawFileGlyph(QPainter& p, Glyph glyph, const QColor& ink, const QColor& accent)
{
    switch (glyph) {
    case Glyph::AddDocument:
    case Glyph::RemoveDocument:
        // DrawPage sets its own pen, so the accent pen for the sign has to come after it.
        DrawPage(p, Qt::white, ink);
        p.setPen(Line(accent, 2.5));
        p.drawLine(QPointF(9, 14.5), QPointF(17, 14.5));
        // Both glyphs share the horizontal bar; the upright one turns the minus into a plus
        // centred on (13, 14.5).
        if (glyph == Glyph::AddDocument)
            p.drawLine(QPointF(13, 10.5), QPointF(13, 18.5));
        return true;
    case Glyph::Convert:
        // A page turning into another: two pages and an arrow between them.
        p.setPen(Line(ink, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2, 3, 8, 11));
        p.drawRect(QRectF(14, 10, 8, 11));
        p.setPen(Line(accent, 2));
        p.setBrush(Qt::NoBrush);
        {
            QPainterPath path;
            path.moveTo(6, 16);
            path.cubicTo(6, 21, 9, 21, 11.5, 21);
            p.drawPath(path);
        }
        // The tip stops at 13.5, just short of the second page's left edge at 14.
        Arrowhead(p, accent, QPointF(13.5, 21), QPointF(10, 18), QPointF(10, 24));
        // Arrowhead switched the pen off, so the second curve needs it set again to get its
        // stroke.
        p.setPen(Line(accent, 2));
        {
            QPainterPath path;
            path.moveTo(18, 8);
            path.cubicTo(18, 3, 15, 3, 12.5, 3);
            p.drawPath(path);
        }
        Arrowhead(p, accent, QPointF(10.5, 3), QPointF(14, 0), QPointF(14, 6));
        return true;
    case Glyph::Stop:
        p.setPen(Line(accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.setPen(Line(ink, 2.5));
        p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
        p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
        return true;
    case Glyph::ClearList:
        p.setPen(Line(ink, 2));
        // The lines sit at y 5, 10, 15 and 20. The lower two end at x 11 to leave room for the
        // cross, which starts at 14.
        for (int row = 0; row < 4; ++row)
            p.drawLine(QPointF(3, 5 + row * 5), QPointF(row < 2 ? 20 : 11, 5 + row * 5));
        p.setPen(Line(accent, 2.5));
        p.drawLine(QPointF(14, 14), QPointF(21, 21));
        p.drawLine(QPointF(21, 14), QPointF(14, 21));
        return true;
    default:
        return false;
    }
}

// Page navigation, zoom and the caption buttons.
bool DrawViewGlyph(QPainter& p, Glyph glyph, const QColor& ink, const QColor& accent)
{
    switch (glyph) {
    case Glyph::ChevronLeft:
    case Glyph::ChevronRight: {
        p.setPen(Line(ink, 3));
        p.setBrush(Qt::NoBrush);
        // The sign mirrors the chevron about x 12: its points lie at x 15, 9, 15 for left and 9,
        // 15, 9 for right.
        const double d = glyph == Glyph::ChevronLeft ? 1 : -1;
        p.drawPolyline(QPolygonF({QPointF(12 + 3 * d, 6), QPointF(12 - 3 * d, 12), QPointF(12 + 3 * d, 18)}));
        return true;
    }
    case Glyph::ZoomOut:
    case Glyph::ZoomIn:
        Magnifier(p, ink, QPointF(10, 10), 6.5);
        p.setPen(Line(accent, 2));
        // The sign runs from 7 to 13 and so stays inside the lens, which reaches from 3.5 to 16.5.
        p.drawLine(QPointF(7, 10), QPointF(13, 10));
        if (glyph == Glyph::ZoomIn)
            p.drawLine(QPointF(10, 7), QPointF(10, 13));
        return true;
    // The braces are required: without them, the later case labels would jump past the
    // initialisation of font, which C++ does not allow.
    case Glyph::Question: {
        QFont font(QStringLiteral("Arial"));
        // A pixel size is counted in grid units here, so the character scales with the other
        // shapes. Turning hinting off keeps its outline from being snapped to whole pixels.
        font.setPixelSize(19);
        font.setBold(true);
        font.setHintingPreference(QFont::PreferNoHinting);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("?"));
        return true;
    }
    case Glyph::Minimise:
        p.setPen(Line(ink, 2.5));
        p.drawLine(QPointF(6, 17), QPointF(18, 17));
        return true;
    case Glyph::Maximise:
        p.setPen(Line(ink, 2.2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(6, 6, 12, 12));
        // This line lies 2 units below the top edge. At a pen width of 2.2 the two strokes overlap
        // into one thick bar, the window's title.
        p.drawLine(QPointF(6, 8), QPointF(18, 8));
        return true;
    case Glyph::Restore:
        p.setPen(Line(ink, 2));
        p.setBrush(Qt::NoBrush);
        // The rear window is an open line that leaves out what the front one covers, so neither
        // needs a fill and the button's background shows through.
        p.drawPolyline(QPolygonF({QPointF(9, 7), QPointF(9, 5), QPointF(19, 5), QPointF(19, 15), QPointF(17, 15)}));
        p.drawRect(QRectF(5, 9, 10, 10));
        return true;
    case Glyph::Close:
        p.setPen(Line(ink, 2.5));
        p.drawLine(QPointF(7, 7), QPointF(17, 17));
        p.drawLine(QPointF(17, 7), QPointF(7, 17));
        return true;
    default:
        return false;
    }
}

// The area editor's tools.
bool DrawAreaGlyph(QPainter& p, Glyph glyph, const QColor& ink, const QColor& accent)
{
    switch (glyph) {
    case Glyph::DetectTable:
        Grid(p, ink, QRectF(2, 3, 15, 13), 3, 3);
        // The lens has no fill, so the grid stays visible through it.
        Magnifier(p, accent, QPointF(16, 15), 4.5);
        return true;
    case Glyph::DrawTable:
        Grid(p, ink, QRectF(2, 3, 16, 15), 3, 3);
        p.setPen(Line(accent, 3));
        p.drawLine(QPointF(12, 20), QPointF(21, 11));
        // The thin ink stroke continues the thick accent one from (12, 20) to (10, 22), forming
        // the point of a pencil.
        p.setPen(Line(ink, 1.5));
        p.drawLine(QPointF(10, 22), QPointF(12, 20));
        return true;
    case Glyph::DrawImage:
        p.setPen(Line(ink, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 4.5, 19, 15));
        // The hills and the sun are plain fills; an outline would thicken them at this small size.
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawPolygon(QPolygonF({QPointF(4, 18), QPointF(10, 10), QPointF(14, 15), QPointF(16, 13), QPointF(20, 18)}));
        p.drawEllipse(QPointF(16.5, 8.5), 1.8, 1.8);
        return true;
    case Glyph::DeleteArea:
        p.setPen(QPen(ink, 1.5, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(2.5, 3.5, 15, 13));
        p.setPen(Line(accent, 2.5));
        p.drawLine(QPointF(14, 13), QPointF(21, 20));
        p.drawLine(QPointF(21, 13), QPointF(14, 20));
        return true;
    case Glyph::AddHorizontalLine:
        Grid(p, ink, QRectF(3, 3, 18, 18), 1, 1);
        p.setPen(Line(accent, 2.5));
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        return true;
    case Glyph::AddVerticalLine:
        Grid(p, ink, QRectF(3, 3, 18, 18), 1, 1);
        p.setPen(Line(accent, 2.5));
        p.drawLine(QPointF(12, 3), QPointF(12, 21));
        return true;
    case Glyph::DeleteLine:
        Grid(p, ink, QRectF(3, 3, 18, 18), 1, 1);
        // Flat caps keep the dots short. The round caps that Line uses would lengthen each dot by
        // a pen width and narrow the gaps.
        p.setPen(QPen(accent, 2, Qt::DotLine, Qt::FlatCap));
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        p.setPen(Line(accent, 2));
        p.drawLine(QPointF(15, 15), QPointF(20, 20));
        p.drawLine(QPointF(20, 15), QPointF(15, 20));
        return true;
    case Glyph::MergeCells:
        // Merging shows the inner border dashed, with the arrowheads pointing in at x 12.
        // Splitting below has a solid border, and its arrowheads point outwards.
        Grid(p, ink, QRectF(2, 5, 20, 14), 1, 1);
        p.setPen(QPen(ink, 1, Qt::DashLine));
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        Arrowhead(p, accent, QPointF(11, 12), QPointF(5, 8), QPointF(5, 16));
        Arrowhead(p, accent, QPointF(13, 12), QPointF(19, 8), QPointF(19, 16));
        return true;
    case Glyph::SplitCells:
        Grid(p, ink, QRectF(2, 5, 20, 14), 2, 1);
        Arrowhead(p, accent, QPointF(4, 12), QPointF(10, 8), QPointF(10, 16));
        Arrowhead(p, accent, QPointF(20, 12), QPointF(14, 8), QPointF(14, 16));
        return true;
    case Glyph::RotateLeft:
        TurnArrow(p, ink, accent, true);
        return true;
    case Glyph::RotateRight:
        TurnArrow(p, ink, accent, false);
        return true;
    default:
        // DrawGlyph ignores this last result, so a glyph that no group has a case for draws
        // nothing.
        return false;
    }
}

}  // namespace

// Works in the painter's current coordinates and does no scaling itself. The page fills x 5 to 19
// and y 2 to 22 of the grid, so a caller other than DrawGlyph has to set up its own transform
// first.
void DrawPage(QPainter& p, const QColor& paper, const QColor& line)
{
    QPainterPath page;
    page.moveTo(5, 2);
    page.lineTo(14, 2);
    page.lineTo(19, 7);
    page.lineTo(19, 22);
    page.lineTo(5, 22);
    page.closeSubpath();
    p.setPen(QPen(line, 1.2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(paper);
    p.drawPath(page);
    // The outline already cuts the corner diagonally from (14, 2) to (19, 7); these two lines
    // complete the folded triangle.
    QPainterPath fold;
    fold.moveTo(14, 2);
    fold.lineTo(14, 7);
    fold.lineTo(19, 7);
    p.setBrush(Qt::NoBrush);
    p.drawPath(fold);
}

void DrawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& ink, const QColor& accent)
{
    const double side = std::min(box.width(), box.height());
    // Saving and restoring keeps the transform, pen, brush and font set for the glyph from leaking
    // into the caller's later drawing.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Moving before scaling keeps the offset in the caller's units. A 40 × 28 box at the origin
    // gives side 28, an offset of (6, 0) and a scale of about 1.17.
    p.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    p.scale(side / 24.0, side / 24.0);
    // The && stops at the first group that has drawn, so at most one group paints the glyph.
    if (!DrawFileGlyph(p, glyph, ink, accent) && !DrawViewGlyph(p, glyph, ink, accent))
        DrawAreaGlyph(p, glyph, ink, accent);
    p.restore();
}


}  // namespace art
