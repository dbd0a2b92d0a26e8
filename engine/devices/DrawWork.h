// A page's drawing work, counted in our devices as the library's interpreter
// hands its calls on, against one bound for every page. The interpreter draws
// a form, a pattern or a Type 3 glyph as often as the content asks, so a few
// kilobytes of forms each drawing the next twice can ask for billions of
// draws; the cookie is looked at only between the operators of the page's own
// content. A page past the bound is cut where it is: its device raises the
// library's abort, what it drew stays, balanced by closing what was open.
// Each pass that runs the interpreter counts for itself (the recording once
// for all its replays). One counter serves one run on one thread.
#pragma once

#include "engine/devices/Fitz.h"

#include <cstddef>
#include <vector>

class DrawWork {
public:
    // The work is counted in units of about a nanosecond of drawing: a
    // picture costs its samples (decoded and scaled), a fill, a stroke, a
    // shading, a group's or a mask's buffer and a clip that is not a plain
    // rectangle the page area they cover, a path its segments, a text its
    // glyphs (a Type 3 glyph runs content of its own), and every call what
    // the interpreter spends reaching it. A form reaches the device only as
    // the clip to its box (or its group), a pattern as its tile: each of
    // those counts a content read and interpreted again, which the
    // interpreter does from the file every time.
    static constexpr double kUnitsPerSquarePoint = 16.0;
    static constexpr double kUnitsPerSample = 1.0;
    static constexpr double kUnitsPerSegment = 64.0;
    static constexpr double kUnitsPerGlyph = 256.0;
    static constexpr double kUnitsPerType3Glyph = 4096.0;
    static constexpr double kUnitsPerCall = 4096.0;
    static constexpr double kUnitsPerContent = 131072.0;
    static constexpr double kMostAreaUnits = 40.0e6;
    // Far above the heaviest real page measured, so that no real page is cut,
    // and low enough that a page at it ends well within a minute.
    static constexpr double kMostPerPage = 2.0e10;

    // The containers a device opens and closes: what must be closed, in
    // turn, to leave a cut page balanced.
    enum class Open : unsigned char { Clip, Mask, Group, Tile, Layer };

    // `page`: the page's box in the device's space (empty: areas are not
    // cut to it); `toDevice`: the page's matrix into that space, whose scale
    // turns device areas into points.
    explicit DrawWork(fz_rect page, fz_matrix toDevice = fz_identity, double most = kMostPerPage);

    // Each counts one call's work and is true while the page is within its
    // bound; once false, false for every call after.
    bool Path(fz_context* ctx, const fz_path* path, fz_matrix ctm, fz_rect covered, bool paints);
    bool Text(const fz_text* text, fz_rect covered);
    bool Picture(const fz_image* image, fz_rect covered);
    bool Shade(fz_rect covered);
    bool Buffer(fz_rect covered);
    bool Call();

    // The containers open: a clip (pushed by every clip call and by end_mask
    // over its mask), a mask being drawn, a group, a tile, a layer. Opened is
    // false when memory for it ran out. Never throw.
    bool Opened(Open kind) noexcept;
    void Closed(Open kind) noexcept;
    // The container innermost open, for its closing; false when none is.
    bool Innermost(Open& kind) const;

    double Counted() const { return counted_; }
    // The segments of the path Path counted last, for what holding it costs.
    double LastPathSegments() const { return lastPathSegments_; }
    bool Passed() const { return passed_; }

private:
    bool Add(double units);
    double AreaUnits(fz_rect covered) const;

    fz_rect page_;
    double squarePointsPerArea_;
    double most_;
    double counted_ = 0.0;
    bool passed_ = false;
    double lastPathSegments_ = 0.0;
    std::vector<Open> open_;
};

// A path's segments, and whether it is one rectangle upright on the page
// through `ctm`: a clip to one only narrows the draw device's box, where any
// curve, second subpath or slant needs a mask.
struct PathShape {
    double segments = 0.0;
    bool uprightRectangle = false;
};
PathShape ShapeOfPath(fz_context* ctx, const fz_path* path, fz_matrix ctm);

// The library's abort of a run cut at the bound.
inline constexpr const char* kDrawingCutMessage = "the page's drawing passed its bound";

// Closes on `dev` every container `work` holds open, innermost first.
void CloseOpenContainers(fz_context* ctx, fz_device* dev, DrawWork& work);
