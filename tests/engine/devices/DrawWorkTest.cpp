// A page's drawing is bounded where it is drawn: forms nested forty deep, each
// drawing the next twice, ask for 2^40 draws from a few kilobytes. On every
// path (conversion, page image, preview) a page past the bound keeps what it
// drew and says so; a page just within it is untouched. What a page records
// is bounded by the bytes it may hold the same way.
#include "engine/ConversionEngine.h"
#include "engine/PageLoad.h"
#include "engine/devices/CountedStream.h"
#include "engine/devices/DrawWork.h"
#include "engine/devices/PageRecording.h"
#include "engine/devices/PageRenderer.h"
#include "engine/devices/RenderStop.h"
#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/PageRecords.h"
#include "tests/support/HeavyPrimitivePdf.h"
#include "tests/support/InlinePicturePdf.h"
#include "tests/support/JpxPdf.h"
#include "tests/support/NestedFormsPdf.h"
#include "tests/support/StextText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Loaded {
    bool cut = false;
    bool timedOut = false;
    double work = 0.0;
    bool textBefore = false;
    bool textAfter = false;
};

// The page as a conversion loads it: with a smooth analysis raster, as one
// that cuts pictures from it, or a sharp one, as one whose format has none.
Loaded LoadPage(CConversionEngine& engine, bool smoothRaster = true)
{
    Loaded loaded;
    std::string error;
    std::optional<RawPage> raw = LoadRawPage(engine, 1, kConversionAnalysisDpi, false, &error, smoothRaster);
    EXPECT_TRUE(raw.has_value()) << error;
    if (!raw || !raw->text)
        return loaded;
    loaded.cut = raw->drawingCut;
    loaded.timedOut = raw->drawingTimedOut;
    loaded.work = raw->render->recording->DrawWorkCounted();
    const std::string text = pwtest::TextOf(*raw->text);
    loaded.textBefore = text.find("Before the drawing") != std::string::npos;
    loaded.textAfter = text.find("After the drawing") != std::string::npos;
    return loaded;
}

// Whether the page's image was rendered, and cut.
std::optional<bool> RenderedCut(CConversionEngine& engine)
{
    int width = 0, height = 0;
    const std::wstring path = RenderPageImage(engine, 1, 72.0f, 0, width, height, nullptr);
    if (path.empty())
        return std::nullopt;
    fs::remove(WidePathToFilesystem(path));
    return engine.Renderer().drawingCut;
}

template <typename Body>
void WithEngine(const fs::path& pdf, const Body& body)
{
    std::thread([&] {
        CConversionEngine engine;
        ASSERT_EQ(engine.OpenDocument(Utf8ToWString(pdf.string()), "", ""), 1);
        body(engine);
    }).join();
}

// Runs `body` on an engine of its own, with the bound of the page's drawing
// work at `bound`. A run the bound does not reach would draw for hours: past
// a watchdog's wait for its end, far longer than any cut takes, the test
// fails and the process ends, rather than let it hang.
template <typename Body>
void WithBoundedEngine(const fs::path& pdf, double bound, const Body& body)
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread run([&] {
        {
            const DrawWork::BoundOnThisThread lowered(bound);
            CConversionEngine engine;
            EXPECT_EQ(engine.OpenDocument(Utf8ToWString(pdf.string()), "", ""), 1);
            body(engine);
        }
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    if (!ended.wait_for(lock, std::chrono::minutes(5), [&] { return done; })) {
        std::fprintf(stderr, "%s: the page's drawing was never cut\n", pdf.filename().c_str());
        std::abort();
    }
    lock.unlock();
    run.join();
}

// A bound far below what each page of these tests asks for.
constexpr double kTestBound = 2.0e8;

}  // namespace

TEST(DrawWork, FormsNestedFortyDeepAreCutShortOnEveryPath)
{
    // The bound is what is tried here: on a loaded machine a build that runs
    // slowly would meet the page's clock first.
    const DrawWork::ClockOfEveryPage unclocked(1.0e9);
    pwtest::TempDir dir;
    const fs::path pdf = dir / "nested.pdf";
    pwtest::SaveNestedFormsPdf(pdf, 40);
    WithEngine(pdf, [](CConversionEngine& engine) {
        const Loaded loaded = LoadPage(engine);
        EXPECT_TRUE(loaded.cut);
        EXPECT_GT(loaded.work, DrawWork::kMostPerPage);
        EXPECT_TRUE(loaded.textBefore) << "what was drawn before the cut stays";
        EXPECT_TRUE(loaded.textAfter) << "the text after the cut is read for itself";
        EXPECT_EQ(RenderedCut(engine), std::optional<bool>(true));
        const std::unique_ptr<ImageRecord> preview = CConversionEngine::RenderPagePreview(engine, 1, 36.0f);
        ASSERT_TRUE(preview);
        EXPECT_GT(preview->dataSize, 0);
    });
}

TEST(DrawWork, APageJustWithinTheBoundIsUntouched)
{
    // The bound is what is tried here: a page just within it takes seconds
    // of drawing, past the clock in a build that runs slowly.
    const DrawWork::ClockOfEveryPage unclocked(1.0e9);
    pwtest::TempDir dir;
    const fs::path pdf = dir / "pictures.pdf";
    // What one draw of the picture costs, from pages of one and of two.
    double work[3] = {};
    for (int fills : {1, 2}) {
        pwtest::SavePagePicturesPdf(pdf, fills);
        WithEngine(pdf, [&](CConversionEngine& engine) { work[fills] = LoadPage(engine).work; });
    }
    const double fill = work[2] - work[1];
    ASSERT_GT(fill, 0.0);
    const double rest = work[1] - fill;
    const int within = static_cast<int>(std::floor((DrawWork::kMostPerPage - rest) / fill));
    const struct {
        int fills;
        bool cut;
    } cases[] = {{within, false}, {within + 1, true}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.fills);
        pwtest::SavePagePicturesPdf(pdf, test.fills);
        WithEngine(pdf, [&](CConversionEngine& engine) {
            const Loaded loaded = LoadPage(engine);
            EXPECT_EQ(loaded.cut, test.cut);
            EXPECT_TRUE(loaded.textBefore);
            EXPECT_TRUE(loaded.textAfter) << "the text after a cut is read for itself";
            if (!test.cut) {
                EXPECT_NEAR(loaded.work, rest + test.fills * fill, fill / 2);
            }
        });
    }
    // A render counts in its own pixels: a draw either side of the bound.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.fills);
        pwtest::SavePagePicturesPdf(pdf, test.cut ? test.fills : test.fills - 1);
        WithEngine(pdf, [&](CConversionEngine& engine) {
            EXPECT_EQ(RenderedCut(engine), std::optional<bool>(test.cut));
        });
    }
}

// Every way the library draws content of its own reaches the same bound: a
// tree of forms from the page, tiling patterns in patterns, a Type 3 glyph's
// procedure (prepared once, drawn at each of many sizes), an annotation's
// appearance, a soft mask's group. Each page is cut when recorded and when
// rendered after (where the library keeps the Type 3 glyph as the recording
// prepared it, cut short), and keeps the text drawn before the cut, and the
// text after it, read for itself.
TEST(DrawWork, EveryWayOfDrawingIsCutAtTheBoundKeepingTheTextBefore)
{
    using pwtest::DrawingWay;
    const struct {
        const char* name;
        pwtest::NestedDrawing drawing;
    } cases[] = {
        {"forms", {DrawingWay::Page, 40, 31}},
        {"forms drawing inline pictures", {DrawingWay::Page, 40, 4, true}},
        {"patterns", {DrawingWay::Pattern, 40}},
        {"a Type 3 glyph", {DrawingWay::Type3Glyph, 40}},
        {"a Type 3 glyph at many sizes", {DrawingWay::Type3Glyph, 15, 4, false, 300}},
        {"an annotation", {DrawingWay::Annotation, 40}},
        {"a soft mask", {DrawingWay::SoftMask, 40}},
    };
    pwtest::TempDir dir;
    for (const auto& test : cases) {
        const fs::path pdf = dir / "drawing.pdf";
        pwtest::SaveNestedDrawingPdf(pdf, test.drawing);
        WithBoundedEngine(pdf, kTestBound, [&](CConversionEngine& engine) {
            SCOPED_TRACE(test.name);
            const Loaded loaded = LoadPage(engine);
            EXPECT_TRUE(loaded.cut);
            EXPECT_TRUE(loaded.textBefore) << "what was drawn before the cut stays";
            EXPECT_TRUE(loaded.textAfter) << "the text after the cut is read for itself, the tree's contents once";
            EXPECT_EQ(RenderedCut(engine), std::optional<bool>(true));
        });
    }
}

// The library restores the graphics state without letting an error pass:
// a cut raised as a restore pops its clip is let through, and the page runs
// on. Whatever call the cut falls on, the run ends there and the page is
// cut: a tree of forty levels after the restore is never drawn.
TEST(DrawWork, ACutFallingOnAnyCallEndsThePage)
{
    pwtest::TempDir dir;
    const fs::path pdf = dir / "restored.pdf";
    pwtest::NestedDrawing drawing{pwtest::DrawingWay::Page, 40};
    drawing.clipFirst = true;
    pwtest::SaveNestedDrawingPdf(pdf, drawing);
    // Bounds half a call apart, from none to past the page's content read
    // (under a kilobyte), the clip, its restore and the calls after them, so
    // that one falls on each call: half a plain call apart from the content's
    // opening to past the clip and its restore, which paint nothing.
    const double step = DrawWork::kUnitsPerCall / 2;
    const double fine = DrawWork::kUnitsPerPlainCall / 2;
    const double restored = DrawWork::kUnitsPerContent + 256 * DrawWork::kUnitsPerContentByte +
                            64 * DrawWork::kUnitsPerContentToken + 4 * DrawWork::kUnitsPerPlainCall +
                            8 * DrawWork::kUnitsPerSegment;
    const double past =
        DrawWork::kUnitsPerContent + 1024 * DrawWork::kUnitsPerContentByte +
        512 * DrawWork::kUnitsPerContentToken + 16 * DrawWork::kUnitsPerCall;
    for (double bound = 0.0; bound < past;
         bound += bound >= DrawWork::kUnitsPerContent && bound < restored ? fine : step) {
        WithBoundedEngine(pdf, bound, [&](CConversionEngine& engine) {
            SCOPED_TRACE(bound);
            const Loaded loaded = LoadPage(engine);
            EXPECT_TRUE(loaded.cut);
            EXPECT_FALSE(loaded.textAfter);
            EXPECT_EQ(RenderedCut(engine), std::optional<bool>(true));
        });
    }
}

// Forms forty deep whose last draws a path of many segments record paths by
// the million well within the drawing bound: the recording stops at the bytes
// it may hold (made small here), cut where it was, its text before the cut
// kept and every container it opened closed. The node that would have passed
// them is not counted: the page holds at most those bytes.
TEST(DrawWork, ARecordingPastTheBytesItMayHoldIsCutShort)
{
    pwtest::TempDir dir;
    const fs::path pdf = dir / "paths.pdf";
    constexpr std::size_t kMost = std::size_t{8} << 20;
    for (const int segments : {100, 300}) {
        SCOPED_TRACE(segments);
        pwtest::SaveNestedPathFormsPdf(pdf, 40, segments);
        WithEngine(pdf, [&](CConversionEngine& engine) {
            fz_context* ctx = engine.Context();
            fz_page* page = fz_load_page(ctx, engine.Document(), 0);
            std::string error;
            std::size_t heldAsked = 0;
            const std::unique_ptr<PageRecording> recording = RecordPage(
                ctx, page, &error, nullptr, TextLimits{0, 0, kMost},
                [&](std::size_t, std::size_t, std::size_t held) {
                    heldAsked = held;
                    return true;
                });
            ASSERT_TRUE(recording) << error;
            EXPECT_TRUE(recording->DrawingCut());
            EXPECT_TRUE(recording->MemoryCut());
            EXPECT_LT(recording->DrawWorkCounted(), DrawWork::kMostPerPage);
            const std::size_t node = kRecordedBytesPerNode + segments * kRecordedBytesPerSegment +
                                     kModelBytesPerPath + segments * kModelBytesPerPiece;
            EXPECT_GT(recording->RecordedBytes() + node, kMost);
            EXPECT_LE(recording->RecordedBytes(), kMost);
            EXPECT_LE(recording->Nodes().size(), kMost / kRecordedBytesPerNode);
            // The page's share of the budget grew with what it recorded.
            EXPECT_GE(heldAsked + PageRecording::kRecountStepBytes + node, kMost);
            int open = 0;
            for (const RecordedNode& n : recording->Nodes()) {
                open += n.kind == NodeKind::ClipPath || n.kind == NodeKind::BeginGroup;
                open -= n.kind == NodeKind::PopClip || n.kind == NodeKind::EndGroup;
                ASSERT_GE(open, 0);
            }
            EXPECT_EQ(open, 0);
            const std::unique_ptr<StextPage> text =
                BuildTextPage(ctx, *recording, recording->Bounds(), &error, nullptr, kMostLinesPerPage);
            ASSERT_TRUE(text) << error;
            EXPECT_NE(pwtest::TextOf(*text).find("Before the drawing"), std::string::npos);
            EXPECT_EQ(pwtest::TextOf(*text).find("After the drawing"), std::string::npos);
            fz_drop_page(ctx, page);
        });
    }
}

// Healthy heavy pages, plots of many points as plotting programs write them,
// are drawn whole: each unit of work is a nanosecond, and such a page takes
// the library a second or two; what the page holds of each mark is priced at
// what it holds.
TEST(DrawWork, AHeavyHealthyPageIsDrawnWhole)
{
    const struct {
        const char* name;
        int points;
        pwtest::ScatterMark mark;
    } cases[] = {
        {"dots with round caps", 200000, pwtest::ScatterMark::Dot},
        {"marker forms", 70000, pwtest::ScatterMark::Form},
        // Each draws a clip, a square and the clip's end: 150000 of them
        // hold some 250 MB while the page converts.
        {"marker forms by the hundred thousand", 150000, pwtest::ScatterMark::Form},
    };
    // The units and the bytes decide here: a sanitizer's build on a busy
    // machine takes several times the library's seconds, never reaching a
    // page's clock (APagePastItsClockIsCutAndSaysSo holds the clock).
    const DrawWork::ClockOfEveryPage clock(1.0e6);
    pwtest::TempDir dir;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path pdf = dir / "plot.pdf";
        pwtest::SaveScatterPlotPdf(pdf, test.points, test.mark);
        WithEngine(pdf, [&](CConversionEngine& engine) {
            const Loaded loaded = LoadPage(engine);
            EXPECT_FALSE(loaded.cut);
            EXPECT_LT(loaded.work, DrawWork::kMostPerPage / 2);
            EXPECT_TRUE(loaded.textBefore);
            EXPECT_TRUE(loaded.textAfter);
        });
    }
}

// A page whose units are few but whose time is long is cut at the clock of
// its thread's CPU time, and says so apart from the bound: a clock of no
// seconds cuts it at its first reading; the page's own clock leaves it whole.
// A page that spends for what paints next to nothing (forms drawing forms
// down to specks, clips nested thousands deep) is found out at a tenth of
// its bound, where it ran to the bound; the same work painting a little at
// every step runs to the bound, and a pass reading a content for its text
// alone, which paints nothing, reads on past it.
TEST(DrawWork, APageSpendingForNothingIsFoundOutBeforeItsBound)
{
    const fz_rect page{0.0f, 0.0f, 612.0f, 792.0f};
    const fz_rect speck{10.0f, 10.0f, 10.001f, 10.001f};
    const fz_rect point{10.0f, 10.0f, 11.0f, 11.0f};
    struct Case {
        const char* name;
        double bound;
        fz_rect painted;  // by each step, beside its content
        double leastCounted;
        double mostCounted;
    };
    for (const Case c : {Case{"specks", DrawWork::kMostPerPage, speck, DrawWork::kFoundOutUnits,
                              2.0 * DrawWork::kFoundOutUnits},
                         Case{"a point each", DrawWork::kMostPerPage, point, DrawWork::kMostPerPage,
                              DrawWork::kMostPerPage + 1.0e6},
                         Case{"text alone", DrawWork::TextAloneBound(), fz_empty_rect, DrawWork::kMostPerPage,
                              DrawWork::TextAloneBound() + 1.0e6}}) {
        SCOPED_TRACE(c.name);
        const DrawWork::ClockOfEveryPage unclocked(1.0e9);
        DrawWork work(page, fz_identity, c.bound);
        while (work.Content() && (fz_is_empty_rect(c.painted) || work.Shade(c.painted))) {
        }
        EXPECT_TRUE(work.Passed());
        EXPECT_FALSE(work.TimedOut());
        EXPECT_GE(work.Counted(), c.leastCounted);
        EXPECT_LE(work.Counted(), c.mostCounted);
    }
}

TEST(DrawWork, APagePastItsClockIsCutAndSaysSo)
{
    pwtest::TempDir dir;
    const fs::path pdf = dir / "plot.pdf";
    pwtest::SaveScatterPlotPdf(pdf, 20000, pwtest::ScatterMark::Dot);
    const struct {
        double seconds;
        bool cut;
    } cases[] = {{0.0, true}, {DrawWork::kMostSecondsPerPage, false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.seconds);
        const DrawWork::ClockOfEveryPage clock(test.seconds);
        WithEngine(pdf, [&](CConversionEngine& engine) {
            const Loaded loaded = LoadPage(engine);
            EXPECT_EQ(loaded.cut, test.cut);
            EXPECT_EQ(loaded.timedOut, test.cut);
            EXPECT_LT(loaded.work, DrawWork::kMostPerPage / 20);
            EXPECT_TRUE(loaded.textBefore);
            EXPECT_EQ(loaded.textAfter, !test.cut) << "the pass that reads the text alone has a clock of the same seconds";
            EXPECT_EQ(RenderedCut(engine), std::optional<bool>(test.cut));
            EXPECT_EQ(engine.Renderer().drawingTimedOut, test.cut);
        });
    }
}

namespace {

// A device that draws nothing and counts the paths filled; the first fill
// may do something more (`onFill`).
struct FillCounter {
    fz_device super;
    int fills;
    void (*onFill)();
};

void CountFill(fz_context*, fz_device* dev, const fz_path*, int, fz_matrix, fz_colorspace*, const float*, float,
               fz_color_params)
{
    auto* counter = reinterpret_cast<FillCounter*>(dev);
    if (++counter->fills == 1 && counter->onFill)
        counter->onFill();
}

std::atomic<bool> g_cancelled{false};
const std::function<bool()> g_askCancelled = [] { return g_cancelled.load(); };

void Cancel()
{
    g_cancelled = true;
    RenderStop::Notify();
}

}  // namespace

// Where the library looks at no cookie (a Type 3 glyph's procedure, a run
// given none), a cancel is answered by the next point that counts the
// drawing, however little it drew: here a content stream opened, the only
// count of a tree of forms forty levels deep whose device counts nothing.
// The run ends in the cancel's words, never the bound's. The cancel comes as
// the first leaf is filled: nothing is filled after it.
TEST(DrawWork, ACancelDeepInTheDrawingIsAnsweredAtTheNextCount)
{
    using pwtest::DrawingWay;
    const DrawingWay ways[] = {DrawingWay::Page, DrawingWay::Pattern, DrawingWay::SoftMask};
    pwtest::TempDir dir;
    for (const DrawingWay way : ways) {
        SCOPED_TRACE(static_cast<int>(way));
        const fs::path pdf = dir / "deep.pdf";
        pwtest::SaveNestedDrawingPdf(pdf, {way, 40});
        WithBoundedEngine(pdf, kTestBound, [&](CConversionEngine& engine) {
            fz_context* ctx = engine.Context();
            g_cancelled = false;
            fz_cookie cookie = {};
            const RenderStop::CookieWatch watch(cookie, &g_askCancelled);
            fz_page* page = fz_load_page(ctx, engine.Document(), 0);
            auto* counter = reinterpret_cast<FillCounter*>(fz_new_device_of_size(ctx, sizeof(FillCounter)));
            counter->super.fill_path = CountFill;
            counter->onFill = Cancel;
            std::string message;
            bool cancelled = false;
            bool passed = false;
            {
                DrawWork work(fz_bound_page(ctx, page));
                fz_try(ctx) fz_run_page(ctx, page, &counter->super, fz_identity, nullptr);
                fz_catch(ctx) message = fz_caught_message(ctx);
                cancelled = work.Cancelled();
                passed = work.Passed();
            }
            EXPECT_TRUE(cancelled);
            EXPECT_FALSE(passed);
            if (!message.empty()) {
                EXPECT_EQ(message, RenderStop::kStoppedMessage);
            }
            EXPECT_EQ(counter->fills, 1);
            fz_drop_device(ctx, &counter->super);
            fz_drop_page(ctx, page);
        });
    }
}

namespace {

// A device that refuses to close a clip.
void RefuseToPopClip(fz_context* ctx, fz_device*)
{
    fz_throw(ctx, FZ_ERROR_GENERIC, "the clip cannot be closed");
}

}  // namespace

// A run of the library's own that ends with the library's error (a Type 3
// glyph's drawing whose open clip the device refuses to close) leaves the
// thread's counter the one it was before the run, never the run's own,
// gone, and joins what the run counted.
TEST(DrawWork, ARunTheLibraryEndsLeavesTheThreadsCounterAsItWas)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(ctx, nullptr);
    fz_display_list* list = fz_new_display_list(ctx, fz_unit_rect);
    fz_device* recording = fz_new_list_device(ctx, list);
    fz_path* path = fz_new_path(ctx);
    fz_rectto(ctx, path, 0, 0, 1, 1);
    fz_clip_path(ctx, recording, path, 0, fz_identity, fz_infinite_rect);
    fz_close_device(ctx, recording);
    fz_drop_device(ctx, recording);
    fz_drop_path(ctx, path);
    fz_device* target = fz_new_device_of_size(ctx, sizeof(fz_device));
    target->pop_clip = RefuseToPopClip;
    std::string message;
    {
        DrawWork outer(fz_infinite_rect);
        fz_try(ctx) fz_run_display_list(ctx, list, target, fz_identity, fz_infinite_rect, nullptr);
        fz_catch(ctx) message = fz_caught_message(ctx);
        EXPECT_EQ(DrawWork::OfThisThread(), &outer);
        EXPECT_GE(outer.Counted(), DrawWork::kUnitsPerPlainCall);
    }
    EXPECT_EQ(message, "the clip cannot be closed");
    EXPECT_EQ(DrawWork::OfThisThread(), nullptr);
    fz_drop_device(ctx, target);
    fz_drop_display_list(ctx, list);
    fz_drop_context(ctx);
}

// The interpreter's reading is counted a buffer at a time, every byte of the
// content once, however the stream hands them: two pages that differ only by
// comment bytes (one byte, and many buffers' worth) differ by their price.
TEST(DrawWork, EveryByteOfTheContentIsCountedOnce)
{
    pwtest::TempDir dir;
    const fs::path pdf = dir / "commented.pdf";
    const auto work = [&](int filler) {
        pwtest::SaveCommentedPdf(pdf, filler);
        double counted = 0.0;
        WithEngine(pdf, [&](CConversionEngine& engine) { counted = LoadPage(engine).work; });
        return counted;
    };
    const double base = work(0);
    for (const int more : {1, 4095, 4096, 4097, 300000}) {
        SCOPED_TRACE(more);
        EXPECT_EQ(work(more) - base, more * DrawWork::kUnitsPerContentByte);
    }
}

// Each library primitive whose time a file's numbers set is counted where the
// library pays it: a mesh shading's triangles as the library makes them (and
// for a recording, before it is kept), a picture written in a form's content
// as it is decoded at each draw, each object of a knockout group over the
// group's area at each level, the rows a path's crossing edges are scan
// converted along (before the one call that fills, clips or strokes it, which
// nothing inside can stop). Each page is cut when recorded, for a sharp
// analysis render or a smooth one, and when rendered, and keeps its text
// before the cut.
TEST(DrawWork, EachHeavyPrimitiveIsCutWhereTheLibraryPaysIt)
{
    using pwtest::HeavyPrimitive;
    const struct {
        const char* name;
        HeavyPrimitive primitive;
    } cases[] = {
        {"a mesh of triangles", HeavyPrimitive::Mesh4},
        {"a lattice mesh", HeavyPrimitive::Mesh5},
        {"a mesh of Coons patches", HeavyPrimitive::Mesh6},
        {"a mesh of tensor patches", HeavyPrimitive::Mesh7},
        {"an inline picture decoded at each draw", HeavyPrimitive::InlinePictureEachDraw},
        {"knockout groups", HeavyPrimitive::KnockoutGroups},
        {"a star of crossing lines filled even-odd", HeavyPrimitive::StarFilledEvenOdd},
        {"a star of crossing lines filled nonzero", HeavyPrimitive::StarFilledNonzero},
        {"a clip to a star of crossing lines", HeavyPrimitive::StarClippedTo},
        {"a star of crossing lines stroked", HeavyPrimitive::StarStroked},
    };
    pwtest::TempDir dir;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path pdf = dir / "primitive.pdf";
        pwtest::SaveHeavyPrimitivePdf(pdf, test.primitive);
        WithBoundedEngine(pdf, kTestBound, [&](CConversionEngine& engine) {
            for (const bool smooth : {false, true}) {
                SCOPED_TRACE(smooth ? "a smooth analysis raster" : "a sharp analysis raster");
                const Loaded loaded = LoadPage(engine, smooth);
                EXPECT_TRUE(loaded.cut);
                EXPECT_TRUE(loaded.textBefore) << "what was drawn before the cut stays";
                EXPECT_TRUE(loaded.textAfter) << "the text after the cut is read for itself";
            }
            EXPECT_EQ(RenderedCut(engine), std::optional<bool>(true));
        });
    }
}

namespace {

// The red of the pixel at (216, 512) of the page drawn into a plain draw
// device at 72 dpi, the thread's render told to stop when `told`: the
// library's own cookie never says so and no device of ours stands between,
// so only a check inside a primitive can end its drawing. -1 when the page
// cannot be drawn.
int RedInsideTheMesh(CConversionEngine& engine, bool told)
{
    fz_context* ctx = engine.Context();
    fz_cookie stopped = {};
    stopped.abort = told ? 1 : 0;
    const std::function<bool()> stop = [told] { return told; };
    const RenderStop::CookieWatch watch(stopped, &stop);
    fz_cookie cookie = {};
    fz_page* page = nullptr;
    fz_pixmap* pixmap = nullptr;
    fz_device* device = nullptr;
    int red = -1;
    fz_var(page);
    fz_var(pixmap);
    fz_var(device);
    fz_var(red);
    fz_try(ctx)
    {
        page = fz_load_page(ctx, engine.Document(), 0);
        pixmap = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), fz_make_irect(0, 0, 612, 792), nullptr, 0);
        fz_clear_pixmap_with_value(ctx, pixmap, 255);
        device = fz_new_draw_device(ctx, fz_identity, pixmap);
        fz_try(ctx)
        {
            fz_run_page(ctx, page, device, fz_identity, &cookie);
            fz_close_device(ctx, device);
        }
        fz_catch(ctx)
        {
            fz_rethrow_if(ctx, FZ_ERROR_MEMORY);
        }
        red = pixmap->samples[512 * pixmap->stride + 216 * pixmap->n];
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, device);
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx)
    {
        red = -1;
    }
    return red;
}

}  // namespace

// A cancel reaches a mesh shading's painting, one call of the library that
// looks at no cookie: it ends there, before the mesh is painted.
TEST(DrawWork, AMeshShadingAnswersTheCancelInsideItsPainting)
{
    using pwtest::HeavyPrimitive;
    pwtest::TempDir dir;
    for (const HeavyPrimitive primitive :
         {HeavyPrimitive::Mesh4, HeavyPrimitive::Mesh5, HeavyPrimitive::Mesh6, HeavyPrimitive::Mesh7}) {
        SCOPED_TRACE(static_cast<int>(primitive));
        const fs::path pdf = dir / "mesh.pdf";
        pwtest::SaveHeavyPrimitivePdf(pdf, primitive);
        WithEngine(pdf, [](CConversionEngine& engine) {
            const int painted = RedInsideTheMesh(engine, false);
            EXPECT_GE(painted, 0);
            EXPECT_LT(painted, 250) << "the mesh is painted there";
            EXPECT_EQ(RedInsideTheMesh(engine, true), 255);
        });
    }
}

// Data the library reads by itself is counted a block at a time as read: a
// read past the bound, or once the render is told to stop, ends the data
// there (the library's reads take the abort for the data's end, and the next
// count raises it again); and no more is read from the chain than was asked
// for, so that what reads the chain after finds it where the library left it.
TEST(DrawWork, ACountedStreamCountsWhatIsReadAndStopsThere)
{
    std::thread([] {
        fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        ASSERT_NE(ctx, nullptr);
        static unsigned char data[65536];
        constexpr std::size_t kBlock = 1000;
        const struct {
            const char* name;
            double bound;
            bool stopped;
            std::size_t read;   // by the reader
            std::size_t taken;  // from the chain
        } cases[] = {
            {"within the bound", 1.0e9, false, sizeof data, sizeof data},
            {"past the bound", 10 * kBlock * DrawWork::kUnitsPerDecodedByte, false, 10 * kBlock, 11 * kBlock},
            {"told to stop", 1.0e9, true, 0, 0},
        };
        for (const auto& test : cases) {
            SCOPED_TRACE(test.name);
            DrawWork work(fz_empty_rect, fz_identity, test.bound);
            fz_cookie cookie = {};
            cookie.abort = test.stopped ? 1 : 0;
            const std::function<bool()> stop = [&] { return test.stopped; };
            const RenderStop::CookieWatch watch(cookie, &stop);
            fz_stream* chain = fz_open_memory(ctx, data, sizeof data);
            fz_stream* counted = OpenCountedStream(ctx, fz_keep_stream(ctx, chain), &DrawWork::Decoded);
            unsigned char block[kBlock];
            std::size_t read = 0;
            for (std::size_t got; (got = fz_read(ctx, counted, block, sizeof block)) > 0;)
                read += got;
            EXPECT_EQ(read, test.read);
            EXPECT_EQ(static_cast<std::size_t>(fz_tell(ctx, chain)), test.taken);
            EXPECT_EQ(work.Passed(), test.taken > test.read);
            EXPECT_EQ(work.Counted(), test.taken * DrawWork::kUnitsPerDecodedByte);
            fz_drop_stream(ctx, counted);
            fz_drop_stream(ctx, chain);
        }
        fz_drop_context(ctx);
    }).join();
}

namespace {

enum class Drawn { MapOfShortSteps, PageRectangle, Star, RectangleEndingWithAMove };

// A path over a page of 612 x 792 points: a wandering line of `points` short
// steps, closed; a rectangle over the whole page; a star of `points` lines
// across most of the page, each joining a point of a circle to the one
// almost opposite.
fz_path* NewPath(fz_context* ctx, Drawn drawn, int points)
{
    fz_path* path = fz_new_path(ctx);
    switch (drawn) {
    case Drawn::MapOfShortSteps: {
        double x = 306, y = 396;
        fz_moveto(ctx, path, static_cast<float>(x), static_cast<float>(y));
        for (int i = 1; i < points; ++i) {
            // Steps of up to three points, drifting nowhere.
            x += 3.0 * std::sin(i * 0.7) * std::cos(i * 1.3);
            y += 3.0 * std::cos(i * 0.9);
            fz_lineto(ctx, path, static_cast<float>(x), static_cast<float>(y));
        }
        fz_closepath(ctx, path);
        break;
    }
    case Drawn::PageRectangle:
        fz_rectto(ctx, path, 0, 0, 612, 792);
        break;
    case Drawn::RectangleEndingWithAMove:
        // As some writers end every clip: the move draws no edge.
        fz_moveto(ctx, path, 13.68f, 20.75f);
        fz_lineto(ctx, path, 13.68f, 600.96f);
        fz_lineto(ctx, path, 309.0f, 600.96f);
        fz_lineto(ctx, path, 309.0f, 20.75f);
        fz_closepath(ctx, path);
        fz_moveto(ctx, path, 13.68f, 20.75f);
        break;
    case Drawn::Star: {
        const double pi = std::acos(-1.0);
        const int step = points / 2 - 1;
        for (int i = 0, k = 0; i < points; ++i, k = (k + step) % points) {
            const auto x = static_cast<float>(306 + 290 * std::cos(2 * pi * k / points));
            const auto y = static_cast<float>(396 + 290 * std::sin(2 * pi * k / points));
            if (i == 0)
                fz_moveto(ctx, path, x, y);
            else
                fz_lineto(ctx, path, x, y);
        }
        fz_closepath(ctx, path);
        break;
    }
    }
    return path;
}

}  // namespace

// The library fills a path in one call that nothing can stop, whose time goes
// with the rows its edges cross and with how many cross each row: a star of
// a hundred thousand lines across the page takes it minutes at the analysis
// render's resolution. It is counted past the bound before the call, filled,
// clipped to or stroked, while a map of ten thousand short steps costs next
// to nothing and a rectangle over the page little beside its area.
TEST(DrawWork, APathCostsTheRowsItsEdgesCrossBeforeTheCallThatFillsIt)
{
    std::thread([] {
        fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        ASSERT_NE(ctx, nullptr);
        const fz_rect page{0, 0, 612, 792};
        const double areaOfThePage = 612.0 * 792.0 * DrawWork::kUnitsPerFilledSquarePoint;
        // Its two sides, each crossing the page's rows at 120 dpi, two edges
        // crossing each.
        const double rowsOfItsSides = 2.0 * 792.0 * 120.0 / 72.0 * DrawWork::kUnitsPerEdgeRow * std::log2(4.0);
        fz_stroke_state stroke = fz_default_stroke_state;
        const struct {
            const char* name;
            Drawn drawn;
            int points;
            bool paints;
            bool stroked;
            double atLeast;
            double atMost;
        } cases[] = {
            {"a map of short steps", Drawn::MapOfShortSteps, 10000, true, false, 0.0, DrawWork::kMostPerPage / 100},
            {"a map of short steps stroked", Drawn::MapOfShortSteps, 10000, true, true, 0.0,
             DrawWork::kMostPerPage / 100},
            {"a rectangle over the page", Drawn::PageRectangle, 0, true, false, areaOfThePage,
             (areaOfThePage + rowsOfItsSides) * 1.1},
            // The library only narrows what it paints to the rectangle.
            {"a clip to a rectangle ending with a lone move", Drawn::RectangleEndingWithAMove, 0, false, false, 0.0,
             DrawWork::kUnitsPerCall + 6 * DrawWork::kUnitsPerSegment},
            {"a star filled", Drawn::Star, 100000, true, false, DrawWork::kMostPerPage, 1.0e300},
            {"a clip to a star", Drawn::Star, 100000, false, false, DrawWork::kMostPerPage, 1.0e300},
            {"a star stroked", Drawn::Star, 100000, true, true, DrawWork::kMostPerPage, 1.0e300},
        };
        for (const auto& test : cases) {
            SCOPED_TRACE(test.name);
            fz_path* path = NewPath(ctx, test.drawn, test.points);
            DrawWork work(page, fz_identity, 1.0e300);
            const fz_stroke_state* stroked = test.stroked ? &stroke : nullptr;
            EXPECT_TRUE(
                work.Path(ctx, path, fz_identity, fz_bound_path(ctx, path, stroked, fz_identity), test.paints, stroked));
            EXPECT_GE(work.Counted(), test.atLeast);
            EXPECT_LE(work.Counted(), test.atMost);
            fz_drop_path(ctx, path);
        }
        fz_drop_context(ctx);
    }).join();
}

// A stroke's segments cost what stroking them takes: the first few of a
// path of upright and level edges alone with square corners and ends (a
// table's cell, a rule) are outlined as rectangles at a fraction of a
// slanted one's price; round corners or ends, dashes, a slant through the
// matrix, a segment of no length or a curve cost every segment in full, and
// a long staircase all its segments past the first few.
TEST(DrawWork, AStrokeOfAFewUprightAndLevelSegmentsCostsLessThanASlantedOne)
{
    std::thread([] {
        fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        ASSERT_NE(ctx, nullptr);
        const fz_rect page{0, 0, 612, 792};
        const double upright = DrawWork::kUnitsPerUprightStrokedSegment;
        const double slanted = DrawWork::kUnitsPerStrokedSegment;
        enum class Shape { Cell, Rule, Rectangle, SlantedLine, Dot, Staircase, RoundedCell };
        enum class Style { Square, RoundJoins, RoundCaps, Dashed, Rotated };
        const struct {
            const char* name;
            Shape shape;
            Style style;
            double strokes;
        } cases[] = {
            {"a table's cell of four sides", Shape::Cell, Style::Square, 4 * upright},
            {"a rule", Shape::Rule, Style::Square, upright},
            {"a rectangle (re)", Shape::Rectangle, Style::Square, upright},
            {"a staircase of a hundred steps", Shape::Staircase, Style::Square, 4 * upright + 96 * slanted},
            {"a slanted line", Shape::SlantedLine, Style::Square, slanted},
            {"a point's line of no length", Shape::Dot, Style::Square, slanted},
            {"a cell with a rounded corner", Shape::RoundedCell, Style::Square, 5 * slanted},
            {"a cell with round joins", Shape::Cell, Style::RoundJoins, 4 * slanted},
            {"a rule with round caps", Shape::Rule, Style::RoundCaps, slanted},
            {"a dashed cell", Shape::Cell, Style::Dashed, 4 * slanted},
            {"a cell turned by its matrix", Shape::Cell, Style::Rotated, 4 * slanted},
        };
        for (const auto& test : cases) {
            SCOPED_TRACE(test.name);
            fz_path* path = fz_new_path(ctx);
            switch (test.shape) {
            case Shape::Cell:
            case Shape::RoundedCell:
                fz_moveto(ctx, path, 100, 100);
                fz_lineto(ctx, path, 100, 115);
                fz_lineto(ctx, path, 154, 115);
                if (test.shape == Shape::RoundedCell)
                    fz_curveto(ctx, path, 156, 115, 156, 113, 156, 110);
                fz_lineto(ctx, path, 154, 100);
                fz_closepath(ctx, path);
                break;
            case Shape::Rule:
                fz_moveto(ctx, path, 100, 100);
                fz_lineto(ctx, path, 400, 100);
                break;
            case Shape::Rectangle:
                fz_rectto(ctx, path, 100, 100, 154, 115);
                break;
            case Shape::SlantedLine:
                fz_moveto(ctx, path, 100, 100);
                fz_lineto(ctx, path, 103, 101);
                break;
            case Shape::Dot:
                fz_moveto(ctx, path, 100, 100);
                fz_lineto(ctx, path, 100, 100);
                break;
            case Shape::Staircase:
                fz_moveto(ctx, path, 100, 100);
                for (int i = 1; i <= 100; ++i)
                    fz_lineto(ctx, path, 100.0f + 2.0f * ((i + 1) / 2), 100.0f + 2.0f * (i / 2));
                break;
            }
            fz_stroke_state* stroke = fz_new_stroke_state(ctx);
            stroke->linewidth = 0.34f;
            if (test.style == Style::RoundJoins)
                stroke->linejoin = FZ_LINEJOIN_ROUND;
            if (test.style == Style::RoundCaps)
                stroke->start_cap = stroke->end_cap = FZ_LINECAP_ROUND;
            if (test.style == Style::Dashed) {
                stroke = fz_unshare_stroke_state_with_dash_len(ctx, stroke, 2);
                stroke->dash_len = 2;
                stroke->dash_list[0] = stroke->dash_list[1] = 3.0f;
            }
            const fz_matrix ctm = test.style == Style::Rotated ? fz_rotate(30) : fz_identity;
            double kinds[DrawWork::kKinds] = {};
            {
                const DrawWork::KindsOnThisThread byKind(kinds);
                DrawWork work(page, fz_identity, 1.0e300);
                EXPECT_TRUE(work.Path(ctx, path, ctm, fz_bound_path(ctx, path, stroke, ctm), true, stroke));
            }
            EXPECT_DOUBLE_EQ(kinds[static_cast<int>(DrawWork::Kind::Strokes)], test.strokes);
            fz_drop_stroke_state(ctx, stroke);
            fz_drop_path(ctx, path);
        }
        fz_drop_context(ctx);
    }).join();
}

// The scan converter steps each edge through a pixel row once without
// smoothing and fifteen times at the library's default, so a fill costs the
// pass that draws it at the smoothing that pass paints with: a star that a
// sharp analysis render fills in a fraction of the bound is kept whole where
// the page converts without pictures, and cut before it where the analysis
// raster is smooth or the page's image is rendered at the default
// smoothing; the image rendered sharp keeps it.
TEST(DrawWork, AFillCostsItsRowsAtTheSmoothingOfThePassThatDrawsIt)
{
    enum class Pass { SharpAnalysis, SmoothAnalysis, DefaultImage, SharpImage };
    const struct {
        const char* name;
        Pass pass;
        bool cut;
    } cases[] = {
        {"recorded for a sharp analysis render", Pass::SharpAnalysis, false},
        {"recorded for a smooth analysis render", Pass::SmoothAnalysis, true},
        {"its image rendered at the default smoothing", Pass::DefaultImage, true},
        {"its image rendered without smoothing", Pass::SharpImage, false},
    };
    pwtest::TempDir dir;
    const fs::path pdf = dir / "star.pdf";
    pwtest::SaveStarPdf(pdf, 3000);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        WithBoundedEngine(pdf, kTestBound, [&](CConversionEngine& engine) {
            if (test.pass == Pass::SharpAnalysis || test.pass == Pass::SmoothAnalysis) {
                const Loaded loaded = LoadPage(engine, test.pass == Pass::SmoothAnalysis);
                EXPECT_EQ(loaded.cut, test.cut);
                EXPECT_TRUE(loaded.textBefore);
                EXPECT_TRUE(loaded.textAfter) << "the text after a cut is read for itself";
                if (!test.cut) {
                    EXPECT_LT(loaded.work, kTestBound / 2) << "well within the bound";
                }
                return;
            }
            fz_context* ctx = engine.Context();
            const int level = fz_graphics_aa_level(ctx);
            if (test.pass == Pass::SharpImage)
                fz_set_graphics_aa_level(ctx, 0);
            EXPECT_EQ(RenderedCut(engine), std::optional<bool>(test.cut));
            fz_set_graphics_aa_level(ctx, level);
        });
    }
}

namespace {

std::string StreamObject(const std::string& dictionary, const std::string& content)
{
    return "<<" + dictionary + "/Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream";
}

// A letter page (object 3) drawing `drawing` between its two texts, with
// Helvetica as /F1 (object 5) beside `resources`; `objects` from object 6.
void SaveDrawingPdf(const fs::path& path, const std::string& drawing, const std::string& resources,
                    const std::vector<std::string>& objects = {})
{
    const std::string content = "BT /F1 12 Tf 72 740 Td (Before the drawing) Tj ET\n" + drawing +
                                "\nBT /F1 12 Tf 72 40 Td (After the drawing) Tj ET\n";
    std::vector<std::string> all = {
        "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>" + resources +
            ">>>>",
        StreamObject("", content), "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"};
    all.insert(all.end(), objects.begin(), objects.end());
    pwtest::SavePdfObjects(path, all);
}

// A grey JPEG whose frame claims `side` x `side` samples and whose data
// ends after four flat blocks of 8 x 8: each table holds one code of one
// bit, a block's DC difference of nothing and its end.
std::string ClaimedJpeg(int side)
{
    const auto segment = [](int marker, const std::string& body) {
        const std::size_t length = body.size() + 2;
        return std::string{'\xff', static_cast<char>(marker), static_cast<char>(length >> 8),
                           static_cast<char>(length & 255)} +
               body;
    };
    const std::string sides{static_cast<char>(side >> 8), static_cast<char>(side & 255)};
    const std::string oneCode = std::string(1, '\x01') + std::string(16, '\0');
    return std::string("\xff\xd8", 2) + segment(0xDB, std::string(1, '\0') + std::string(64, '\x01')) +
           segment(0xC0, std::string(1, '\x08') + sides + sides + std::string("\x01\x01\x11\x00", 4)) +
           segment(0xC4, std::string(1, '\0') + oneCode) + segment(0xC4, std::string(1, '\x10') + oneCode) +
           segment(0xDA, std::string("\x01\x01\x00\x00\x3f\x00", 6)) + std::string("\x00\xff\xd9", 3);
}

enum class Construction {
    MarkedContentDeep,
    JpegClaimingMore,
    MeshClippedToAPoint,
    MaskedPictureInAShrunkForm,
    KnockoutGroupOverThePage,
    WideStrokeRoundJoins,
    WideStrokeMiterJoins,
    MeshShadingsOverThePage,
    SmallPatchMeshes,
    WideDotsRoundCaps,
    WideSlantedDashes,
};

// A mesh of `cells` x `cells` over the unit square, in eight-bit coordinates
// and RGB colours: two triangles a cell (type 4), or a patch of bent sides a
// cell (type 6).
std::string GridMesh(int type, int cells)
{
    std::string data;
    const auto vertex = [&](int x, int y, bool flag) {
        const int at[2] = {x * 255 / cells, y * 255 / cells};
        if (flag)
            data += '\0';
        data += static_cast<char>(at[0]);
        data += static_cast<char>(at[1]);
    };
    const auto colour = [&](int x, int y) {
        data += static_cast<char>(x * 255 / cells);
        data += static_cast<char>(y * 255 / cells);
        data += static_cast<char>(128);
    };
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            if (type == 4) {
                const int corners[2][3][2] = {{{i, j}, {i + 1, j}, {i + 1, j + 1}},
                                              {{i, j}, {i + 1, j + 1}, {i, j + 1}}};
                for (const auto& triangle : corners) {
                    for (const auto& c : triangle) {
                        vertex(c[0], c[1], true);
                        colour(c[0], c[1]);
                    }
                }
                continue;
            }
            // Round the patch from its lower left corner, up, along its top,
            // down and back, each side's inner control points off its line.
            const int step = 255 / cells;
            const int x0 = i * step, y0 = j * step, x1 = x0 + step, y1 = y0 + step, third = step / 3;
            const int points[12][2] = {{x0, y0},         {x0 + 1, y0 + third},     {x0, y1 - third},
                                       {x0, y1},         {x0 + third, y1 - 1},     {x1 - third, y1},
                                       {x1, y1},         {x1 - 1, y1 - third},     {x1, y0 + third},
                                       {x1, y0},         {x1 - third, y0 + 1},     {x0 + third, y0}};
            data += '\0';
            for (const auto& p : points) {
                data += static_cast<char>(p[0]);
                data += static_cast<char>(p[1]);
            }
            colour(i, j);
            colour(i, j + 1);
            colour(i + 1, j + 1);
            colour(i + 1, j);
        }
    }
    return data;
}

void SaveConstructionPdf(const fs::path& pdf, Construction construction)
{
    switch (construction) {
    case Construction::MarkedContentDeep: {
        constexpr int kDepth = 250000;
        std::string drawing;
        for (int i = 0; i < kDepth; ++i)
            drawing += "/OC /L BDC\n";
        drawing += "BT /F1 12 Tf 72 400 Td (Deep inside) Tj ET\n";
        for (int i = 0; i < kDepth; ++i)
            drawing += "EMC\n";
        SaveDrawingPdf(pdf, drawing, "/Properties<</L 6 0 R>>", {"<</Type/OCG/Name(L)>>"});
        break;
    }
    case Construction::JpegClaimingMore:
        SaveDrawingPdf(pdf, "q 100 0 0 100 200 300 cm /P Do Q", "/XObject<</P 6 0 R>>",
                       {StreamObject("/Type/XObject/Subtype/Image/Width 65500/Height 65500/ColorSpace/DeviceGray"
                                     "/BitsPerComponent 8/Filter/DCTDecode",
                                     ClaimedJpeg(65500))});
        break;
    case Construction::MeshClippedToAPoint: {
        // A strip of 256K triangles, each half of a square of most of the
        // page, clipped to a hundredth of a point.
        std::string data("\x00\x0a\x0a\x00\x00\xe6\x0a\x80\x00\x0a\xe6\xff", 12);
        const std::string strip("\x01\xe6\xe6\x40\x01\x0a\x0a\xc0\x01\xe6\x0a\x20\x01\x0a\xe6\xa0", 16);
        for (int i = 0; i < 65536; ++i)
            data += strip;
        SaveDrawingPdf(pdf, "q 300 400 0.01 0.01 re W n /Sh sh Q", "/Shading<</Sh 6 0 R>>",
                       {StreamObject("/ShadingType 4/ColorSpace/DeviceGray/BitsPerCoordinate 8/BitsPerComponent 8"
                                     "/BitsPerFlag 8/Decode[0 612 0 792 0 1]/Filter/FlateDecode",
                                     pwtest::Deflate(data))});
        break;
    }
    case Construction::MaskedPictureInAShrunkForm: {
        // A 2 x 2 picture whose soft mask has 16000 x 2000 samples, in a
        // form its matrix shrinks to 160 x 28 points, drawn 40 times.
        std::string rows;
        for (int i = 0; i < 2000; ++i)
            rows += std::string(2000, static_cast<char>(i * 37));
        std::string drawing;
        for (int i = 0; i < 40; ++i)
            drawing += "q 1 0 0 1 " + std::to_string(50 + i % 3 * 180) + " " + std::to_string(120 + i / 3 * 40) +
                       " cm /F Do Q\n";
        SaveDrawingPdf(
            pdf, drawing, "/XObject<</F 6 0 R>>",
            {StreamObject("/Type/XObject/Subtype/Form/BBox[0 0 4000 700]/Matrix[0.04 0 0 0.04 0 0]"
                          "/Resources<</XObject<</I 7 0 R>>>>",
                          "q 4000 0 0 700 0 0 cm /I Do Q"),
             StreamObject("/Type/XObject/Subtype/Image/Width 2/Height 2/ColorSpace/DeviceGray/BitsPerComponent 8"
                          "/SMask 8 0 R",
                          std::string("\x00\xff\xff\x00", 4)),
             StreamObject("/Type/XObject/Subtype/Image/Width 16000/Height 2000/ColorSpace/DeviceGray"
                          "/BitsPerComponent 1/Filter/FlateDecode",
                          pwtest::Deflate(rows))});
        break;
    }
    case Construction::KnockoutGroupOverThePage: {
        std::string squares;
        for (int i = 0; i < 25; ++i)
            squares += "0." + std::to_string(i % 10) + " g " + std::to_string(50 + i * 20) + " 300 10 10 re f\n";
        SaveDrawingPdf(pdf, "/K Do", "/XObject<</K 6 0 R>>",
                       {StreamObject("/Type/XObject/Subtype/Form/BBox[0 0 612 792]/Group<</S/Transparency/K true>>",
                                     squares)});
        break;
    }
    case Construction::WideStrokeRoundJoins:
    case Construction::WideStrokeMiterJoins: {
        // Twenty thousand steps of a point, 10000 points wide.
        std::string steps = construction == Construction::WideStrokeRoundJoins ? "1 j" : "0 j 10 M";
        steps += " 10000 w 300 400 m\n";
        for (int i = 0; i < 20000; ++i)
            steps += i % 2 ? "300 400 l\n" : "301 401 l\n";
        SaveDrawingPdf(pdf, "q " + steps + "S Q", "");
        break;
    }
    case Construction::WideDotsRoundCaps:
        // A line of 100000 dots with round caps, 100000 points wide, through
        // the page: each dot a circle over the page.
        SaveDrawingPdf(pdf, "q [0 1] 0 d 1 J 100000 w -49694 396 m 50306 396 l S Q", "");
        break;
    case Construction::WideSlantedDashes:
        // A slanted line of dashes a point long, 100000 points wide: the
        // dashes made beyond the page cross its rows there.
        SaveDrawingPdf(pdf, "q [1 1] 0 d 100000 w -35000 -35000 m 35000 35000 l S Q", "");
        break;
    case Construction::MeshShadingsOverThePage:
    case Construction::SmallPatchMeshes: {
        // Forty meshes of 16 x 16 cells, each of two triangles, over most of
        // the page; or twenty of patches, each mesh over 60 points square.
        const bool patches = construction == Construction::SmallPatchMeshes;
        std::string drawing;
        for (int i = 0; i < (patches ? 20 : 40); ++i) {
            drawing += patches ? "q 60 0 0 60 " + std::to_string(40 + i % 8 * 70) + " " +
                                     std::to_string(150 + i / 8 * 80) + " cm /Sh sh Q\n"
                               : "q 572 0 0 600 " + std::to_string(20 + i % 5) + " 100 cm /Sh sh Q\n";
        }
        SaveDrawingPdf(pdf, drawing, "/Shading<</Sh 6 0 R>>",
                       {StreamObject(std::string("/ShadingType ") + (patches ? "6" : "4") +
                                         "/ColorSpace/DeviceRGB/BitsPerCoordinate 8/BitsPerComponent 8"
                                         "/BitsPerFlag 8/Decode[0 1 0 1 0 1 0 1 0 1]/Filter/FlateDecode",
                                     pwtest::Deflate(GridMesh(patches ? 6 : 4, 16)))});
        break;
    }
    }
}

}  // namespace

// Pages the library draws in a moment, of constructions rare enough that
// their count once passed the bound or its clock: marked content nested a
// quarter of a million deep, a JPEG picture whose header claims far more than
// its data holds (decoded towards the size it is drawn at), a mesh of many
// triangles clipped to a point (priced within the clip in force), a large
// soft mask drawn again and again in a form that shrinks it (decoded once,
// kept by the library), a knockout group over the page (each object a copy
// of what lies under the group, once), pages of mesh shadings (each
// triangle's area and setup at what the library takes for them). Each is drawn whole, its text after
// the drawing kept, within the bound of its row.
TEST(DrawWork, PagesOfRareConstructionsAreDrawnWhole)
{
    const struct {
        const char* name;
        Construction construction;
        double bound;
    } cases[] = {
        {"marked content nested 250000 deep", Construction::MarkedContentDeep, DrawWork::kMostPerPage},
        {"a JPEG claiming 65500 x 65500 samples", Construction::JpegClaimingMore, DrawWork::kMostPerPage},
        {"a mesh of 256K triangles clipped to a point", Construction::MeshClippedToAPoint, kTestBound},
        {"a large soft mask drawn 40 times in a shrunk form", Construction::MaskedPictureInAShrunkForm, kTestBound},
        {"25 squares in a knockout group over the page", Construction::KnockoutGroupOverThePage, kTestBound},
        // Their triangles are priced at what the library takes to paint
        // them, 0.1 s for the page: their area once, not again as the
        // shading's.
        {"40 meshes of 512 triangles over the page", Construction::MeshShadingsOverThePage, kTestBound},
        {"20 small meshes of 256 patches", Construction::SmallPatchMeshes, kTestBound},
    };
    pwtest::TempDir dir;
    for (const auto& test : cases) {
        const fs::path pdf = dir / "page.pdf";
        SaveConstructionPdf(pdf, test.construction);
        WithBoundedEngine(pdf, test.bound, [&](CConversionEngine& engine) {
            SCOPED_TRACE(test.name);
            const Loaded loaded = LoadPage(engine);
            EXPECT_FALSE(loaded.cut);
            EXPECT_FALSE(loaded.timedOut);
            EXPECT_TRUE(loaded.textBefore);
            EXPECT_TRUE(loaded.textAfter);
            EXPECT_EQ(RenderedCut(engine), std::optional<bool>(false));
        });
    }
}

// A stroke far wider than the page is drawn as its joins, or its dashes'
// ends and caps, across the page's every row, however short its path, the
// dashes made all along it within its width of the page: such a page is
// priced by them before the one call that draws it, and cut there at the
// bound, not at its clock, keeping its text before and after it.
TEST(DrawWork, AWideStrokeIsCutAtTheBoundBeforeItsCall)
{
    const struct {
        const char* name;
        Construction construction;
    } cases[] = {
        {"round joins", Construction::WideStrokeRoundJoins},
        {"miter joins", Construction::WideStrokeMiterJoins},
        // Every dash within a line width of the page is made, and each
        // round cap flattened into hundreds of segments.
        {"dots with round caps", Construction::WideDotsRoundCaps},
        {"slanted dashes", Construction::WideSlantedDashes},
    };
    pwtest::TempDir dir;
    for (const auto& test : cases) {
        const fs::path pdf = dir / "stroke.pdf";
        SaveConstructionPdf(pdf, test.construction);
        WithBoundedEngine(pdf, kTestBound, [&](CConversionEngine& engine) {
            SCOPED_TRACE(test.name);
            const Loaded loaded = LoadPage(engine);
            EXPECT_TRUE(loaded.cut);
            EXPECT_FALSE(loaded.timedOut) << "cut at the bound, not at the clock";
            EXPECT_TRUE(loaded.textBefore);
            EXPECT_TRUE(loaded.textAfter) << "the text after the cut is read for itself";
            EXPECT_EQ(RenderedCut(engine), std::optional<bool>(true));
            EXPECT_FALSE(engine.Renderer().drawingTimedOut);
        });
    }
}

namespace {

// Sixty blocks as some writers draw a pattern of one cell: a clip to a
// rectangle whose path ends with a lone move, and in it a transparency
// group of the page's size holding one dashed line.
std::string GroupsInRectangleClips()
{
    std::string blocks;
    for (int i = 0; i < 60; ++i)
        blocks += "q 13.68 820.75 m 13.68 600.96 l 309 600.96 l 309 820.75 l h 13.68 820.75 m W n "
                  "q 1 0 0 -1 0 842 cm /G Do Q Q\n";
    return blocks;
}

// A thousand dots, each a circle of four curves three points across, in
// one path filled.
std::string SmallCircles()
{
    std::string path = "0 0 1 rg\n";
    char step[512];
    const double k = 1.5 * 0.5523;
    for (int i = 0; i < 1000; ++i) {
        const double x = 40 + (i % 40) * 13;
        const double y = 100 + (i / 40) * 24;
        std::snprintf(step, sizeof step,
                      "%g %g m %g %g %g %g %g %g c %g %g %g %g %g %g c %g %g %g %g %g %g c %g %g %g %g %g %g c\n",
                      x + 1.5, y, x + 1.5, y + k, x + k, y + 1.5, x, y + 1.5, x - k, y + 1.5, x - 1.5, y + k, x - 1.5,
                      y, x - 1.5, y - k, x - k, y - 1.5, x, y - 1.5, x + k, y - 1.5, x + 1.5, y - k, x + 1.5, y);
        path += step;
    }
    return path + "f\n";
}

// A ruled table: 41 rules down and 31 across, each stroked on its own
// with round joins and projecting caps, as a spreadsheet's export draws
// them.
std::string RuledTable()
{
    std::string rules = "1 j 2 J 0.5 w\n";
    for (int i = 0; i <= 40; ++i)
        rules += std::to_string(40 + 13 * i) + " 100 m " + std::to_string(40 + 13 * i) + " 700 l S\n";
    for (int j = 0; j <= 30; ++j)
        rules += "40 " + std::to_string(100 + 20 * j) + " m 560 " + std::to_string(100 + 20 * j) + " l S\n";
    return rules;
}

// Two hundred bars of 500 points, half a point wide, in one path filled.
std::string CombOfBars()
{
    std::string bars;
    char bar[64];
    for (int i = 0; i < 200; ++i) {
        std::snprintf(bar, sizeof bar, "%g 150 0.5 500 re ", 40 + 2.6 * i);
        bars += bar;
    }
    return bars + "f\n";
}

// A thousand marks in a grid, each `mark` with %d %d its corner.
std::string GridOfMarks(const char* mark)
{
    std::string marks;
    char one[128];
    for (int i = 0; i < 1000; ++i) {
        std::snprintf(one, sizeof one, mark, 40 + (i % 40) * 13, 100 + (i / 40) * 24);
        marks += one;
    }
    return marks;
}

}  // namespace

// What a page counts lies at or below what the library takes to draw it at
// 120 dpi, whatever the bounds of its calls: a text's glyphs paint their
// own squares, not the box of the text; a clip to a rectangle whose path
// ends with a lone move is a rectangle to the library, which only narrows
// what it paints; a group's buffer and a fill cost what the library pays
// a pixel; a small curve is cut into a few lines. Each row's most is under
// the time the library takes to draw its page here.
TEST(DrawWork, APageCountsNoMoreThanTheLibraryTakesToDrawIt)
{
    const struct {
        const char* name;
        std::string drawing;
        std::string resources;
        std::vector<std::string> objects;
        double atMost;
        bool smoothRaster = true;  // the analysis render's, as for a page whose pictures are kept
    } cases[] = {
        // Drawn in 0.18 ms; counted 3.5e6 as the box of its words.
        {"a title and a page number at the page's two corners",
         "BT /F1 10 Tf 20 770 Td (Title words) Tj 540 -750 Td (Page 1) Tj ET", "", {}, 1.0e5},
        // Drawn in 14 ms; counted 6.3e7 as clips to masks and groups.
        {"sixty groups in clips to rectangles ending with a lone move", GroupsInRectangleClips(),
         "/XObject<</G 6 0 R>>",
         {StreamObject("/Type/XObject/Subtype/Form/BBox[0 0 596 842]/Group<</S/Transparency/CS/DeviceRGB>>",
                       "q 0.75 0.75 0.75 RG 0.4 w [2 1.6] 0 d 92.5 21 m 92.5 240 l S Q")},
         1.2e7},
        // Drawn in 5.4 ms; counted 1.3e7 as a curve's flattening at any size.
        {"a thousand dots of four curves", SmallCircles(), "", {}, 5.0e6},
        // Drawn in 1.0 to 1.6 ms; counted 2.2e6 at a shading's price of its
        // area.
        {"a grey picture of 50 x 50 samples scaled up over most of the page", "q 542 0 0 505 35 150 cm /P Do Q",
         "/XObject<</P 6 0 R>>",
         {StreamObject("/Type/XObject/Subtype/Image/Width 50/Height 50/ColorSpace/DeviceGray/BitsPerComponent 8",
                       std::string(1250, 'z') + std::string(1250, ' '))},
         1.0e6},
        // Drawn in 0.44 ms; counted 4.3e6 as edges stepped fifteen times a
        // row, and round joins where a rule has none.
        {"a ruled table of 72 rules, each stroked on its own", RuledTable(), "", {}, 4.0e5},
        // Drawn in 0.8 ms; counted 7.0e7 as edges stepped fifteen times a
        // row, where the library paints the rows between their ends alike.
        {"two hundred bars in one path filled", CombOfBars(), "", {}, 8.0e5},
        // Drawn in 0.6 to 0.7 ms, mostly interpreting; counted 2.5e6 at a
        // painting call's price for each clip and restore.
        {"a thousand clips to small rectangles, each restored", GridOfMarks("q %d %d 3 3 re W n Q\n"), "", {}, 6.5e5},
        // Drawn in 1.0 ms; counted 3.1e6.
        {"a thousand squares of 10 points, each filled", GridOfMarks("%d %d 10 10 re f\n"), "", {}, 9.5e5},
        // Drawn in 0.11 s, each of its 950000 pixels converted through the
        // program at 117 ns; counted 1.2e8.
        {"a shading in a space of one ink over most of the page", "q 20 100 572 600 re W n /Sh sh Q",
         "/Shading<</Sh 6 0 R>>",
         {"<</ShadingType 2/ColorSpace[/Separation/Spot/DeviceRGB 7 0 R]/Coords[0 0 612 792]"
          "/Function<</FunctionType 2/Domain[0 1]/C0[0]/C1[1]/N 1>>/Extend[true true]>>",
          StreamObject("/FunctionType 4/Domain[0 1]/Range[0 1 0 1 0 1]",
                       "{ dup 0.5 mul exch dup 0.25 mul exch 0.75 mul }")},
         1.0e8},
        // Drawn in 7.6 ms; counted 8.6e6.
        {"ten opaque fills of the whole page", [] {
             std::string fills = "0 0 1 rg\n";
             for (int i = 0; i < 10; ++i)
                 fills += "0 0 612 792 re f\n";
             return fills;
         }(), "", {}, 7.0e6},
        // Drawn in 1.44 ms; counted 3.7e6.
        {"a thousand short slanted lines, each stroked", [] {
             std::string lines;
             for (int i = 0; i < 1000; ++i) {
                 const int x = 40 + (i % 40) * 13;
                 const int y = 100 + (i / 40) * 24;
                 lines += std::to_string(x) + " " + std::to_string(y) + " m " + std::to_string(x + 3) + " " +
                          std::to_string(y + 1) + " l S\n";
             }
             return lines;
         }(), "", {}, 1.4e6},
        // Drawn in 1.3 to 1.4 ms; counted 2.0e6.
        {"a thousand words of two letters, each a text", GridOfMarks("BT /F1 8 Tf %d %d Td (ab) Tj ET\n"), "", {},
         1.25e6},
        // Drawn unsmoothed in 0.06 s, the sides of its 10000 dashes beyond
        // the page held upright at the rows' edges; counted 6.1e8 as sorted
        // along every row.
        {"a level line of dashes 100000 points wide, unsmoothed",
         "q [1 1] 0 d 100000 w 0 0 1 RG -9694 396 m 10306 396 l S Q", "", {}, 5.0e7, false},
    };
    pwtest::TempDir dir;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path pdf = dir / "page.pdf";
        SaveDrawingPdf(pdf, test.drawing, test.resources, test.objects);
        WithEngine(pdf, [&](CConversionEngine& engine) {
            const Loaded loaded = LoadPage(engine, test.smoothRaster);
            EXPECT_FALSE(loaded.cut);
            EXPECT_LE(loaded.work, test.atMost);
            EXPECT_TRUE(loaded.textAfter);
        });
    }
}

// A picture drawn far smaller than its samples is decoded whole and brought
// down by halves: each sample dropped costs the library its bytes, a colour
// one three times a grey one, and counts so (the library takes 2.7 ns a
// byte). Pages of huge colour pictures reach their bound before the clock
// that stood behind them.
TEST(DrawWork, APicturesDroppedSamplesCountTheirBytes)
{
    constexpr int kSide = 4000;
    const struct {
        const char* space;
        int components;
    } cases[] = {{"DeviceGray", 1}, {"DeviceRGB", 3}, {"DeviceCMYK", 4}};
    pwtest::TempDir dir;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.space);
        const std::size_t bytes = std::size_t{kSide} * kSide * test.components;
        std::vector<unsigned char> packed(compressBound(static_cast<uLong>(bytes)));
        uLongf packedSize = static_cast<uLongf>(packed.size());
        const std::vector<unsigned char> samples(bytes, 0x80);
        ASSERT_EQ(compress2(packed.data(), &packedSize, samples.data(), static_cast<uLong>(bytes), 9), Z_OK);
        const fs::path pdf = dir / "picture.pdf";
        SaveDrawingPdf(pdf, "q 100 0 0 100 200 300 cm /P Do Q", "/XObject<</P 6 0 R>>",
                       {StreamObject("/Type/XObject/Subtype/Image/Width " + std::to_string(kSide) + "/Height " +
                                         std::to_string(kSide) + "/ColorSpace/" + test.space +
                                         "/BitsPerComponent 8/Filter/FlateDecode",
                                     std::string(packed.begin(), packed.begin() + packedSize))});
        WithEngine(pdf, [&](CConversionEngine& engine) {
            const Loaded loaded = LoadPage(engine);
            EXPECT_FALSE(loaded.cut);
            EXPECT_GE(loaded.work, 1.8 * static_cast<double>(bytes));
            EXPECT_LE(loaded.work, 2.5 * static_cast<double>(bytes));
        });
    }
}

// A glyph is priced by its own square through the text's matrix: small
// ones at what the library pays to copy the bitmap it keeps, ones wider
// than it keeps as the outlines it fills at every showing, each of a pile
// of them again; a text the draw device ignores paints nothing; a clip to
// a text makes a mask of its box.
TEST(DrawWork, ATextCostsTheSquaresOfItsGlyphs)
{
    std::thread([] {
        fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        ASSERT_NE(ctx, nullptr);
        fz_font* font = fz_new_base14_font(ctx, "Helvetica");
        const fz_rect page{0, 0, 612, 792};
        const double pageArea = 612.0 * 792.0;
        enum class Shown { Filled, Ignored, Clipped };
        const struct {
            const char* name;
            float size;
            int piled;  // showings of "W" at one place after the two words
            Shown shown;
            double atLeast;
            double atMost;
        } cases[] = {
            // Two words of 10 points at the page's corners: counted 3.5e6
            // as their box; the library draws them in some 20 us.
            {"two words far apart", 10.0f, 0, Shown::Filled, 0.0, 2.0e4},
            {"two words far apart, ignored", 10.0f, 0, Shown::Ignored, 0.0, 1.0e4},
            {"a clip to two words far apart", 10.0f, 0, Shown::Clipped, 0.8 * pageArea * DrawWork::kUnitsPerSquarePoint,
             1.0e300},
            // Each an outline of 300 points filled anew: 0.5 ms.
            {"a hundred glyphs of 300 points piled", 300.0f, 100, Shown::Filled,
             100 * 300.0 * 300.0 * DrawWork::kUnitsPerFilledSquarePoint, 1.0e300},
        };
        for (const auto& test : cases) {
            SCOPED_TRACE(test.name);
            fz_text* text = fz_new_text(ctx);
            const fz_matrix size = fz_scale(test.size, test.size);
            fz_show_string(ctx, text, font, fz_pre_translate(size, 20.0f / test.size, 770.0f / test.size),
                           "Title words", 0, 0, FZ_BIDI_LTR, FZ_LANG_UNSET);
            fz_show_string(ctx, text, font, fz_pre_translate(size, 560.0f / test.size, 20.0f / test.size), "Page 1",
                           0, 0, FZ_BIDI_LTR, FZ_LANG_UNSET);
            for (int i = 0; i < test.piled; ++i)
                fz_show_string(ctx, text, font, fz_pre_translate(size, 100.0f / test.size, 300.0f / test.size), "W",
                               0, 0, FZ_BIDI_LTR, FZ_LANG_UNSET);
            DrawWork work(page, fz_identity, 1.0e300);
            const fz_rect bounds = fz_bound_text(ctx, text, nullptr, fz_identity);
            const fz_matrix ctm = fz_identity;
            switch (test.shown) {
            case Shown::Filled:
                EXPECT_TRUE(work.Text(text, bounds, &ctm));
                break;
            case Shown::Ignored:
                EXPECT_TRUE(work.Text(text, fz_empty_rect, &ctm));
                break;
            case Shown::Clipped:
                EXPECT_TRUE(work.Text(text, bounds));
                break;
            }
            EXPECT_GE(work.Counted(), test.atLeast);
            EXPECT_LE(work.Counted(), test.atMost);
            fz_drop_text(ctx, text);
        }
        fz_drop_font(ctx, font);
        fz_drop_context(ctx);
    }).join();
}

// A Type 3 glyph whose drawing was cut short when the library prepared it
// (the library keeps it so for every later run) costs only itself: a run
// that shows it says it was drawn short and goes on, and the text after it
// is counted and drawn; a glyph drawn at a size, in a counter within the
// run's, says so to the run. It used to pass the bound of every run that
// showed it, and a page lost all it drew after the glyph.
TEST(DrawWork, AType3GlyphDrawnShortLeavesOutItselfNotTheRestOfThePage)
{
    std::thread([] {
        fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        ASSERT_NE(ctx, nullptr);
        fz_font* type3 = fz_new_type3_font(ctx, "T3", fz_identity);
        fz_font* helvetica = fz_new_base14_font(ctx, "Helvetica");
        constexpr int kShort = 1;
        MarkType3GlyphsCutShort(type3, kShort, false);
        const fz_rect page{0, 0, 612, 792};
        const fz_matrix ctm = fz_identity;
        const auto shown = [&](fz_font* font, int gid, float y) {
            fz_text* text = fz_new_text(ctx);
            fz_show_glyph(ctx, text, font, fz_pre_scale(fz_translate(72, y), 12, 12), gid, 'a', 0, 0, FZ_BIDI_LTR,
                          FZ_LANG_UNSET);
            return text;
        };
        const struct {
            const char* what;
            int gid;
            bool withinAGlyph;
            bool drawnShort;
        } cases[] = {
            {"a glyph drawn whole", 2, false, false},
            {"a glyph drawn short", kShort, false, true},
            {"a glyph drawn short, drawn at a size", kShort, true, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            fz_text* glyph = shown(type3, c.gid, 300);
            fz_text* after = shown(helvetica, 36, 40);
            DrawWork work(page, fz_identity, 1.0e12);
            if (c.withinAGlyph) {
                DrawWork part = work.Within();
                EXPECT_TRUE(part.Text(glyph, fz_bound_text(ctx, glyph, nullptr, ctm), &ctm));
                EXPECT_TRUE(work.Join(part));
            } else {
                EXPECT_TRUE(work.Text(glyph, fz_bound_text(ctx, glyph, nullptr, ctm), &ctm));
            }
            const double before = work.Counted();
            EXPECT_TRUE(work.Text(after, fz_bound_text(ctx, after, nullptr, ctm), &ctm)) << "the text after it";
            EXPECT_GT(work.Counted(), before);
            EXPECT_FALSE(work.Passed());
            EXPECT_EQ(work.DrawnShort(), c.drawnShort);
            fz_drop_text(ctx, after);
            fz_drop_text(ctx, glyph);
        }
        fz_drop_font(ctx, helvetica);
        fz_drop_font(ctx, type3);
        fz_drop_context(ctx);
    }).join();
}

// The interpreter's time on a content goes with the tokens it reads more
// than with its bytes: a save and restore of the graphics state, two tokens
// in four bytes, takes 110 ns, a comment's bytes 3 ns each. A content
// stream counts its tokens, none in a comment or a string, whose bytes the
// lexer only skips or copies, across the blocks it is read in.
TEST(DrawWork, AContentCountsTheTokensTheInterpreterReads)
{
    std::thread([] {
        fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        ASSERT_NE(ctx, nullptr);
        std::string pairs;
        for (int i = 0; i < 1000; ++i)
            pairs += "q Q\n";
        const struct {
            const char* name;
            std::string content;
            double atLeast;
            double atMost;
        } cases[] = {
            // Counted 3.2e4 at 8 units a byte; the library takes 1.1e5 ns.
            {"a thousand saves and restores", pairs, 8.0e4, 1.1e5},
            {"the same after a percent sign in a string", "(100%) Tj\n" + pairs, 8.0e4, 1.1e5},
            {"a comment of 8000 bytes", "%" + std::string(7999, 'x'), 8000 * DrawWork::kUnitsPerContentByte,
             8000 * DrawWork::kUnitsPerContentByte},
        };
        for (const auto& test : cases) {
            SCOPED_TRACE(test.name);
            DrawWork work(fz_empty_rect, fz_identity, 1.0e300);
            fz_stream* chain = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(test.content.data()),
                                              test.content.size());
            fz_stream* counted = OpenCountedContents(ctx, chain);
            while (fz_read_byte(ctx, counted) != EOF) {
            }
            fz_drop_stream(ctx, counted);
            EXPECT_GE(work.Counted(), test.atLeast);
            EXPECT_LE(work.Counted(), test.atMost);
        }
        fz_drop_context(ctx);
    }).join();
}
