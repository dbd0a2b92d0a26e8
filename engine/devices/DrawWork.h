// A page's drawing work, counted in our devices as the library's interpreter
// hands its calls on, against one bound for every page. The interpreter draws
// a form, a pattern or a Type 3 glyph as often as the content asks, so a few
// kilobytes of forms each drawing the next twice can ask for billions of
// draws; the cookie is looked at only between the operators of the page's own
// content. A page past the bound is cut where it is: its device raises the
// library's abort, what it drew stays, balanced by closing what was open.
// Each pass that runs the interpreter counts for itself (the recording once
// for all its replays). One counter serves one run on one thread: while it
// lives it is its thread's counter (the innermost, where one is made inside
// another's run), which the library's own runs of content count into where
// no device of ours sees them (DrawWorkRuns.cpp): a form's, a pattern's, a
// Type 3 glyph's or an annotation's content interpreted, a Type 3 glyph drawn
// at a size into the library's glyph cache.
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
    // the interpreter spends reaching it. Every content stream the
    // interpreter reads again (a form's, a pattern's, a Type 3 glyph's, an
    // annotation's, a soft mask's group) costs its reading and its bytes:
    // the cheapest operators (a save and restore of the graphics state, four
    // bytes) take about a hundred nanoseconds a byte.
    static constexpr double kUnitsPerSquarePoint = 16.0;
    static constexpr double kUnitsPerSample = 1.0;
    static constexpr double kUnitsPerSegment = 64.0;
    static constexpr double kUnitsPerGlyph = 256.0;
    static constexpr double kUnitsPerType3Glyph = 4096.0;
    static constexpr double kUnitsPerCall = 4096.0;
    static constexpr double kUnitsPerContent = 131072.0;
    static constexpr double kUnitsPerContentByte = 256.0;
    // A triangle the library makes of a mesh shading costs its setup besides
    // the area it paints; a byte of data the library decompresses and decodes
    // (a mesh's, a picture's written in the content) its inflating and
    // unpacking.
    static constexpr double kUnitsPerTriangle = 1024.0;
    static constexpr double kUnitsPerDecodedByte = 20.0;
    static constexpr double kMostAreaUnits = 40.0e6;
    // Far above the heaviest real page measured (2.6e9, a page of dense
    // fills, drawn in a tenth of a second), so that no real page is cut, and
    // low enough that a page at it, drawn twice for a page image (measured,
    // then rendered), ends within ten seconds on one thread: a page of forms
    // reading the costliest content takes about five seconds a pass.
    static constexpr double kMostPerPage = 1.0e10;

    // The bound of a page's counters made on this thread: kMostPerPage,
    // unless a BoundOnThisThread lives.
    static double Bound();

    // Sets the bound of the counters made on this thread while it lives, so
    // that a page far past it is cut in a moment (tests). Nests.
    class BoundOnThisThread {
    public:
        explicit BoundOnThisThread(double most);
        ~BoundOnThisThread();
        BoundOnThisThread(const BoundOnThisThread&) = delete;
        BoundOnThisThread& operator=(const BoundOnThisThread&) = delete;

    private:
        double outer_;
    };

    // The containers a device opens and closes: what must be closed, in
    // turn, to leave a cut page balanced.
    enum class Open : unsigned char { Clip, Mask, Group, Tile, Layer };

    // `page`: the page's box in the device's space (empty: areas are not
    // cut to it); `toDevice`: the page's matrix into that space, whose scale
    // turns device areas into points.
    explicit DrawWork(fz_rect page, fz_matrix toDevice = fz_identity, double most = Bound());
    ~DrawWork();
    DrawWork(const DrawWork&) = delete;
    DrawWork& operator=(const DrawWork&) = delete;

    // The counter of the run on this thread, null when none lives.
    static DrawWork* OfThisThread();

    // Each counts one call's work and is true while the page is within its
    // bound; once false, false for every call after.
    bool Path(fz_context* ctx, const fz_path* path, fz_matrix ctm, fz_rect covered, bool paints);
    bool Text(const fz_text* text, fz_rect covered);
    bool Picture(const fz_image* image, fz_rect covered);
    bool Shade(fz_rect covered);
    bool Buffer(fz_rect covered);
    bool Call();
    // A content stream the interpreter reads and runs by itself: a form's,
    // a pattern's, a Type 3 glyph's, an annotation's.
    bool Content();
    // `bytes` more of a content stream read by the interpreter.
    bool ContentBytes(double bytes);
    // A triangle the library makes of a mesh shading, painting `area` of
    // the device's space.
    bool Triangle(double area);
    // `bytes` more of data the library decompresses and decodes.
    bool Decoded(double bytes);
    // Work counted apart (`part`, a run within this one) added to this.
    bool Join(const DrawWork& part);

    // A counter for a run within this one, on a device of its own whose
    // containers it tracks: what remains of this bound is its bound, its
    // areas are not cut to the page, and it becomes the thread's counter.
    // The caller joins it back.
    DrawWork Within() const;
    // Evaluations of a function the library makes for a call, such as a
    // picture's colours through its colour space's tint transform (each
    // distinct colour once): `count` of `unitsEach`, in the same units.
    bool Evaluations(double count, double unitsEach);

    // The containers open: a clip (pushed by every clip call and by end_mask
    // over its mask), a mask being drawn, a group, a tile, a layer. Opened is
    // false when memory for it ran out. Never throw.
    bool Opened(Open kind) noexcept;
    // A group over `area` (the device's space) opened, a knockout group
    // when `knockout`.
    bool OpenedGroup(fz_rect area, bool knockout) noexcept;
    void Closed(Open kind) noexcept;
    // A call that paints, or opens a group or a tile, inside a knockout
    // group (its clips and tiles included, not the groups opened within
    // it): the draw device draws it into a copy of what lies under the
    // group over the group's area, with a shape plane beside it, and blends
    // both back, so that each costs the group's area apart. True as well
    // outside such a group.
    bool KnockedOut();
    // The container innermost open, for its closing; false when none is.
    bool Innermost(Open& kind) const;

    double Counted() const { return counted_; }
    // The segments of the path Path counted last, for what holding it costs.
    double LastPathSegments() const { return lastPathSegments_; }
    bool Passed() const { return passed_; }

private:
    DrawWork(double squarePointsPerArea, double most);
    bool Add(double units);
    double AreaUnits(fz_rect covered) const;
    bool OpenedWith(Open kind, fz_rect knockout) noexcept;

    fz_rect page_;
    double squarePointsPerArea_;
    double most_;
    double counted_ = 0.0;
    bool passed_ = false;
    double lastPathSegments_ = 0.0;
    std::vector<Open> open_;
    // Beside each container open: the area of the knockout group whose
    // objects are drawn inside it, empty for none.
    std::vector<fz_rect> knockouts_;
    DrawWork* outer_;
};

// A path's segments, and whether it is one rectangle upright on the page
// through `ctm`: a clip to one only narrows the draw device's box, where any
// curve, second subpath or slant needs a mask.
struct PathShape {
    double segments = 0.0;
    bool uprightRectangle = false;
};
PathShape ShapeOfPath(fz_context* ctx, const fz_path* path, fz_matrix ctm);

// Marks the Type 3 glyph `gid` of `font` as drawn short: its preparation was
// cut at the bound, and the library keeps it so for every later run. A text
// showing it passes the bound of the run that draws it, so that each page
// drawing it says it was cut. Glyphs without a drawing of their own
// (`unprepared`: the procedures the library's preparation never reached
// once it was cut) are marked with it.
void MarkType3GlyphsCutShort(fz_font* font, int gid, bool unprepared);

// The library's abort of a run cut at the bound.
inline constexpr const char* kDrawingCutMessage = "the page's drawing passed its bound";

// Counts into the thread's drawing work the triangles the library makes of
// `shade` through `ctm` within `scissor`, and the data it decodes for them,
// without painting them: what a device that keeps the shading for later
// draws (a recording) counts for its replays. A shading of the four mesh
// types only; others cost their area. Past the bound, or once the thread's
// render is told to stop, raises the library's abort.
void CountMeshShading(fz_context* ctx, fz_shade* shade, fz_matrix ctm, fz_rect scissor);

// Closes on `dev` every container `work` holds open, innermost first.
void CloseOpenContainers(fz_context* ctx, fz_device* dev, DrawWork& work);
