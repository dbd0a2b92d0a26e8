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
//
// A unit is a nanosecond of one core, so the bound is five seconds of drawing
// a pass; behind it a clock of the page thread's CPU time, begun with the
// page's outermost counter and shared by the counters within it, cuts a page
// past three times that, read at the counting points every millisecond of
// work or thousand calls, for what the units price too low. Every counting
// point also answers a cancel: the innermost render watched on the thread
// (RenderStop::CookieWatch) told to stop ends the run in the cancel's words.
// A count that answers false ends the run through Cut (or CountOrAbort),
// which says which of the three it was. How each price is measured, and
// what it must stay below, is said where the prices are
// (DrawWork::kUnitsPerSquarePoint).
//
// Every library primitive whose time grows with a number a file sets, where
// its work is counted and where that point answers the cancel:
// - content streams and their bytes: each stream the interpreter opens, in
//   __wrap_pdf_process_contents, _glyph, _annot (Content), and its bytes a
//   block at a time as the interpreter reads them, through the counted
//   stream __wrap_pdf_open_contents_stream hands it (ContentBytes,
//   CountedStream.h); both answer the cancel there, inside any depth of
//   forms. The library reads a form's stream from the file at every draw:
//   a run keeps the small ones it opens again, decoded (FormContents.h).
// - forms, patterns' cells, soft masks' groups, annotations' appearances:
//   their content streams, as above, and every device call they make in the
//   device of the pass (RenderStop's stopping device, the recording, the
//   render's measure), each answering the cancel. A pattern that paints
//   with itself is not drawn again inside itself (PatternCycles.h).
// - device calls: paths by segments, curves and stroked segments, texts by
//   glyphs, areas painted, in the pass's device (Path, Text, Shade, Buffer,
//   Call), as each call is made, answering the cancel.
// - group and knockout compositing, clips, masks: the buffer's area at
//   begin_group, begin_mask, a clip's call (Buffer, Path); inside a knockout
//   group every call that paints, or opens a group or a tile, costs the
//   group's area once more (KnockedOut), in the recording and the
//   stopping device, answering the cancel at each call.
// - pattern cells: the cell's content as a content stream, the tiles' area
//   at begin_tile (Buffer), the tiles' count within TileBudget.h; the cancel
//   at the pattern's device calls.
// - Type 3 glyph runs and glyph sizes: each glyph shown
//   (kUnitsPerType3Glyph) and its procedure's content as a content stream;
//   drawn at a size into the glyph cache, in __wrap_fz_run_display_list, the
//   bitmap's area at that size (Buffer) and then its drawing within what
//   remains of the bound (Within, Join), answering the cancel at each call.
// - pictures' samples and their decompression: at the first call that
//   draws them where they show (Picture; the library keeps what it decoded
//   for the draws after; a JPEG picture at the size it is decoded at,
//   towards the size drawn), before the library decodes them, where nothing inside the
//   decode can stop; their decompression ratios and sizes are bounded before
//   the decode (PictureDecode.h), which answers the cancel between bands. A
//   picture written in a content stream is decoded again at every draw: its
//   bytes as the decoder reads them (Decoded, InlinePictures.cpp), the
//   cancel answered at each block.
// - colour components and conversions through tint transforms: each
//   distinct colour of a page evaluated once, in the table of the thread's
//   page (TintColours.h, __wrap_fz_convert_color, and the pixels of
//   pictures and shadings through __wrap_pdf_eval_function), counted as it
//   is first met (in the recording, for all its replays; in the render, at
//   the conversion); a picture's distinct colours, and a shading's
//   evaluations the first time the page paints it, before the call that
//   converts them (Evaluations, in the recording and the stopping device);
//   in a render, a picture whose distinct colours pass what remains of the
//   bound, the evaluations of its transform's grid and the interpolation of
//   each pixel instead, and one converted whole for want of room for the
//   library's hash of its colours, each pixel's conversion besides
//   (PlanPictureColours, the cancel answered at each grid point and each
//   row); a shading in a space of inks, each pixel it
//   covers converted at every drawing (ConvertedPixels, ShadingPixelUnits);
//   past the table's room, each evaluation as it runs; the cancel and the
//   clock before each evaluation of a function of the file
//   (__wrap_pdf_eval_function), deep inside a conversion of a picture's or
//   a shading's pixels.
// - function evaluations and program lengths, sampled tables: a function's
//   tables refused before they load when past their bound, and charged to
//   the page's memory as they load (FunctionTables.h); compiling a program
//   and sampling a shading's functions counted before the load that the
//   store does not answer (__wrap_pdf_load_function, _shading), which
//   answers the cancel first.
// - mesh shadings' vertices and patch subdivision: each triangle as the
//   library makes it, with its area (Triangle, __wrap_fz_process_shade), and
//   the mesh's data as it is decompressed (MeshDecoded,
//   __wrap_fz_open_compressed_buffer); a recording counts the same
//   triangles, without painting them, within the clips in force, before it
//   keeps the shading (CountMeshShading); a triangle that paints nothing
//   there costs its reading alone; the cancel at each triangle and each
//   block.
// - scan conversion of fills, clips and strokes' outlines: the rows each
//   edge of the path crosses, the steps the smoothing of the pass's
//   painting takes in each (the recording's: of the analysis render it is
//   replayed into) and how many edges cross a row on average,
//   from the path itself before the one call that fills it, which nothing
//   inside can stop (Path, EdgeUnits; in the recording and the stopping
//   device, as every device call), answering the cancel there: a path of
//   many long edges crossing, whose filling grows faster than its segments,
//   past what remains of the bound cuts the page before the library starts
//   on it.
// - optional content's membership dictionaries: whether a marked-content
//   operator's or a form's content is hidden is decided with each
//   dictionary of the question once (__wrap_pdf_is_ocg_hidden,
//   OptionalContent.cpp), each entry of their lists counted as it is
//   decided (kUnitsPerMembershipEntry), answering the cancel there.
#pragma once

#include "engine/devices/Fitz.h"
#include "engine/devices/PathShape.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <unordered_set>
#include <vector>

class FormContents;

class DrawWork {
public:
    // The prices, in units of a nanosecond of one core: what the library
    // takes to interpret the page and draw it at the analysis render's
    // 120 dpi, each kind of work priced by what it grows with.
    //
    // Each price is measured on pages of one kind of work, written by
    // `bench/draw-work-pdfs.py KIND N OUT.pdf` (the kind is named beside each
    // price below), through `build/bench/draw_work_bench --kinds --repeat R
    // OUT.pdf` (bench/DrawWorkBench.cpp): its `units/ns` column is the units
    // the page counts over the nanoseconds the library alone takes to draw it
    // at 120 dpi, the least of R draws, and `--kinds` splits the units by
    // Kind. `--cold` draws each time from an empty store, as a page's first
    // draw (pictures decoded, fonts loaded, Type 3 glyphs prepared, functions
    // sampled); `--aa 0` draws without smoothing, as a conversion without
    // pictures paints; `--pages FIRST-LAST` takes a sample of a long file.
    // Each price must stay at or below the library's own cost of the work it
    // stands for, so that `units/ns` stays at or below 1 on every kind, warm
    // or cold, smoothed or not, and a healthy page, which the library draws
    // within the bound's seconds, never reaches kMostPerPage. The clock
    // (kClockTimesBound) stands behind what is priced low.
    //
    // A square point a shading or a picture paints (shadings, shade-T;
    // pictures). A picture scaled up costs less (Picture).
    static constexpr double kUnitsPerSquarePoint = 8.0;
    // A square point a fill, a stroke or a clip paints, or a group's, a
    // mask's or a tile's buffer made and blended back: the cheapest painting
    // there is (fills).
    static constexpr double kUnitsPerFilledSquarePoint = 1.0;
    // A picture's sample decoded, converted and scaled (pictures, `--cold`).
    static constexpr double kUnitsPerSample = 4.0;
    // A path's segment (segments).
    static constexpr double kUnitsPerSegment = 64.0;
    // A curve's setting up, and its flattening: the lines it is cut into,
    // about 1.8 times the square root of the pixels it spans
    // (scatter-circle).
    static constexpr double kUnitsPerCurve = 128.0;
    static constexpr double kUnitsPerCurveSpan = 40.0;
    // A stroked segment's outline made, besides its rows and ends
    // (scatter-line, walk).
    static constexpr double kUnitsPerStrokedSegment = 512.0;
    // The first few stroked segments of a path of upright and level edges
    // alone, outlined as rectangles meeting at square corners: a rule, a
    // table's cell (StrokedSegmentUnits; rules stroked, each a call, against
    // the same paths made and left unused).
    static constexpr double kUnitsPerUprightStrokedSegment = 128.0;
    static constexpr double kFewUprightStrokedSegments = 4.0;
    // A segment of a round cap the library flattens: its corner computed
    // and its edge cut to the rows (scatter-dot).
    static constexpr double kUnitsPerCapSegment = 8.0;
    // A glyph shown (glyphs).
    static constexpr double kUnitsPerGlyph = 192.0;
    // A glyph paints its own square, not the text's bounds: the library
    // draws it once at its size and keeps the bitmap, each showing after a
    // copy of it (glyphs). One whose square is wider than the library keeps
    // (kLargestCachedGlyphPixels a side) is filled as its outline at every
    // showing.
    static constexpr double kUnitsPerGlyphSquarePoint = 0.5;
    static constexpr double kUnitsPerOutlinedGlyphSquarePoint = 4.0;
    static constexpr double kLargestCachedGlyphPixels = 256.0;
    // A Type 3 glyph shown, beside its procedure's content (pages of Type 3
    // fonts, `--cold`).
    static constexpr double kUnitsPerType3Glyph = 4096.0;
    // A call that paints, beside what it paints and its interpreting,
    // priced apart (scatter-rect; glyphs; pictures).
    static constexpr double kUnitsPerCall = 256.0;
    // A call that paints nothing (a clip's, a group's or a mask's end, a
    // layer's beginning or end), and a clip to an upright rectangle, which
    // only narrows what the library paints (scatter-clip).
    static constexpr double kUnitsPerPlainCall = 64.0;
    // A content stream read again, set up (forms); each of its bytes
    // (comments); each token the lexer reads in it, a number, a name, an
    // operator, a string (save-restore, numbers).
    static constexpr double kUnitsPerContent = 5120.0;
    static constexpr double kUnitsPerContentByte = 3.0;
    static constexpr double kUnitsPerContentToken = 36.0;
    // A triangle the library makes of a mesh shading: its setting up, and
    // each square point it paints, its pixels' colours interpolated in one
    // pass, below a fill's (shade-4 to shade-7).
    static constexpr double kUnitsPerTriangle = 64.0;
    static constexpr double kUnitsPerTriangleSquarePoint = 6.0;
    // One that paints nothing within the clips in force: its vertices read
    // and found outside, or made of its patch (shade-4 to shade-7).
    static constexpr double kUnitsPerCulledTriangle = 40.0;
    // A byte of data the library decompresses and decodes: a JPEG picture's,
    // or a picture's written in the content (jpeg-claim, `--cold`).
    static constexpr double kUnitsPerDecodedByte = 10.0;
    // A byte of a mesh's data inflated: its unpacking into vertices is
    // its triangles' (shade-4 to shade-7).
    static constexpr double kUnitsPerMeshByte = 2.0;
    // An entry of an optional content membership dictionary's list decided:
    // looked up, and its group weighed against the document's list of them
    // (marked).
    static constexpr double kUnitsPerMembershipEntry = 256.0;
    // A fill (a clip, a stroke's outline) is scan converted: every edge of
    // the path, flattened, is stepped along each row of the raster it
    // crosses, as many times a row as the smoothing of the graphics the
    // context paints with when it is counted cuts the row into (fifteen at
    // the library's default, one without smoothing), and the edges crossing
    // each of those steps are sorted along it anew, which takes a few passes
    // over them, more as they are more. An edge's row of fifteen steps costs
    // this many units times log2(2 + the edges crossing a row on average),
    // at the analysis render's rows or the device's own where finer, and a
    // row of fewer steps its share; a stroke's joins, caps and dashes' ends
    // count the rows they cross across its width (EndUnits) (segments,
    // wide-round, wide-dash; each with `--aa 0` as well). A
    // recording counts its replays at the smoothing its analysis render
    // paints with, which it is made at.
    static constexpr double kUnitsPerEdgeRow = 24.0;
    static constexpr double kStepsPerSmoothRow = 15.0;
    // A path of upright edges alone is stepped, at the library's smoothing,
    // only at the rows where its edges begin or end: each pixel row of it
    // costs kUnitsPerUprightEdgeRow, painted on its own, and each row where
    // an edge begins or ends a step of the edges crossing it and each pixel
    // across the path summed anew, kUnitsPerTurnPixel (scatter-box; rules
    // filled or stroked, one a call or many in one path).
    static constexpr double kUnitsPerUprightEdgeRow = 4.0;
    static constexpr double kUnitsPerTurnPixel = 0.5;
    static constexpr double kMostAreaUnits = 40.0e6;
    // Five seconds of drawing a pass, so that a page at the bound, measured
    // and then rendered for its image, ends within ten seconds on one
    // thread; the corpus's heaviest page counts under a hundredth of it, and
    // a plot of a million squares two fifths.
    static constexpr double kMostPerPage = 5.0e9;

    // A page is found out before its bound by what it spent for what it
    // painted: past kFoundOutUnits, a tenth of the bound, one that spent
    // more than kMostUnitsPerPaintedUnit times what the painting of its
    // calls costs (the areas of its fills, strokes, glyphs, pictures and
    // shadings, not its clips, groups and masks) is cut there, as at its
    // bound. Forms drawing forms deep down to nothing, clips nested
    // thousands deep, are cut once their work shows it comes to nothing,
    // where the bound let them spend seconds; a page whose work paints (a
    // plot of a million squares spends some 500 times what it paints,
    // a page of glyphs of a point about a thousand) runs to its bound.
    // Only the counters of the drawing's bound find out: a pass that reads
    // a content for its text alone (TextAloneBound) paints nothing.
    static constexpr double kFoundOutUnits = kMostPerPage / 10.0;
    static constexpr double kMostUnitsPerPaintedUnit = 16384.0;

    // A clock of the page thread's CPU time stands behind the units: a page
    // whose drawing takes more than this many seconds of its thread is cut
    // all the same, at the next point that counts, however little it
    // counted. Three times the seconds the bound stands for, so that only a
    // drawing the units price far too low meets it.
    static constexpr double kClockTimesBound = 3.0;
    static constexpr double kSecondsPerUnit = 1.0e-9;
    static constexpr double kMostSecondsPerPage = kClockTimesBound * kMostPerPage * kSecondsPerUnit;

    // A preview is drawn on the window's thread, which answers nothing while
    // it draws: a fifth of a second of drawing, on a clock of three times
    // that, and the text after a cut read within what that bound lets a pass
    // for the text alone read (TextAloneBound), so that no page holds the
    // window for much more than a second. The corpus's heaviest page counts
    // under a quarter of it.
    static constexpr double kMostPerPreview = 2.0e8;
    static constexpr double kMostSecondsPerPreview = kClockTimesBound * kMostPerPreview * kSecondsPerUnit;

    // The bound of a page's counters made on this thread: kMostPerPage,
    // unless a BoundOnThisThread or a BoundOfEveryPage lives.
    static double Bound();
    // The bound of a pass that reads a page's content for its text alone
    // (after its drawing was cut): it draws nothing, so what it counts is
    // the content the interpreter reads, priced at or below the time that
    // takes. It may read as much as its clock stands for, kClockTimesBound
    // times Bound(), so that a content the drawing's bound cut through,
    // such as millions of saves and restores, is read through for the text
    // after it; its own clock still cuts it where reading takes longer.
    static double TextAloneBound();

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

    // Sets the bound of the counters made while it lives on any thread
    // where no BoundOnThisThread lives (tests, whose pages convert on page
    // threads, so that the work up to the bound takes a moment in a build
    // that runs slowly). Nests; one at a time.
    class BoundOfEveryPage {
    public:
        explicit BoundOfEveryPage(double most);
        ~BoundOfEveryPage();
        BoundOfEveryPage(const BoundOfEveryPage&) = delete;
        BoundOfEveryPage& operator=(const BoundOfEveryPage&) = delete;

    private:
        double outer_;
    };

    // Sets the seconds of the clock of the pages begun on this thread while
    // it lives, before that of every page (ClockOfEveryPage). Nests.
    class ClockOnThisThread {
    public:
        explicit ClockOnThisThread(double seconds);
        ~ClockOnThisThread();
        ClockOnThisThread(const ClockOnThisThread&) = delete;
        ClockOnThisThread& operator=(const ClockOnThisThread&) = delete;

    private:
        double outer_;
    };

    // Sets the seconds of the clock of every page begun while it lives, on
    // any thread (tests, whose pages convert on page threads: none, to cut a
    // page at the clock's first reading). Nests; one at a time.
    class ClockOfEveryPage {
    public:
        explicit ClockOfEveryPage(double seconds);
        ~ClockOfEveryPage();
        ClockOfEveryPage(const ClockOfEveryPage&) = delete;
        ClockOfEveryPage& operator=(const ClockOfEveryPage&) = delete;

    private:
        double outer_;
    };

    // Shows a watcher on another thread, while it lives on a page thread,
    // the CPU seconds of that thread (CLOCK_THREAD_CPUTIME_ID) at which the
    // clock of the page drawn on it runs out while a counter lives there,
    // and 0 while none does. A thread seen past that time is inside work
    // that nothing counts: one call of the library. Nests.
    class ClockShownTo {
    public:
        explicit ClockShownTo(std::atomic<double>& clockEnds);
        ~ClockShownTo();
        ClockShownTo(const ClockShownTo&) = delete;
        ClockShownTo& operator=(const ClockShownTo&) = delete;

    private:
        std::atomic<double>* outer_;
    };

    // While it lives on a thread where no counter does, a clock begun with
    // it is shown there as a counter's would be (ClockShownTo): a replay of
    // a page's recording, priced as it was recorded, counts nothing, yet
    // one call of the library inside it is watched all the same. Nests.
    class ClockOfAReplay {
    public:
        ClockOfAReplay();
        ~ClockOfAReplay();
        ClockOfAReplay(const ClockOfAReplay&) = delete;
        ClockOfAReplay& operator=(const ClockOfAReplay&) = delete;

    private:
        double outer_;
    };

    // Why a counter stopped: past its bound, past its page's clock, or told
    // to stop by the innermost render watched on its thread
    // (RenderStop::CookieWatch), which every counting point answers.
    enum class Stop : unsigned char { None, Bound, Clock, Cancel };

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
    // bound and its clock, and its run was not told to stop; once false,
    // false for every call after.
    // A stroke's (`stroke` set) area is what lies within half its width of
    // its path, within `covered`. What a fill, a clip that is not a plain
    // rectangle and a stroke scan convert costs the rows their edges cross
    // within `covered` and the page, at the steps a row of the context's
    // graphics smoothing now (kUnitsPerEdgeRow).
    bool Path(fz_context* ctx, const fz_path* path, fz_matrix ctm, fz_rect covered, bool paints,
              const fz_stroke_state* stroke = nullptr);
    // A text costs its glyphs, and what it paints: with `glyphsThrough`
    // (the text's matrix), each glyph its own square within `covered`, as
    // the library paints a glyph by itself; without, all of `covered`, as
    // a clip to the text makes a mask of its bounds.
    bool Text(const fz_text* text, fz_rect covered, const fz_matrix* glyphsThrough = nullptr);
    // A picture costs its samples at its first draw that shows on the page
    // (a JPEG picture's at the size it is decoded at, given `ctx`), and the
    // area it covers at each.
    bool Picture(const fz_image* image, fz_rect covered, fz_context* ctx = nullptr);
    bool Shade(fz_rect covered);
    // A shading of the four mesh types paints its triangles, each counted
    // apart as the library makes it (Triangle): its area costs only the
    // lookup of its function's values over it, where it has a function.
    // Any other shading costs its area.
    bool Shade(fz_rect covered, const fz_shade* shade);
    // Pixels the library converts one by one over `covered`, each at
    // `unitsEach`: a shading in a colour space of inks is painted in it and
    // each of its pixels converted through the tint transform.
    bool ConvertedPixels(fz_rect covered, double unitsEach);
    bool Buffer(fz_rect covered);
    // A call that paints nothing (kUnitsPerPlainCall).
    bool Call();
    // A content stream the interpreter reads and runs by itself: a form's,
    // a pattern's, a Type 3 glyph's, an annotation's.
    bool Content();
    // `bytes` more of a content stream read by the interpreter, and the
    // `tokens` they begin.
    bool ContentBytes(double bytes);
    bool ContentTokens(double tokens);
    // A triangle the library makes of a mesh shading, painting `area` of
    // the device's space.
    bool Triangle(double area);
    // `bytes` more of data the library decompresses and decodes.
    bool Decoded(double bytes);
    // `bytes` more of a mesh shading's data the library decompresses.
    bool MeshDecoded(double bytes);
    // Work counted apart (`part`, a run within this one) added to this.
    bool Join(const DrawWork& part);

    // A counter for a run within this one, on a device of its own whose
    // containers it tracks: what remains of this bound is its bound, the
    // page's clock its clock, its areas are not cut to the page, and it
    // becomes the thread's counter. The caller joins it back.
    DrawWork Within() const;
    // Evaluations of a function the library makes for a call, such as a
    // picture's colours through its colour space's tint transform (each
    // distinct colour once): `count` of `unitsEach`, in the same units.
    // They compute what is painted: they count as painting, so that a
    // picture of many colours over a small area is never found out as work
    // that comes to nothing (kFoundOutUnits).
    bool Evaluations(double count, double unitsEach);
    // What the thread's runs of the page keep of the content streams they
    // open again and again (FormContents.h): held by the outermost counter,
    // so that it lives as long as the page's run. Null when memory for it
    // ran out.
    FormContents* Forms() noexcept;
    // The kinds of work the counts are made of, for the benchmark's account
    // of where a page's units go.
    enum class Kind : unsigned char {
        Call,
        Segments,
        Curves,
        Strokes,
        Dashes,
        Edges,
        Ends,
        Area,
        Glyphs,
        Type3Glyphs,
        Samples,
        Buffer,
        Content,
        ContentBytes,
        ContentTokens,
        Triangles,
        Decoded,
        Evaluations,
    };
    static constexpr int kKinds = static_cast<int>(Kind::Evaluations) + 1;
    static const char* NameOf(Kind kind);
    // While it lives, every count made on this thread adds its units by
    // kind into `units` (kKinds of them) as well (bench/DrawWorkBench.cpp).
    // Nests.
    class KindsOnThisThread {
    public:
        explicit KindsOnThisThread(double* units);
        ~KindsOnThisThread();
        KindsOnThisThread(const KindsOnThisThread&) = delete;
        KindsOnThisThread& operator=(const KindsOnThisThread&) = delete;

    private:
        double* outer_;
    };

    // Counts nothing, but answers as the others do: a point where a
    // cancel, or the clock, is answered before work that is counted apart.
    bool Check();

    // Ends the run with the library's abort, in the words of why the
    // counter stopped (kDrawingCutMessage, kDrawingTimedOutMessage or
    // RenderStop::kStoppedMessage). Call once a count answered false.
    [[noreturn]] void Cut(fz_context* ctx) const;
    // The words Cut ends the run with.
    const char* Message() const;

    // The containers open: a clip (pushed by every clip call and by end_mask
    // over its mask), a mask being drawn, a group, a tile, a layer. Opened is
    // false when memory for it ran out. Never throw. A clip, a mask or a
    // group lets nothing be painted outside `area` (the device's space)
    // while it is open: what a call inside covers is priced within it; a
    // tile's content is drawn in its cell's place, within no clip around it.
    bool Opened(Open kind, fz_rect area = fz_infinite_rect) noexcept;
    // A group over `area` (the device's space) opened, a knockout group
    // when `knockout`.
    bool OpenedGroup(fz_rect area, bool knockout) noexcept;
    void Closed(Open kind) noexcept;
    // A call that paints, or opens a group or a tile, inside a knockout
    // group (its clips and tiles included, not the groups opened within
    // it): the draw device draws it into a copy of what lies under the
    // group over the group's area, with a shape plane beside it, and blends
    // both back, so that each costs a buffer of the group's area. True as well
    // outside such a group.
    bool KnockedOut();
    // The container innermost open, for its closing; false when none is.
    bool Innermost(Open& kind) const;

    double Counted() const { return counted_; }
    // What remains of the bound; nothing once the counter stopped.
    double Left() const { return stop_ == Stop::None && most_ > counted_ ? most_ - counted_ : 0.0; }
    // The shape of the path Path counted last, for what holding it costs.
    const PathShape& LastPath() const { return lastPath_; }
    // The page was cut: past its bound or its clock. A cancel is not a cut:
    // what a cancelled run drew is not kept.
    bool Passed() const { return stop_ == Stop::Bound || stop_ == Stop::Clock; }
    // The page was cut, or showed a Type 3 glyph whose drawing was cut
    // short when it was prepared: that glyph is drawn as far as it was
    // prepared, and the page goes on past it.
    bool DrawnShort() const { return Passed() || shortGlyphs_; }
    bool TimedOut() const { return stop_ == Stop::Clock; }
    // The CPU seconds of its thread at which the page's clock runs out.
    double ClockEnds() const { return clockEnds_; }
    bool Cancelled() const { return stop_ == Stop::Cancel; }
    Stop Stopped() const { return stop_; }

private:
    DrawWork(double squarePointsPerArea, double most, double clockEnds, Stop stop);
    bool Add(double units);
    // Add, with the units tallied as work of `kind`.
    bool Spend(Kind kind, double units);
    void ReadClock();
    double AreaUnits(fz_rect covered) const;
    // The square points of `covered` that can be painted: within the page
    // and the clips, masks and groups open.
    double SquarePointsWithin(fz_rect covered) const;
    // The pixels of the pass along a unit of the device's space: the
    // analysis render's, or the device's own where finer.
    double PixelsPerUnit() const;
    // What a glyph of the text matrix `trm` through `ctm` paints, within
    // `within` square points.
    double GlyphUnits(fz_matrix trm, fz_matrix ctm, double within) const;
    double CurveUnits(const PathShape& shape) const;
    static double StrokedSegmentUnits(const PathShape& shape, const fz_stroke_state& stroke);
    double EdgeUnits(const PathShape& shape, fz_rect band, const fz_stroke_state* stroke, double stepsPerRow) const;
    double EndUnits(const PathShape& shape, fz_rect band, const fz_stroke_state* stroke, fz_matrix ctm,
                    double stepsPerRow) const;
    bool OpenedWith(Open kind, fz_rect knockout, fz_rect area) noexcept;
    bool FirstDraw(const fz_image* image);
    double SampleUnits(fz_context* ctx, const fz_image* image, fz_rect covered) const;

    fz_rect page_;
    double squarePointsPerArea_;
    double most_;
    double counted_ = 0.0;
    // The units of the painting counted, and those past which a page that
    // painted too little for them is found out (kFoundOutUnits).
    double painted_ = 0.0;
    double foundOutPast_;
    Stop stop_ = Stop::None;
    bool shortGlyphs_ = false;
    // The thread's CPU seconds at which the page's clock runs out, shared by
    // the counters of runs within the page's; read every kClockStepUnits of
    // work, each call counting at least kClockCallUnits.
    double clockEnds_;
    double untilClock_;
    PathShape lastPath_;
    std::vector<Open> open_;
    // Beside each container open: the area of the knockout group whose
    // objects are drawn inside it, empty for none.
    std::vector<fz_rect> knockouts_;
    // Beside each container open: what the clips, masks and groups open let
    // be painted, in the device's space.
    std::vector<fz_rect> paintable_;
    // The pictures drawn so far, whose samples were priced.
    std::unordered_set<const fz_image*> drawnPictures_;
    DrawWork* outer_;
    std::unique_ptr<FormContents> forms_;
};

// Marks the Type 3 glyph `gid` of `font` as drawn short: its preparation was
// cut at the bound, and the library keeps it so for every later run. A run
// that shows it is drawn short (DrawWork::DrawnShort), so that each page
// drawing it says it was cut, and goes on past it: what the glyph's drawing
// lacks is left out, not the rest of the page. Glyphs without a drawing of
// their own (`unprepared`: the procedures the library's preparation never
// reached once it was cut) are marked with it.
void MarkType3GlyphsCutShort(fz_font* font, int gid, bool unprepared);

// The library's abort of a run cut at the bound.
inline constexpr const char* kDrawingCutMessage = "the page's drawing passed its bound";
// The library's abort of a run cut at its page's clock.
inline constexpr const char* kDrawingTimedOutMessage = "the page's drawing took too long";

// Counts `count` evaluations of `unitsEach` into this thread's counter
// (nothing when none lives), and ends the run with the library's abort, in
// the words of why, once the page is cut or its run told to stop: the one
// call a counting point inside a library primitive makes.
void CountOrAbort(fz_context* ctx, double count, double unitsEach);

// Counts into the thread's drawing work the triangles the library makes of
// `shade` through `ctm` within `scissor`, and the data it decodes for them,
// without painting them: what a device that keeps the shading for later
// draws (a recording) counts for its replays. A shading of the four mesh
// types only; others cost their area. Past the bound, or once the thread's
// render is told to stop, raises the library's abort.
void CountMeshShading(fz_context* ctx, fz_shade* shade, fz_matrix ctm, fz_rect scissor);

// Closes on `dev` every container `work` holds open, innermost first.
void CloseOpenContainers(fz_context* ctx, fz_device* dev, DrawWork& work);
