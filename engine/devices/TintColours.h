// Colours converted through a tint transform: a Separation or DeviceN colour
// space (the library's separation kind), or an Indexed one over such a space,
// computes each colour by running a function of the file, which may be a
// calculator program of a megabyte. The library runs it again at every
// conversion, and a recorded page is converted by each device it is replayed
// into (the text, the analysis render, the paint), fill by fill; a picture's
// pixels and each pixel a shading in a space of inks covers it converts one
// by one. The library's conversions of single colours (fz_convert_color,
// wrapped at link time: PW_MUPDF_WRAPPED) go through the table of the
// thread's page, where each distinct colour of each such colour space is
// evaluated once and its result, in the transform's base colour space, kept
// for every later conversion into any colour space; the evaluations of a
// dear function (pdf_eval_function, wrapped too), such as a transform's for
// a picture's or a shading's pixels, are kept there by their inputs: the
// colours come out as the library's.
//
// What evaluating costs is counted where it is paid: a conversion that runs
// the transform counts one evaluation (FunctionTables.h) into the drawing
// work of the thread's run (DrawWork.h) and ends the run past its bound, and
// answers a cancel before it runs. A page's recording counts each distinct
// colour its painting nodes use once (Meet), and each shading's colours the
// first time it is painted (MeetShading), for every replay of it; a dear
// evaluation past the table's room is counted as it runs. One table serves
// one thread at a time; it keeps its colour spaces, functions and shadings
// until it ends.
#pragma once

#include "engine/devices/Fitz.h"

#include <cstddef>
#include <memory>

class TintColours {
public:
    struct Table;

    // The most distinct colours a table keeps, and the most evaluations of
    // dear functions: past them, a colour met for the first time is
    // evaluated at each conversion, and counted so.
    static constexpr std::size_t kMostColours = 16384;

    explicit TintColours(fz_context* ctx);
    ~TintColours();
    TintColours(const TintColours&) = delete;
    TintColours& operator=(const TintColours&) = delete;

    // Notes that the page paints in `color` of `cs`: the units its
    // evaluation takes when it is met for the first time (or the table is
    // full), 0 when it was met before or `cs` has no tint transform. Never
    // throws.
    double Meet(fz_colorspace* cs, const float* color) noexcept;

    // Notes that the page paints `shade`: ShadingTintUnits the first time
    // it is met, 0 after, as the colours the library converts it in are
    // evaluated once for the page (__wrap_pdf_eval_function keeps them in
    // the table). Never throws.
    double MeetShading(const fz_shade* shade) noexcept;

    // The colours of the table evaluated (tests).
    std::size_t EvaluatedColours() const;

    // The pictures whose colours came from a grid (PlanPictureColours).
    int ApproximatedPictures() const;
    // Those among them whose grid, checked between its points, does not
    // follow its transform within a few levels (MakeTintGrid): their colours
    // may be far from their own.
    int RoughlyApproximatedPictures() const;

    // Makes `table` the one the library's conversions on this thread go
    // through while it lives (null: none). Nests.
    class Use {
    public:
        explicit Use(TintColours* table);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        Table* outer_;
    };

private:
    fz_context* ctx_;
    std::unique_ptr<Table> table_;
};

// What one drawing of `shade` takes to evaluate its colour space's tint
// transform, in the drawing work's units: the library converts each entry of
// a shading's function table (256), or each point of a function-based
// shading's grid, at every drawing. 0 for a shading in any other colour
// space, or one drawn from its mesh's own colours.
double ShadingTintUnits(fz_context* ctx, const fz_shade* shade);

// What the library takes to convert one pixel of `shade` where it paints
// the shading in its colour space of inks and converts each pixel through
// the tint transform (a shading with a function, in a Separation or DeviceN
// space): the transform's evaluation, or where it is dear the lookup in the
// page's table of its values. 0 for any other shading.
double ShadingPixelUnits(fz_context* ctx, const fz_shade* shade);

// MeetShading of the table the library's conversions on this thread go
// through (TintColours::Use); ShadingTintUnits where none is in use.
double MeetShadingOnThisThread(fz_context* ctx, const fz_shade* shade) noexcept;

// The colours of a picture whose distinct colours are too many to compute
// each through a dear tint transform within what remains of the page's
// bound: the transform is evaluated at the points of a small grid over its
// inputs, once for the page, and the picture's colours interpolated between
// them as a sampled function's are (multilinear), while the picture is
// drawn. Any other picture's colours, and every colour painted otherwise,
// stay the transform's own.
//
// Converting a picture of two inks or more exactly, the library keeps each
// distinct colour it met in a hash of its own (LibraryColourBytes) until the
// picture is converted: that memory is charged where the exact conversion is
// planned, as a decode the page's walk did not count (StandInPictures'
// UncountedRoom). A picture whose hash has no room there is converted whole
// into the transform's base colour space without the library's hash, each
// distinct colour computed exactly as the library computes it, where its
// colours fit the bound; past the bound it is drawn from the grid, converted
// whole the same way; one that cannot be converted whole (a colour key, a
// base other than gray, RGB or CMYK, one too large) is left out and said
// (RefusedPictures::NoteWithoutRoom).
struct TintGrid;

struct PictureColourPlan {
    // What computing the picture's colours takes, in the drawing work's
    // units: each distinct colour's evaluation, or the grid's evaluations
    // (none once the page made it) and the interpolation of each colour.
    double units = 0.0;
    // The grid its colours come from, held by the table of the thread's
    // page; null: computed exactly.
    TintGrid* grid = nullptr;
    // Computed exactly, but by us rather than the library: the picture is
    // converted whole into its transform's base colour space before it is
    // drawn, without the library's hash of its colours.
    bool whole = false;
    // Neither computed exactly nor from a grid: the picture is not drawn.
    bool leftOut = false;
};

// What the library's hash of distinct colours holds while it converts
// `image` exactly: 0 for a picture it converts without one (a single ink,
// a few pixels, a colour space without a tint transform).
double LibraryColourBytes(const fz_image* image);

// How the colours of `image` are computed for a render on this thread, with
// `left` units of the page's bound remaining: exactly where they fit, by the
// library where their hash has room, else converted whole; or from a grid
// where one fits (a sixteenth of the bound at most, and half of what
// remains) in the table of the thread's page; or left out. The table keeps
// the plan of a picture not left to the library for the replays of the
// page's recording (PlannedPictureColours). Never throws.
PictureColourPlan PlanPictureColours(fz_context* ctx, const fz_image* image, double left) noexcept;

// The plan the table of the thread's page made for `image` when it was not
// left to the library; the library's (no grid, not whole, not left out) for
// any other. Never throws.
PictureColourPlan PlannedPictureColours(const fz_image* image) noexcept;

// Draws `image` into `dev` as `plan` says: converted by the library,
// converted whole (NewImageInBaseColours), from its grid (made first), or
// not at all. Raises the library's error.
void FillImageAsPlanned(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
                        fz_color_params params, const PictureColourPlan& plan);

// Fills `grid` with the transform's values, once, and checks it at a few
// points between its own against the transform's values there; each
// evaluation answers a cancel and the clock before it runs, and raises the
// library's error when the run must end.
void MakeTintGrid(fz_context* ctx, TintGrid* grid);

// `image` (in a colour space with a tint transform) as a new picture of the
// transform's base colour space, converted here rather than by the library,
// which would keep each distinct colour in a hash until it is done: each
// pixel interpolated from `grid` (made), or with no grid its colour computed
// through the transform and written as the library writes a base colour
// (each distinct colour once, but for the few a bounded cache forgets, which
// are counted as they run). Null for a picture that cannot be converted so (a
// colour key, a base other than gray, RGB or CMYK, one too large, its pixels
// not of the transform's inks). Raises the library's error when the run
// must end.
fz_image* NewImageInBaseColours(fz_context* ctx, fz_image* image, const TintGrid* grid);

// Evaluations of the grid's function on this thread are interpolated from
// `grid` (made) while it is set; null: none. Returns the one set before.
TintGrid* InterpolateTintsOnThisThread(TintGrid* grid) noexcept;

// A test's hook: called on this thread as each evaluation of a function of
// the file starts, before a cancel is looked at; null: none.
using TintEvaluationHook = void (*)();
void SetTintEvaluationHookForTests(TintEvaluationHook hook);
