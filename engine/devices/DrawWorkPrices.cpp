// What each call the devices count costs in DrawWork's units, and the tally
// of those units by kind that bench/DrawWorkBench.cpp reads.
#include "engine/devices/DrawWork.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// Where the counts of this thread add their units by kind, when anywhere.
thread_local double* t_kinds = nullptr;

void Tally(DrawWork::Kind kind, double units)
{
    if (t_kinds)
        t_kinds[static_cast<int>(kind)] += units;
}

// A bit of a Type 3 glyph's device flags that the library never sets.
constexpr unsigned short kType3GlyphCutShort = 1u << 15;

bool Type3GlyphCutShort(const fz_font* font, int gid)
{
    return font->t3flags && gid >= 0 && gid < 256 && (font->t3flags[gid] & kType3GlyphCutShort) != 0;
}

// The share of a dashed stroke's length its dashes draw: all of it for a
// stroke of no dashes, or of a pattern that draws nothing as it says.
double DashedShare(const fz_stroke_state* stroke)
{
    double on = 0.0;
    double all = 0.0;
    for (int i = 0; i < stroke->dash_len; ++i) {
        const double length = std::fabs(static_cast<double>(stroke->dash_list[i]));
        all += length;
        if (i % 2 == 0)
            on += length;
    }
    return all > 0.0 && std::isfinite(all) ? on / all : 1.0;
}

// The analysis render's rows a point of the page spans, at its 120 dpi.
constexpr double kRowsPerPoint = 120.0 / 72.0;

// The steps the library's scan converter takes along an edge in each pixel
// row at the graphics smoothing `level`: its rows are cut into this many
// for the coverage of the edges' pixels, none at level 0 nor at the levels
// above 8, which find it otherwise.
double ScanStepsPerRow(int level)
{
    if (level > 8)
        return 1.0;
    if (level > 6)
        return 15.0;
    if (level > 4)
        return 8.0;
    if (level > 2)
        return 3.0;
    return level > 0 ? 2.0 : 1.0;
}

// The segments the library flattens a round cap of a stroke `across` rows
// wide into: a half circle, an arc of 2 sqrt(2 flatness / radius) a segment
// at its flatness of a third of a row.
double RoundCapSegments(double across)
{
    constexpr double kFlatness = 0.3;
    const double radius = across / 2.0;
    if (!(radius > 0.0) || !std::isfinite(radius))
        return 0.0;
    return std::ceil(3.14159265358979 / (2.0 * std::sqrt(2.0) * std::sqrt(kFlatness / radius)));
}

// Whether a stroke of `shape` is outlined as rectangles where its edges are
// upright: no round cap nor dash, and no round join where two of its
// segments meet (a rule of one segment has none).
bool SquaredStroke(const PathShape& shape, const fz_stroke_state& stroke)
{
    return stroke.start_cap != FZ_LINECAP_ROUND && stroke.end_cap != FZ_LINECAP_ROUND &&
           stroke.dash_cap != FZ_LINECAP_ROUND && (stroke.linejoin != FZ_LINEJOIN_ROUND || shape.joins == 0) &&
           stroke.dash_len == 0;
}

}  // namespace

DrawWork::KindsOnThisThread::KindsOnThisThread(double* units) : outer_(t_kinds)
{
    t_kinds = units;
}

DrawWork::KindsOnThisThread::~KindsOnThisThread()
{
    t_kinds = outer_;
}

const char* DrawWork::NameOf(Kind kind)
{
    static constexpr const char* kNames[kKinds] = {
        "call",  "segments", "curves", "strokes", "dashes", "edges",     "ends",    "area",        "glyphs",
        "type3", "samples",  "buffer", "content", "bytes",  "tokens",    "triangles", "decoded", "evaluations"};
    return kNames[static_cast<int>(kind)];
}

double DrawWork::AreaUnits(fz_rect covered) const
{
    return SquarePointsWithin(covered) * kUnitsPerSquarePoint;
}

double DrawWork::PixelsPerUnit() const
{
    return std::max(1.0, kRowsPerPoint * std::sqrt(squarePointsPerArea_));
}

double DrawWork::SquarePointsWithin(fz_rect covered) const
{
    fz_rect on = fz_is_empty_rect(page_) ? covered : fz_intersect_rect(covered, page_);
    if (!paintable_.empty())
        on = fz_intersect_rect(on, paintable_.back());
    if (fz_is_empty_rect(on) || fz_is_infinite_rect(on))
        return 0.0;
    const double area = (static_cast<double>(on.x1) - on.x0) * (static_cast<double>(on.y1) - on.y0);
    // No raster of ours holds more pixels than the largest, however large
    // the page: a call paints at most that many.
    return std::isfinite(area) ? std::min(area * squarePointsPerArea_, kMostAreaUnits / kUnitsPerSquarePoint) : 0.0;
}

double DrawWork::GlyphUnits(fz_matrix trm, fz_matrix ctm, double within) const
{
    const fz_matrix m = fz_concat(trm, ctm);
    const double square = std::fabs(static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c);
    if (!std::isfinite(square))
        return within * kUnitsPerSquarePoint;
    // A page larger than the largest raster is drawn smaller, each glyph
    // with it: a glyph paints at most its share of that raster.
    const double mostPoints = kMostAreaUnits / kUnitsPerSquarePoint;
    const double pagePoints =
        fz_is_empty_rect(page_) || fz_is_infinite_rect(page_)
            ? 0.0
            : (static_cast<double>(page_.x1) - page_.x0) * (static_cast<double>(page_.y1) - page_.y0) *
                  squarePointsPerArea_;
    const double shrink = std::isfinite(pagePoints) && pagePoints > mostPoints ? mostPoints / pagePoints : 1.0;
    const double points = std::min(square * squarePointsPerArea_ * shrink, within);
    // The side of its square in the pixels of the pass, the analysis
    // render's or the device's own where finer.
    const double side = std::sqrt(square * shrink) * PixelsPerUnit();
    return points * (side <= kLargestCachedGlyphPixels ? kUnitsPerGlyphSquarePoint : kUnitsPerOutlinedGlyphSquarePoint);
}

bool DrawWork::Path(fz_context* ctx, const fz_path* path, fz_matrix ctm, fz_rect covered, bool paints,
                    const fz_stroke_state* stroke)
{
    fz_rect band = fz_is_empty_rect(page_) ? covered : fz_intersect_rect(covered, page_);
    if (!paintable_.empty())
        band = fz_intersect_rect(band, paintable_.back());
    PathShape shape = ShapeOfPath(ctx, path, ctm, band);
    const double pixelsPerUnit = PixelsPerUnit();
    if (stroke && stroke->dash_len > 0) {
        shape.dashes = DashCount(ctx, path, ctm, stroke, band, pixelsPerUnit);
        // The library makes every dash within a line width of what it draws
        // in, whichever it paints.
        const float width = std::max(stroke->linewidth, 0.0f) * fz_matrix_expansion(ctm);
        const fz_rect made = fz_is_empty_rect(band) || !std::isfinite(width)
                                 ? band
                                 : fz_rect{band.x0 - width, band.y0 - width, band.x1 + width, band.y1 + width};
        shape.madeDashes = std::max(shape.dashes, DashCount(ctx, path, ctm, stroke, made, pixelsPerUnit,
                                                                    &shape.slantedDashes, &shape.levelDashes));
        const bool round = stroke->start_cap == FZ_LINECAP_ROUND || stroke->dash_cap == FZ_LINECAP_ROUND ||
                           stroke->end_cap == FZ_LINECAP_ROUND;
        shape.capSegments = round ? 2.0 * RoundCapSegments(static_cast<double>(width) * pixelsPerUnit) : 0.0;
    }
    lastPath_ = shape;
    if (stroke) {
        // A stroke paints within half its width of its path: the library's
        // bound of a stroke allows for the longest miter, ten widths.
        const float half = 0.5f * std::max(stroke->linewidth, 1.0f) * fz_matrix_expansion(ctm);
        const fz_rect widened{shape.bound.x0 - half, shape.bound.y0 - half, shape.bound.x1 + half,
                              shape.bound.y1 + half};
        if (shape.bound.x0 <= shape.bound.x1 && shape.bound.y0 <= shape.bound.y1)
            covered = fz_intersect_rect(covered, widened);
    }
    const bool scanned = paints || !shape.uprightRectangle;
    const double area = scanned ? SquarePointsWithin(covered) * kUnitsPerFilledSquarePoint : 0.0;
    const double edges = scanned ? EdgeUnits(shape, band, stroke, ScanStepsPerRow(fz_graphics_aa_level(ctx))) : 0.0;
    // The dashes made beyond what is drawn are outlined and set aside, and
    // their caps' segments made, each one at a time.
    const double segments =
        stroke ? StrokedSegmentUnits(shape, *stroke) + shape.dashes * 4.0 * kUnitsPerSegment +
                     (shape.madeDashes - shape.dashes) * kUnitsPerSegment +
                     shape.madeDashes * shape.capSegments * kUnitsPerCapSegment
               : shape.segments * kUnitsPerSegment + CurveUnits(shape);
    const double ends =
        stroke && scanned ? EndUnits(shape, band, stroke, ctm, ScanStepsPerRow(fz_graphics_aa_level(ctx))) : 0.0;
    // A clip to an upright rectangle only narrows what the library paints.
    const double call = scanned ? kUnitsPerCall : kUnitsPerPlainCall;
    if (t_kinds) {
        Tally(Kind::Call, call);
        Tally(Kind::Segments, stroke ? 0.0 : shape.segments * kUnitsPerSegment);
        Tally(Kind::Curves, stroke ? 0.0 : CurveUnits(shape));
        Tally(Kind::Strokes, stroke ? StrokedSegmentUnits(shape, *stroke) : 0.0);
        Tally(Kind::Dashes, stroke ? shape.dashes * 4.0 * kUnitsPerSegment +
                                         (shape.madeDashes - shape.dashes) * kUnitsPerSegment +
                                         shape.madeDashes * shape.capSegments * kUnitsPerCapSegment
                                   : 0.0);
        Tally(Kind::Area, area);
        Tally(Kind::Edges, edges);
        Tally(Kind::Ends, ends);
    }
    if (paints)
        painted_ += area;
    return Add(call + segments + area + edges + ends);
}

double DrawWork::StrokedSegmentUnits(const PathShape& shape, const fz_stroke_state& stroke)
{
    // A stroke of a few upright and level segments (a rule, a table's
    // cell) is outlined as rectangles meeting at square corners, its edges
    // few on any row: a cell of four sides stroked takes 2 to 3 us with
    // its interpreting, a rule alone 1, where a short slanted line takes
    // 3. Past the first few, a segment costs as any other: each more edge
    // on the rows its stroke crosses, as many as its segments, sorted along
    // each (a staircase of 20000 steps stroked takes 4.5 us a step).
    // Round caps and joins are arcs flattened, dashes priced each.
    const double stroked = shape.segments - shape.moves;
    const double upright =
        shape.uprightEdges && SquaredStroke(shape, stroke) ? std::min(stroked, kFewUprightStrokedSegments) : 0.0;
    return upright * kUnitsPerUprightStrokedSegment + (stroked - upright) * kUnitsPerStrokedSegment;
}

double DrawWork::CurveUnits(const PathShape& shape) const
{
    // A curve is cut in two until each piece lies within a few tenths of a
    // pixel of its chord, into about as many lines as the square root of
    // the pixels it spans, each an edge made: a curve of a few pixels, as
    // a glyph's drawn as a path, takes a few lines; one across the page at
    // 120 dpi some sixty.
    const double pixelsPerUnit = PixelsPerUnit();
    const double units =
        shape.curves * kUnitsPerCurve + shape.curveSpans * std::sqrt(pixelsPerUnit) * kUnitsPerCurveSpan;
    return std::isfinite(units) ? units : 0.0;
}

double DrawWork::EndUnits(const PathShape& shape, fz_rect band, const fz_stroke_state* stroke, fz_matrix ctm,
                          double stepsPerRow) const
{
    // A stroke's joins and caps, and each dash's two ends, are outlines
    // across its width: a join's edges cross its width's rows twice, an
    // end's once, however wide, within the rows it is drawn in. A wide line
    // of many joins is priced by them, not by its path's own edges.
    const double height = static_cast<double>(band.y1) - band.y0;
    const double across = std::min(static_cast<double>(stroke->linewidth) * fz_matrix_expansion(ctm), height);
    if (!(across > 0.0) || !std::isfinite(across))
        return 0.0;
    const double joins = 2.0 * shape.joins * across;
    const double ends = (2.0 * shape.moves + 2.0 * shape.dashes) * across;
    // A dash made beyond the rows' columns is set aside as a rectangle only
    // when it is one, upright, and the pass smooths its graphics: any other
    // keeps its sides, held at the rows' edge, across its width, as far as
    // its path runs along the rows.
    const double slanted = 2.0 * std::max(0.0, shape.slantedDashes) * across;
    const double upright =
        stepsPerRow > 1.0 ? 0.0 : 2.0 * std::max(0.0, shape.levelDashes - shape.slantedDashes) * across;
    // A join's edges turn about it, and are sorted anew along each row they
    // cross with all the others there, as the path's own edges are, and so
    // are a slanted dash's sides; the straight ends of caps and dashes keep
    // their order, and so do an upright dash's sides, all held at one place
    // on every row they cross (a line 100000 points wide of 10000 level
    // dashes beyond the page, unsmoothed, takes 0.06 s at 120 dpi).
    const double crossing = (joins + slanted + upright + ends + 2.0 * shape.edgeRows) / height;
    const double rows = ((joins + slanted) * std::log2(2.0 + crossing) + upright + ends) * PixelsPerUnit();
    return rows * stepsPerRow / kStepsPerSmoothRow * kUnitsPerEdgeRow;
}

double DrawWork::EdgeUnits(const PathShape& shape, fz_rect band, const fz_stroke_state* stroke,
                           double stepsPerRow) const
{
    // A stroke is filled as its outline: two edges along each segment, and
    // along the dashes' share of it when dashed.
    double rows = stroke ? 2.0 * shape.edgeRows * DashedShare(stroke) : shape.edgeRows + shape.closingRows;
    // A stroke's outline spans its width about its path.
    const double top = stroke ? band.y0 : std::max(shape.bound.y0, band.y0);
    const double bottom = stroke ? band.y1 : std::min(shape.bound.y1, band.y1);
    if (!(rows > 0.0) || !(bottom > top) || !std::isfinite(rows))
        return 0.0;
    // The edges crossing a row on average, however finely the device's
    // rows are cut.
    const double crossing = rows / (bottom - top);
    // The rows of the analysis render's raster, or the device's own where
    // they are finer.
    const double pixelsPerUnit = PixelsPerUnit();
    rows *= pixelsPerUnit;
    // Priced at the library's default smoothing, a row of fifteen steps.
    const double perEdgeStep = kUnitsPerEdgeRow / kStepsPerSmoothRow * std::log2(2.0 + crossing);
    const double stepped = rows * stepsPerRow * perEdgeStep;
    // Where every edge is upright (a table's rules and cells, filled or
    // stroked square), the smoothing library steps its edges only from a
    // row where one begins or ends to the next, and paints the whole rows
    // between as the one before: each such row costs a step of every edge
    // crossing it and the row's pixels summed anew, each row painted a
    // call of its own (rules of 500 points, one a call, 7 to 9 ns a pixel
    // row with their interpreting; a comb of 200 rules in one path, 1.3 us
    // a row of 1500 pixels; 200 rules of a path each beginning at a row
    // of its own, 4 us). A stroke's ends and corners add their own.
    if (stepsPerRow <= 1.0 || !shape.uprightEdges || (stroke && !SquaredStroke(shape, *stroke)))
        return stepped;
    const double left = stroke ? band.x0 : std::max(shape.bound.x0, band.x0);
    const double right = stroke ? band.x1 : std::min(shape.bound.x1, band.x1);
    const double width = right > left ? (right - left) * pixelsPerUnit : 0.0;
    const double height = (bottom - top) * pixelsPerUnit;
    const double ends = stroke ? 2.0 * shape.edgeTurns + 2.0 * (shape.segments - shape.moves + 4.0 * shape.rects)
                               : shape.edgeTurns;
    const double turns = std::min(ends, height * stepsPerRow);
    const double upright = height * kUnitsPerUprightEdgeRow + turns * crossing * perEdgeStep +
                           std::min(turns, height) * width * kUnitsPerTurnPixel;
    return std::isfinite(upright) ? std::min(stepped, upright) : stepped;
}

bool DrawWork::Text(const fz_text* text, fz_rect covered, const fz_matrix* glyphsThrough)
{
    double glyphs = 0.0;
    double type3Glyphs = 0.0;
    const double within = SquarePointsWithin(covered);
    double painted = 0.0;
    for (const fz_text_span* span = text ? text->head : nullptr; span; span = span->next) {
        const double count = span->len > 0 ? span->len : 0;
        if (glyphsThrough && count > 0.0)
            painted += count * GlyphUnits(span->trm, *glyphsThrough, within);
        const bool type3 = span->font && span->font->t3procs;
        (type3 ? type3Glyphs : glyphs) += count * (type3 ? kUnitsPerType3Glyph : kUnitsPerGlyph);
        for (int i = 0; type3 && i < span->len && !shortGlyphs_; ++i)
            shortGlyphs_ = Type3GlyphCutShort(span->font, span->items[i].gid);
    }
    const double area = glyphsThrough ? painted : within * kUnitsPerSquarePoint;
    if (t_kinds) {
        Tally(Kind::Call, kUnitsPerCall);
        Tally(Kind::Glyphs, glyphs);
        Tally(Kind::Type3Glyphs, type3Glyphs);
        Tally(Kind::Area, area);
    }
    painted_ += area;
    return Add(kUnitsPerCall + glyphs + type3Glyphs + area);
}

bool DrawWork::Picture(const fz_image* image, fz_rect covered, fz_context* ctx)
{
    // A picture scaled up is painted pixel by pixel from its samples, each
    // pixel's colour interpolated between four of them: a grey picture of
    // 50 x 50 samples drawn over most of the page takes 3.6 to 6 ns a
    // square point at 120 dpi (1.3 to 2.2 ns a pixel), one of 2 x 2 5 to 7,
    // under a shading's. One drawn smaller than its samples is scaled down
    // anew from what the library keeps of it at every draw, and costs a
    // shading's.
    constexpr double kUnitsPerScaledUpSquarePoint = 3.0;
    const double pixelsPerUnit = PixelsPerUnit();
    const bool scaledUp = image && image->w < (static_cast<double>(covered.x1) - covered.x0) * pixelsPerUnit &&
                          image->h < (static_cast<double>(covered.y1) - covered.y0) * pixelsPerUnit;
    const double area =
        SquarePointsWithin(covered) * (scaledUp ? kUnitsPerScaledUpSquarePoint : kUnitsPerSquarePoint);
    // The library decodes a picture only where it shows, and keeps what it
    // decoded in its store for the draws after: its samples are priced at
    // its first draw that shows.
    const double samples = image && area > 0.0 && FirstDraw(image) ? SampleUnits(ctx, image, covered) : 0.0;
    if (t_kinds) {
        Tally(Kind::Call, kUnitsPerCall);
        Tally(Kind::Samples, samples);
        Tally(Kind::Area, area);
    }
    painted_ += area;
    return Add(kUnitsPerCall + samples + area);
}

bool DrawWork::FirstDraw(const fz_image* image)
{
    try {
        return drawnPictures_.insert(image).second;
    } catch (...) {
        return true;  // priced at every draw, as a picture it cannot remember
    }
}

double DrawWork::SampleUnits(fz_context* ctx, const fz_image* image, fz_rect covered) const
{
    const double samples = static_cast<double>(image->w) * image->h;
    // The library brings a picture down by halves to near the size it is
    // drawn at: the samples past that are only decoded and dropped, the rest
    // converted and scaled as well. A dropped sample costs by its bytes,
    // each inflated and summed into the kept ones: 20000 x 20000 samples
    // dropped take 1.1 s in grey, 3.3 s in colour and 4.4 s in CMYK, 2.7 ns
    // a byte, and 40000 x 40000 of one bit 1.05 s (pictures, `--cold`).
    const double pixelsPerUnit = PixelsPerUnit();
    const double wide = (static_cast<double>(covered.x1) - covered.x0) * pixelsPerUnit;
    const double high = (static_cast<double>(covered.y1) - covered.y0) * pixelsPerUnit;
    int halvings = 0;
    while (halvings < 6 && (image->w >> (halvings + 1)) >= wide + 2 && (image->h >> (halvings + 1)) >= high + 2)
        ++halvings;
    const double kept = samples / static_cast<double>(1 << (2 * halvings));
    constexpr double kUnitsPerDroppedByte = 2.0;
    const double unitsPerDroppedSample = kUnitsPerDroppedByte * image->n * image->bpc / 8.0;
    fz_compressed_buffer* data = ctx ? fz_compressed_image_buffer(ctx, const_cast<fz_image*>(image)) : nullptr;
    if (!data || data->params.type != FZ_IMAGE_JPEG || !data->buffer)
        return kept * kUnitsPerSample + (samples - kept) * unitsPerDroppedSample;
    // A JPEG picture is decoded at up to an eighth of its size a side, its
    // entropy coding all through; data that does not begin as a JPEG stream
    // is not decoded at all.
    const unsigned char* bytes = data->buffer->data;
    const std::size_t length = data->buffer->len;
    if (length < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return 0.0;
    const double decoded = samples / static_cast<double>(1 << (2 * std::min(halvings, 3)));
    return kept * kUnitsPerSample + (decoded - kept) * unitsPerDroppedSample +
           static_cast<double>(length) * kUnitsPerDecodedByte;
}

bool DrawWork::Shade(fz_rect covered)
{
    const double area = AreaUnits(covered);
    Tally(Kind::Call, kUnitsPerCall);
    Tally(Kind::Area, area);
    painted_ += area;
    return Add(kUnitsPerCall + area);
}

bool DrawWork::Shade(fz_rect covered, const fz_shade* shade)
{
    const bool mesh = shade && shade->type >= FZ_MESH_TYPE4 && shade->type <= FZ_MESH_TYPE7;
    if (mesh && !shade->use_function) {
        return Spend(Kind::Call, kUnitsPerCall);
    }
    return Shade(covered);
}

bool DrawWork::ConvertedPixels(fz_rect covered, double unitsEach)
{
    if (!(unitsEach > 0.0))
        return Add(0.0);
    // The pixels of the pass: the analysis render's, or the device's own
    // where finer.
    const double pixels = SquarePointsWithin(covered) / squarePointsPerArea_ * PixelsPerUnit() * PixelsPerUnit();
    const double units = pixels * unitsEach;
    return Spend(Kind::Evaluations, units);
}

bool DrawWork::Buffer(fz_rect covered)
{
    const double area = SquarePointsWithin(covered) * kUnitsPerFilledSquarePoint;
    Tally(Kind::Call, kUnitsPerCall);
    Tally(Kind::Buffer, area);
    return Add(kUnitsPerCall + area);
}

bool DrawWork::Call()
{
    return Spend(Kind::Call, kUnitsPerPlainCall);
}

bool DrawWork::Spend(Kind kind, double units)
{
    Tally(kind, units);
    return Add(units);
}

bool DrawWork::Content()
{
    return Spend(Kind::Content, kUnitsPerContent);
}

bool DrawWork::ContentBytes(double bytes)
{
    return Spend(Kind::ContentBytes, bytes * kUnitsPerContentByte);
}

bool DrawWork::ContentTokens(double tokens)
{
    return Spend(Kind::ContentTokens, tokens * kUnitsPerContentToken);
}

bool DrawWork::Triangle(double area)
{
    // Its pixels are painted one by one, their colours interpolated along
    // each row.
    const double units =
        std::isfinite(area) && area > 0.0 ? area * squarePointsPerArea_ * kUnitsPerTriangleSquarePoint : 0.0;
    // One that paints nothing within the scissor is only set up and left.
    const double counted =
        (units > 0.0 ? kUnitsPerTriangle : kUnitsPerCulledTriangle) + std::min(units, kMostAreaUnits);
    Tally(Kind::Triangles, counted);
    painted_ += std::min(units, kMostAreaUnits);
    return Add(counted);
}

bool DrawWork::Decoded(double bytes)
{
    return Spend(Kind::Decoded, bytes * kUnitsPerDecodedByte);
}

bool DrawWork::MeshDecoded(double bytes)
{
    return Spend(Kind::Decoded, bytes * kUnitsPerMeshByte);
}

bool DrawWork::Evaluations(double count, double unitsEach)
{
    Tally(Kind::Evaluations, count * unitsEach);
    painted_ += count * unitsEach;
    return Add(count * unitsEach);
}

bool DrawWork::KnockedOut()
{
    if (knockouts_.empty() || fz_is_empty_rect(knockouts_.back()))
        return stop_ == Stop::None;
    // A copy of what lies under the group and a shape plane, each made and
    // blended back: some 3 to 13 ns a square point of the group at the
    // analysis render's resolution, far more than a buffer the library only
    // makes and blends back.
    const double area = SquarePointsWithin(knockouts_.back()) * kUnitsPerSquarePoint;
    Tally(Kind::Call, kUnitsPerCall);
    Tally(Kind::Buffer, area);
    return Add(kUnitsPerCall + area);
}

void MarkType3GlyphsCutShort(fz_font* font, int gid, bool unprepared)
{
    if (!font || !font->t3flags)
        return;
    if (gid >= 0 && gid < 256)
        font->t3flags[gid] |= kType3GlyphCutShort;
    for (int i = 0; unprepared && i < 256; ++i) {
        if (font->t3procs && font->t3procs[i] && font->t3lists && !font->t3lists[i])
            font->t3flags[i] |= kType3GlyphCutShort;
    }
}
