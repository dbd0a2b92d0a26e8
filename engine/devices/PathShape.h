// The measuring of a path as the library draws it: its segments, curves and
// the device's rows its edges cross (ShapeOfPath), and the dashes a dashed
// stroke of it makes (DashCount), which DrawWork prices a path by and a
// recording holds it by.
#pragma once

#include "engine/devices/Fitz.h"

// A path's segments, and whether it is one rectangle upright on the page
// through `ctm`: a clip to one only narrows the draw device's box, where any
// curve, second subpath or slant needs a mask.
struct PathShape {
    double segments = 0.0;
    double curves = 0.0;
    // The sum over the curves of the square root of the widest each spans
    // along either axis through `ctm`.
    double curveSpans = 0.0;
    // Of the segments, the moves that begin its subpaths: a stroke draws
    // nothing along them.
    double moves = 0.0;
    // Of the segments, the rectangles drawn as one (`re`): four sides each.
    double rects = 0.0;
    // What its points span through `ctm`, the curves' control points
    // included (of no area for a single point); empty for a path of none.
    fz_rect bound = fz_empty_rect;
    bool uprightRectangle = false;
    // Every edge written in it, through `ctm`, upright or level, of some
    // length (no curve).
    bool uprightEdges = false;
    // The device's rows its edges cross, within the band of `rows`: each
    // edge as many as it spans, a curve those of its control points'
    // polygon; apart, those of the edges a fill adds to close each subpath
    // the path leaves open.
    double edgeRows = 0.0;
    double closingRows = 0.0;
    // Of its upright edges within the band, the rows where they begin and
    // end: at least as many as the distinct ones.
    double edgeTurns = 0.0;
    // The corners where two of its drawn segments meet.
    double joins = 0.0;
    // Of a dashed stroke, the dashes it draws: each an outline of its own,
    // its edges held until the stroke is filled.
    double dashes = 0.0;
    // Of a dashed stroke, the dashes the library makes: along its path
    // within a line width of the rows it is drawn in, as the library cuts
    // it; of them, as many as its length running along the rows holds,
    // along edges neither upright nor level (whose outlines are not
    // rectangles the library sets aside at once) and along every edge; and
    // the segments each dash's two caps take, round ones as the library
    // flattens a half circle of the line's width.
    double madeDashes = 0.0;
    double slantedDashes = 0.0;
    double levelDashes = 0.0;
    double capSegments = 0.0;
};

PathShape ShapeOfPath(fz_context* ctx, const fz_path* path, fz_matrix ctm, fz_rect rows = fz_infinite_rect);

// The dashes a dashed stroke of `path` through `ctm` draws within `band`:
// as many a period of its pattern as the pattern has dashes, along the
// length of the path there. Of them, as many as the length that runs along
// the rows, across the columns, holds: along slanted edges (`slanted`), and
// along every edge (`level`).
double DashCount(fz_context* ctx, const fz_path* path, fz_matrix ctm, const fz_stroke_state* stroke, fz_rect band,
                 double pixelsPerUnit, double* slanted = nullptr, double* level = nullptr);
