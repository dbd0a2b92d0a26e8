// The small line drawings on the program's buttons, drawn on a 24-unit grid
// scaled into any square. Internal to ui/skin.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace art {

enum class Glyph {
    AddDocument, Convert, Stop, ClearList, RemoveDocument,
    ChevronLeft, ChevronRight, ZoomOut, ZoomIn,
    Question, Minimise, Maximise, Restore, Close,
    DetectTable, DrawTable, DrawImage, DeleteArea, AddHorizontalLine, AddVerticalLine, DeleteLine,
    MergeCells, SplitCells, RotateLeft, RotateRight,
};

// Draws the glyph into the square (or the largest square centred in the
// rectangle): lines in ink, the distinctive part in accent.
void DrawGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& ink, const QColor& accent);

// A page with a folded corner in a 24-unit grid (for icons).
void DrawPage(QPainter& painter, const QColor& paper, const QColor& line);

}  // namespace art
