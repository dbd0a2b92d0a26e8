// Painting in a colour through a tint transform runs the transform's program
// for each colour converted. A page computes each distinct colour once, for
// all its devices and replays; what the colours it uses take is counted into
// its drawing bound where they are computed, so that a page of many colours,
// or of shadings or pictures whose colours are computed inside one drawing
// call, is cut when recorded and when rendered, its text before the cut kept;
// and a cancel is answered inside a conversion, before the next colour runs.
#include "engine/ConversionEngine.h"
#include "engine/PageLoad.h"
#include "engine/devices/DrawWork.h"
#include "engine/devices/JpegEncoder.h"
#include "engine/devices/PageRecording.h"
#include "engine/devices/PageRenderer.h"
#include "engine/devices/RenderStop.h"
#include "engine/devices/TintColours.h"
#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "tests/support/FunctionPdf.h"
#include "tests/support/StextText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using pwtest::TintedDrawing;

namespace {

// A program of about 100 KB: an evaluation takes some 100,000 units, and
// the colours of 2,000 drawings twice the bound below, where the drawings
// themselves take a fraction of it.
constexpr std::size_t kProgramBytes = 100000;
constexpr double kTestBound = 1.0e8;
// A program whose picture's colours are computed within the default bound.
constexpr std::size_t kShortProgramBytes = 20000;

fs::path WritePdf(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The evaluations of a function this thread made since the count was last
// reset, and a cancel set at the first of them when asked.
thread_local int t_evaluations = 0;
thread_local bool t_cancelAtFirst = false;
std::atomic<bool> g_cancelled{false};

void CountEvaluation()
{
    if (++t_evaluations == 1 && t_cancelAtFirst) {
        g_cancelled = true;
        RenderStop::Notify();
    }
}

struct Outcome {
    bool cameOut = false;
    bool cut = false;
    bool textBefore = false;
    bool textAfter = false;
    std::string error;
    int evaluations = 0;
};

// The page as a conversion loads it: recorded, its text extracted and its
// analysis render drawn.
Outcome Loaded(CConversionEngine& engine)
{
    Outcome outcome;
    t_evaluations = 0;
    std::optional<RawPage> raw = LoadRawPage(engine, 1, kConversionAnalysisDpi, false, &outcome.error);
    outcome.evaluations = t_evaluations;
    if (!raw || !raw->text)
        return outcome;
    outcome.cameOut = true;
    outcome.cut = raw->drawingCut;
    const std::string text = pwtest::TextOf(*raw->text);
    outcome.textBefore = text.find("Before the drawing") != std::string::npos;
    outcome.textAfter = text.find("After the drawing") != std::string::npos;
    return outcome;
}

// The page rendered as its image.
Outcome Rendered(CConversionEngine& engine)
{
    Outcome outcome;
    t_evaluations = 0;
    int width = 0, height = 0;
    const std::wstring path = RenderPageImage(engine, 1, 72.0f, 0, width, height, nullptr);
    outcome.evaluations = t_evaluations;
    if (path.empty())
        return outcome;
    fs::remove(WidePathToFilesystem(path));
    outcome.cameOut = true;
    outcome.cut = engine.Renderer().drawingCut;
    return outcome;
}

// Runs `body` on a thread of its own with an engine on `pdf`, the bound of a
// page's drawing at `bound`, the function evaluations counted and, when
// `cancelAtFirst`, the conversion cancelled as the first one starts.
template <typename Body>
void WithEngine(const fs::path& pdf, double bound, bool cancelAtFirst, const Body& body)
{
    g_cancelled = false;
    std::thread([&] {
        const DrawWork::BoundOnThisThread lowered(bound);
        t_cancelAtFirst = cancelAtFirst;
        SetTintEvaluationHookForTests(CountEvaluation);
        {
            CConversionEngine engine;
            ASSERT_EQ(engine.OpenDocument(Utf8ToWString(pdf.string()), "", ""), 1);
            EngineSettings settings;
            settings.ocrCancelled = [] { return g_cancelled.load(); };
            engine.Configure(settings);
            body(engine);
        }
        SetTintEvaluationHookForTests(nullptr);
    }).join();
}

struct Drawing {
    const char* name;
    TintedDrawing drawing;
    int count;
    // Whether it is cut: a picture's colours too many to compute each come
    // from a grid of the transform's values, recorded and rendered alike.
    bool cut = true;
};

// One row a way of painting: many colours of their own, shadings whose
// colours are computed at each drawing, a picture of many colours.
const Drawing kDrawings[] = {
    {"fills", TintedDrawing::Fills, 2000},
    {"text", TintedDrawing::Text, 2000},
    {"shadings", TintedDrawing::Shadings, 20},
    {"a picture", TintedDrawing::Picture, 1, false},
};

}  // namespace

TEST(TintColours, EachWayOfPaintingThroughATintTransformIsCutOrApproximatedWhenRecordedAndWhenRendered)
{
    pwtest::TempDir dir;
    for (const Drawing& each : kDrawings) {
        SCOPED_TRACE(each.name);
        const fs::path pdf =
            WritePdf(dir / "tinted.pdf", pwtest::TintedPagePdfBytes(each.drawing, kProgramBytes, each.count));
        WithEngine(pdf, kTestBound, false, [&](CConversionEngine& engine) {
            SCOPED_TRACE(each.name);
            const Outcome loaded = Loaded(engine);
            EXPECT_TRUE(loaded.cameOut) << loaded.error;
            EXPECT_EQ(loaded.cut, each.cut);
            EXPECT_TRUE(loaded.textBefore) << "what was drawn before the cut stays";
            EXPECT_TRUE(loaded.textAfter) << "the text after the cut is read for itself";
            const Outcome rendered = Rendered(engine);
            EXPECT_TRUE(rendered.cameOut);
            EXPECT_EQ(rendered.cut, each.cut);
        });
    }
}

// Thousands of fills or words in one colour: the colour is computed once for
// the page's recording and all its replays, once for its image, and the page
// is far within its bound, which counting each use would pass.
TEST(TintColours, OneColourIsComputedOncePerPage)
{
    pwtest::TempDir dir;
    const Drawing drawings[] = {
        {"fills", TintedDrawing::Fills, 2000},
        {"text", TintedDrawing::Text, 2000},
    };
    for (const Drawing& each : drawings) {
        SCOPED_TRACE(each.name);
        const fs::path pdf = WritePdf(dir / "one-colour.pdf",
                                      pwtest::TintedPagePdfBytes(each.drawing, kProgramBytes, each.count, false));
        WithEngine(pdf, kTestBound, false, [&](CConversionEngine& engine) {
            SCOPED_TRACE(each.name);
            const Outcome loaded = Loaded(engine);
            EXPECT_TRUE(loaded.cameOut) << loaded.error;
            EXPECT_FALSE(loaded.cut);
            EXPECT_TRUE(loaded.textAfter);
            EXPECT_EQ(loaded.evaluations, 1);
            const Outcome rendered = Rendered(engine);
            EXPECT_TRUE(rendered.cameOut);
            EXPECT_FALSE(rendered.cut);
            EXPECT_EQ(rendered.evaluations, 1);
        });
    }
}

// Within the page's bound, a cancel that comes as the first colour is
// computed is answered there: nothing more is computed, and the page gives
// nothing, neither its record nor its image.
TEST(TintColours, ACancelIsAnsweredAsAColourIsComputed)
{
    pwtest::TempDir dir;
    for (const Drawing& each : kDrawings) {
        SCOPED_TRACE(each.name);
        const fs::path pdf =
            WritePdf(dir / "tinted.pdf", pwtest::TintedPagePdfBytes(each.drawing, kShortProgramBytes, each.count));
        for (const bool render : {false, true}) {
            SCOPED_TRACE(render ? "rendered" : "loaded");
            // A bound no page of these reaches: only the cancel ends them.
            WithEngine(pdf, 1.0e15, true, [&](CConversionEngine& engine) {
                SCOPED_TRACE(std::string(each.name) + (render ? ", rendered" : ", loaded"));
                const Outcome outcome = render ? Rendered(engine) : Loaded(engine);
                EXPECT_FALSE(outcome.cameOut);
                EXPECT_EQ(outcome.evaluations, 1);
                if (!render) {
                    EXPECT_EQ(outcome.error, RenderStop::kStoppedMessage);
                }
            });
        }
    }
}

// A colour computed once for the page is looked up in its table from then
// on, for each pixel of a shading in its space: a stop is answered as it is
// looked up too, as when it is computed, so that a page stopped (or given
// up) inside one conversion of a page's pixels, which the library's own
// cookie never reaches, ends there.
TEST(TintColours, AStopIsAnsweredAsAColourComputedBeforeIsLookedUp)
{
    pwtest::TempDir dir;
    const fs::path pdf =
        WritePdf(dir / "tinted.pdf", pwtest::TintedPagePdfBytes(TintedDrawing::Fills, kShortProgramBytes, 1));
    CConversionEngine engine;
    ASSERT_EQ(engine.OpenDocument(Utf8ToWString(pdf.string()), "", ""), 1);
    fz_context* ctx = engine.Context();
    pdf_document* doc = pdf_document_from_fz_document(ctx, engine.Document());
    ASSERT_NE(doc, nullptr);
    std::atomic<bool> stop = false;
    const std::function<bool()> stopped = [&stop] { return stop.load(); };
    fz_cookie cookie = {};
    const RenderStop::CookieWatch watch(cookie, &stopped);
    TintColours tints(ctx);
    const TintColours::Use use(&tints);
    pdf_function* tint = nullptr;
    int caught = 0;
    t_evaluations = 0;
    t_cancelAtFirst = false;
    SetTintEvaluationHookForTests(CountEvaluation);
    fz_var(tint);
    fz_try(ctx)
    {
        // Object 7: the transform of the page's two inks into DeviceRGB.
        pdf_obj* ref = pdf_new_indirect(ctx, doc, 7, 0);
        tint = pdf_load_function(ctx, ref, 2, 3);
        pdf_drop_obj(ctx, ref);
        const float inks[2] = {0.25f, 0.75f};
        float rgb[3] = {};
        pdf_eval_function(ctx, tint, inks, 2, rgb, 3);
        stop = true;
        RenderStop::Notify();
        pdf_eval_function(ctx, tint, inks, 2, rgb, 3);
    }
    fz_catch(ctx) caught = fz_caught(ctx);
    SetTintEvaluationHookForTests(nullptr);
    pdf_drop_function(ctx, tint);
    EXPECT_EQ(t_evaluations, 1) << "the colour was computed once, then looked up";
    EXPECT_EQ(caught, FZ_ERROR_ABORT) << "the stop is answered as the colour is looked up";
}

// The library converts a picture's pixels, and each pixel a shading covers
// in a space of inks, one by one through the transform. Drawn twelve times
// on a page, on whole pixels, they compute each distinct colour once for the
// page: fewer evaluations than two drawings take (where the library draws
// the shading's edges a little apart from place to place), and for a
// shading's square fewer than the pixels it covers (40 x 40 at 120 dpi).
TEST(TintColours, EachDistinctColourOfPicturesAndShadingsIsComputedOncePerPage)
{
    struct Row {
        const char* name;
        TintedDrawing drawing;
        int mostEvaluations;
    };
    const Row rows[] = {
        {"pictures", TintedDrawing::FewColourPictures, 64 * 64},
        {"shadings", TintedDrawing::ShadedSquares, 40 * 40},
    };
    pwtest::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Outcome loaded[2], rendered[2];
        for (const int times : {1, 12}) {
            const fs::path pdf = WritePdf(dir / "repeated.pdf",
                                          pwtest::TintedPagePdfBytes(row.drawing, kShortProgramBytes, times));
            WithEngine(pdf, 1.0e15, false, [&](CConversionEngine& engine) {
                loaded[times > 1] = Loaded(engine);
                rendered[times > 1] = Rendered(engine);
            });
        }
        for (const Outcome* outcome : {&loaded[0], &loaded[1], &rendered[0], &rendered[1]}) {
            EXPECT_TRUE(outcome->cameOut) << outcome->error;
            EXPECT_FALSE(outcome->cut);
        }
        EXPECT_GT(loaded[0].evaluations, 0);
        EXPECT_LT(loaded[0].evaluations, row.mostEvaluations);
        EXPECT_LT(loaded[1].evaluations, 2 * loaded[0].evaluations);
        EXPECT_GT(rendered[0].evaluations, 0);
        EXPECT_LT(rendered[1].evaluations, 2 * rendered[0].evaluations);
    }
}

namespace {

// A picture of 64 x 64 pixels of as many colours: the inks 4x and 4y, so
// that the transform's grey, the inks' mean, is 2x + 2y in bytes.
constexpr int kSide = 64;

unsigned InkedPixel(int x, int y)
{
    return static_cast<unsigned>(4 * x) | static_cast<unsigned>(4 * y) << 8;
}

// The page's image as the library alone draws it at 72 dpi, with no table
// of colours and no bound, as JPEG bytes.
std::vector<unsigned char> LibraryJpeg(CConversionEngine& engine)
{
    fz_context* ctx = engine.Context();
    fz_page* page = fz_load_page(ctx, engine.Document(), 0);
    const fz_irect box = fz_round_rect(fz_bound_page(ctx, page));
    fz_pixmap* pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 0);
    fz_clear_pixmap_with_value(ctx, pix, 255);
    fz_device* dev = fz_new_draw_device(ctx, fz_identity, pix);
    fz_run_page(ctx, page, dev, fz_identity, nullptr);
    fz_close_device(ctx, dev);
    fz_drop_device(ctx, dev);
    const int w = fz_pixmap_width(ctx, pix);
    const int h = fz_pixmap_height(ctx, pix);
    const JpegEncodeResult jpeg =
        EncodeRgbToJpeg(fz_pixmap_samples(ctx, pix), static_cast<size_t>(w) * h * 3, w, h, std::string());
    fz_drop_pixmap(ctx, pix);
    fz_drop_page(ctx, page);
    return jpeg.bytes;
}

std::vector<unsigned char> FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The grey of the picture's pixel (x, y) in the page's image at 72 dpi,
// where it is drawn 400 points wide from (100, 192).
int GreyAt(fz_context* ctx, const std::vector<unsigned char>& jpeg, int x, int y)
{
    fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, jpeg.data(), jpeg.size());
    fz_image* image = fz_new_image_from_buffer(ctx, buf);
    fz_pixmap* pix = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
    const int px = 100 + (2 * x + 1) * 400 / (2 * kSide);
    const int py = 192 + (2 * y + 1) * 400 / (2 * kSide);
    const int grey = fz_pixmap_samples(ctx, pix)[py * fz_pixmap_stride(ctx, pix) + px * fz_pixmap_components(ctx, pix)];
    fz_drop_pixmap(ctx, pix);
    fz_drop_image(ctx, image);
    fz_drop_buffer(ctx, buf);
    return grey;
}

}  // namespace

// A picture whose distinct colours through a dear transform would pass the
// page's bound is drawn from the transform's values at a few points of a
// grid, interpolated: the page is not cut and the picture shows its colours
// (the transform here is linear, so they come out as its own). A picture
// whose colours fit the bound keeps the library's own colours, byte for
// byte, each computed.
TEST(TintColours, APictureOfTooManyDearColoursIsDrawnFromAGridOfItsTransform)
{
    struct Row {
        const char* name;
        std::size_t program;
        double bound;
        bool fromGrid;
    };
    const Row rows[] = {
        {"dear", kProgramBytes, kTestBound, true},
        {"cheap", kShortProgramBytes, DrawWork::kMostPerPage, false},
    };
    pwtest::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path pdf = WritePdf(
            dir / "inked.pdf", pwtest::InkedPicturePdfBytes(pwtest::CalculatorTint(row.program), kSide, InkedPixel));
        WithEngine(pdf, row.bound, false, [&](CConversionEngine& engine) {
            t_evaluations = 0;
            int width = 0, height = 0;
            const std::wstring path = RenderPageImage(engine, 1, 72.0f, 0, width, height, nullptr);
            ASSERT_FALSE(path.empty());
            const std::vector<unsigned char> jpeg = FileBytes(WidePathToFilesystem(path));
            fs::remove(WidePathToFilesystem(path));
            EXPECT_FALSE(engine.Renderer().drawingCut);
            if (!row.fromGrid) {
                EXPECT_GE(t_evaluations, kSide * kSide / 2);
                EXPECT_TRUE(jpeg == LibraryJpeg(engine)) << "the library's own colours";
                return;
            }
            EXPECT_GT(t_evaluations, 0);
            EXPECT_LE(t_evaluations, 64) << "a few points of a grid";
            for (const auto& [x, y] : {std::pair{0, 0}, {10, 50}, {31, 32}, {50, 5}, {63, 63}}) {
                SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
                EXPECT_LE(std::abs(GreyAt(engine.Context(), jpeg, x, y) - (2 * x + 2 * y)), 4);
            }
        });
    }
}

namespace {

// The grey of the picture's pixel (x, y) of `side` along each edge in the
// page's analysis render, where it is drawn 400 points wide from (100, 192).
int RenderedGreyAt(fz_context* ctx, const PageRender& render, int side, int x, int y)
{
    const fz_point at = fz_transform_point(fz_make_point(100.0f + (2.0f * x + 1.0f) * 200.0f / side,
                                                         192.0f + (2.0f * y + 1.0f) * 200.0f / side),
                                           render.matrix);
    fz_pixmap* pix = render.raster.get();
    const int px = static_cast<int>(at.x) - pix->x;
    const int py = static_cast<int>(at.y) - pix->y;
    return fz_pixmap_samples(ctx, pix)[py * fz_pixmap_stride(ctx, pix) + px * fz_pixmap_components(ctx, pix)];
}

// A picture of 600 x 600 pixels in three inks, each of its own colour: the
// first two 0 to 255 across and down, the third telling the pixels apart;
// its transform, of a few operators, is the first two inks' mean as grey. The
// library's hash of its 360,000 colours would take some 86 MB, more than the
// room of what a page's walk does not count.
constexpr int kManyColoursSide = 600;

unsigned ManyColoursPixel(int x, int y)
{
    const unsigned across = static_cast<unsigned>(x * 255 / (kManyColoursSide - 1));
    const unsigned down = static_cast<unsigned>(y * 255 / (kManyColoursSide - 1));
    const unsigned apart = static_cast<unsigned>((x * 7 + y * 13) & 0xff);
    return across | down << 8 | apart << 16;
}

std::string ThreeInkMeanTint()
{
    return pwtest::StreamObject("/FunctionType 4/Domain[0 1 0 1 0 1]/Range[0 1 0 1 0 1]", "{ pop add 2 div dup dup }");
}

}  // namespace

// The page's recording plans a picture's colours as its image does, and every
// replay draws it so: a picture of too many dear colours comes into the
// analysis render (which a document's pictures are cut from) drawn from the
// grid, in colours close to its own, the page not cut and the picture said
// to be approximated; one whose colours fit keeps them, computed, even where
// they are so many that the library's hash of them has no room.
TEST(TintColours, APictureIsDrawnFromTheGridInTheRenderADocumentsPicturesAreCutFrom)
{
    struct Row {
        const char* name;
        std::string pdf;
        int side;
        double bound;
        bool fromGrid;
        // The grey of the picture's pixel (x, y).
        int (*grey)(int x, int y);
    };
    const auto inkedGrey = [](int x, int y) { return 2 * x + 2 * y; };
    const auto manyGrey = [](int x, int y) {
        return static_cast<int>(((ManyColoursPixel(x, y) & 0xff) + (ManyColoursPixel(x, y) >> 8 & 0xff)) / 2);
    };
    const Row rows[] = {
        {"dear", pwtest::InkedPicturePdfBytes(pwtest::CalculatorTint(kProgramBytes), kSide, InkedPixel), kSide,
         kTestBound, true, inkedGrey},
        {"within the bound",
         pwtest::InkedPicturePdfBytes(pwtest::CalculatorTint(kShortProgramBytes), kSide, InkedPixel), kSide,
         DrawWork::kMostPerPage, false, inkedGrey},
        {"too many colours for the library's hash",
         pwtest::InkedPicturePdfBytes(ThreeInkMeanTint(), kManyColoursSide, ManyColoursPixel, 3), kManyColoursSide,
         DrawWork::kMostPerPage, false, manyGrey},
    };
    pwtest::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path pdf = WritePdf(dir / "inked.pdf", row.pdf);
        WithEngine(pdf, row.bound, false, [&](CConversionEngine& engine) {
            std::string error;
            std::optional<RawPage> raw = LoadRawPage(engine, 1, kConversionAnalysisDpi, false, &error);
            ASSERT_TRUE(raw) << error;
            EXPECT_FALSE(raw->drawingCut);
            EXPECT_EQ(raw->picturesApproximated, row.fromGrid ? 1 : 0);
            EXPECT_EQ(raw->picturesWithoutRoom, 0);
            ASSERT_TRUE(raw->render && raw->render->raster);
            for (const auto& [x, y] : {std::pair{0, 0}, {10, 50}, {31, 32}, {50, 5}, {63, 63}}) {
                SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
                const int px = x * (row.side - 1) / 63;
                const int py = y * (row.side - 1) / 63;
                EXPECT_LE(std::abs(RenderedGreyAt(engine.Context(), *raw->render, row.side, px, py) -
                                   row.grey(px, py)),
                          row.fromGrid ? 4 : 1);
            }
            // The page's image plans the same.
            int width = 0, height = 0;
            const std::wstring path = RenderPageImage(engine, 1, 72.0f, 0, width, height, nullptr);
            ASSERT_FALSE(path.empty());
            fs::remove(WidePathToFilesystem(path));
            EXPECT_FALSE(engine.Renderer().drawingCut);
            EXPECT_EQ(engine.Renderer().picturesApproximated, row.fromGrid ? 1 : 0);
        });
    }
}

namespace {

// The largest difference of a channel between the analysis render's pixels
// over the picture (drawn 400 points wide from (100, 192), its edges left
// aside) and the library's own drawing of the page at the same matrix, with
// no table of colours and no bound.
int MostDifferenceFromLibrary(fz_context* ctx, fz_document* doc, const PageRender& render)
{
    fz_pixmap* ours = render.raster.get();
    fz_page* page = fz_load_page(ctx, doc, 0);
    fz_pixmap* pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), fz_pixmap_bbox(ctx, ours), nullptr, 0);
    fz_clear_pixmap_with_value(ctx, pix, 255);
    fz_device* dev = fz_new_draw_device(ctx, render.matrix, pix);
    fz_run_page(ctx, page, dev, fz_identity, nullptr);
    fz_close_device(ctx, dev);
    fz_drop_device(ctx, dev);
    const fz_irect area =
        fz_round_rect(fz_transform_rect(fz_make_rect(102.0f, 194.0f, 498.0f, 590.0f), render.matrix));
    int most = 0;
    for (int y = area.y0; y < area.y1; ++y)
        for (int x = area.x0; x < area.x1; ++x)
            for (int k = 0; k < 3; ++k) {
                const auto at = [&](fz_pixmap* p) {
                    return static_cast<int>(fz_pixmap_samples(ctx, p)[(y - p->y) * fz_pixmap_stride(ctx, p) +
                                                                      (x - p->x) * fz_pixmap_components(ctx, p) + k]);
                };
                most = std::max(most, std::abs(at(ours) - at(pix)));
            }
    fz_drop_pixmap(ctx, pix);
    fz_drop_page(ctx, page);
    return most;
}

// A picture of 700 x 700 pixels in blocks of 35, a few hundred colours of
// four inks; its transform, of a few operators, darkens the first three by
// the fourth as RGB.
unsigned BlocksPixel(int x, int y)
{
    const unsigned bx = static_cast<unsigned>(x / 35);
    const unsigned by = static_cast<unsigned>(y / 35);
    return (bx * 13 & 0xff) | (by * 13 & 0xff) << 8 | ((bx + by) * 29 & 0xff) << 16 | (bx * by * 7 & 0xff) << 24;
}

std::string FourInksDarkenedTint()
{
    return pwtest::StreamObject("/FunctionType 4/Domain[0 1 0 1 0 1 0 1]/Range[0 1 0 1 0 1]",
                                "{ 1 exch sub 4 1 roll 3 index mul 3 1 roll 3 index mul 3 1 roll 3 index mul "
                                "4 -1 roll pop 3 1 roll }");
}

// Four inks printed as they are in DeviceCMYK.
std::string FourInksAsCmykTint()
{
    return pwtest::StreamObject("/FunctionType 4/Domain[0 1 0 1 0 1 0 1]/Range[0 1 0 1 0 1 0 1]", "{ }");
}

}  // namespace

// A picture of three or four inks too large for the library's hash of its
// colours to have room, whose colours fit the bound, is converted whole with
// each colour computed exactly: its pixels come out as the library's own, in
// the analysis render and the page's image alike (over CMYK within one, as
// its base colours are written in bytes before they are made RGB), and
// nothing is said of it. One that cannot be converted whole (a colour key)
// is left out, and said.
TEST(TintColours, APictureOfInksWithoutRoomForTheLibrarysHashKeepsItsExactColours)
{
    struct Row {
        const char* name;
        std::string pdf;
        bool leftOut;
        // The largest difference of a channel from the library's pixels.
        int most;
    };
    const Row rows[] = {
        {"four inks, a few hundred colours",
         pwtest::InkedPicturePdfBytes(FourInksDarkenedTint(), 700, BlocksPixel, 4), false, 0},
        {"four inks over CMYK",
         pwtest::InkedPicturePdfBytes(FourInksAsCmykTint(), 700, BlocksPixel, 4, "", "DeviceCMYK"), false, 1},
        {"three inks, each pixel of its own colour",
         pwtest::InkedPicturePdfBytes(ThreeInkMeanTint(), kManyColoursSide, ManyColoursPixel, 3), false, 0},
        {"a colour key",
         pwtest::InkedPicturePdfBytes(ThreeInkMeanTint(), kManyColoursSide, ManyColoursPixel, 3, "/Mask[0 0 0 0 0 0]"),
         true, 0},
    };
    pwtest::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path pdf = WritePdf(dir / "inked.pdf", row.pdf);
        WithEngine(pdf, DrawWork::kMostPerPage, false, [&](CConversionEngine& engine) {
            std::string error;
            std::optional<RawPage> raw = LoadRawPage(engine, 1, kConversionAnalysisDpi, false, &error);
            ASSERT_TRUE(raw) << error;
            EXPECT_FALSE(raw->drawingCut);
            EXPECT_EQ(raw->picturesApproximated, 0);
            EXPECT_EQ(raw->picturesWithoutRoom, row.leftOut ? 1 : 0);
            ASSERT_TRUE(raw->render && raw->render->raster);
            if (!row.leftOut) {
                EXPECT_LE(MostDifferenceFromLibrary(engine.Context(), engine.Document(), *raw->render), row.most);
            }
            int width = 0, height = 0;
            const std::wstring path = RenderPageImage(engine, 1, 72.0f, 0, width, height, nullptr);
            ASSERT_FALSE(path.empty());
            const std::vector<unsigned char> jpeg = FileBytes(WidePathToFilesystem(path));
            fs::remove(WidePathToFilesystem(path));
            EXPECT_FALSE(engine.Renderer().drawingCut);
            EXPECT_EQ(engine.Renderer().picturesApproximated, 0);
            EXPECT_EQ(engine.Renderer().picturesWithoutRoom, row.leftOut ? 1 : 0);
            if (!row.leftOut && row.most == 0) {
                EXPECT_TRUE(jpeg == LibraryJpeg(engine)) << "the library's own colours";
            }
        });
    }
}

// What a page says of a picture drawn from a grid is true of its colours:
// where the grid follows the transform they come within a few levels of the
// library's own, each computed exactly, in the analysis render and the
// page's image alike; where the transform turns over faster than the grid's
// steps (their colours tens of levels away) the picture is said to be drawn
// in colours roughly approximated, not close to its own.
TEST(TintColours, APictureDrawnFromAGridThatDoesNotFollowItsTransformIsSaidSo)
{
    struct Row {
        const char* name;
        std::string pdf;
        bool roughly;
    };
    const Row rows[] = {
        {"a transform the grid follows",
         pwtest::InkedPicturePdfBytes(pwtest::CalculatorTint(kProgramBytes), kSide, InkedPixel), false},
        {"a transform that turns over faster than the grid's steps", pwtest::OscillatingPicturePdfBytes(kSide, 5000),
         true},
    };
    pwtest::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path pdf = WritePdf(dir / "inked.pdf", row.pdf);
        WithEngine(pdf, kTestBound, false, [&](CConversionEngine& engine) {
            std::string error;
            std::optional<RawPage> raw = LoadRawPage(engine, 1, kConversionAnalysisDpi, false, &error);
            ASSERT_TRUE(raw) << error;
            EXPECT_FALSE(raw->drawingCut);
            EXPECT_EQ(raw->picturesApproximated, 1);
            EXPECT_EQ(raw->picturesApproximatedRoughly, row.roughly ? 1 : 0);
            ASSERT_TRUE(raw->render && raw->render->raster);
            const int most = MostDifferenceFromLibrary(engine.Context(), engine.Document(), *raw->render);
            if (row.roughly) {
                EXPECT_GT(most, 32) << "the fixture turns faster than a grid can follow";
            } else {
                EXPECT_LE(most, 4);
            }
            int width = 0, height = 0;
            const std::wstring path = RenderPageImage(engine, 1, 72.0f, 0, width, height, nullptr);
            ASSERT_FALSE(path.empty());
            fs::remove(WidePathToFilesystem(path));
            EXPECT_EQ(engine.Renderer().picturesApproximated, 1);
            EXPECT_EQ(engine.Renderer().picturesApproximatedRoughly, row.roughly ? 1 : 0);
        });
    }
}

// Within the bound, a cancel that comes as the grid's first value is
// computed is answered there, in the page's image and in the replay of its
// recording alike: nothing more is computed, and the page gives nothing.
TEST(TintColours, ACancelIsAnsweredAsAPicturesGridIsComputed)
{
    pwtest::TempDir dir;
    const fs::path pdf = WritePdf(
        dir / "inked.pdf", pwtest::InkedPicturePdfBytes(pwtest::CalculatorTint(kProgramBytes), kSide, InkedPixel));
    for (const bool render : {false, true}) {
        SCOPED_TRACE(render ? "rendered" : "loaded");
        WithEngine(pdf, kTestBound, true, [&](CConversionEngine& engine) {
            const Outcome outcome = render ? Rendered(engine) : Loaded(engine);
            EXPECT_FALSE(outcome.cameOut);
            EXPECT_EQ(outcome.evaluations, 1);
            if (!render) {
                EXPECT_EQ(outcome.error, RenderStop::kStoppedMessage);
            }
        });
    }
}

namespace {

// A page that writes "Before the drawing", paints `count` axial shadings in a
// Separation space whose tint transform is a program of a few operators,
// each over most of the page, and writes "After the drawing".
std::string SeparationShadingsPdf(int count)
{
    std::string content = "BT /F1 12 Tf 20 770 Td (Before the drawing) Tj ET\n";
    for (int i = 0; i < count; ++i)
        content += "q 20 " + std::to_string(100 + i % 5) + " 572 600 re W n /Sh sh Q\n";
    content += "BT /F1 12 Tf 20 40 Td (After the drawing) Tj ET\n";
    const std::string program = "{ dup 0.5 mul exch dup 0.25 mul exch 0.75 mul }";
    const std::vector<std::string> bodies = {
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R"
        "/Resources<</Font<</F1 5 0 R>>/Shading<</Sh 6 0 R>>>>>>",
        pwtest::StreamObject("", content),
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
        "<</ShadingType 2/ColorSpace[/Separation/Spot/DeviceRGB 7 0 R]/Coords[0 0 612 792]"
        "/Function<</FunctionType 2/Domain[0 1]/C0[0]/C1[1]/N 1>>/Extend[true true]>>",
        pwtest::StreamObject("/FunctionType 4/Domain[0 1]/Range[0 1 0 1 0 1]", program),
    };
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        const std::string number = std::to_string(offset);
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<</Size " + std::to_string(bodies.size() + 1) + "/Root 1 0 R>>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace

// A shading in a space of inks is painted in it, and each pixel it covers
// converted through the transform, at every drawing: however cheap the
// program, a page of shadings over the page costs what its pixels do. One
// such shading is drawn whole; twenty pass a bound their area alone, and the
// colours' table, stay far within.
TEST(TintColours, AShadingInInksCostsAConversionOfEachOfItsPixels)
{
    pwtest::TempDir dir;
    const struct {
        int shadings;
        bool cut;
    } cases[] = {{1, false}, {20, true}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.shadings);
        const fs::path pdf = WritePdf(dir / "inked-shadings.pdf", SeparationShadingsPdf(test.shadings));
        WithEngine(pdf, 5.0e8, false, [&](CConversionEngine& engine) {
            const Outcome loaded = Loaded(engine);
            EXPECT_TRUE(loaded.cameOut) << loaded.error;
            EXPECT_EQ(loaded.cut, test.cut);
            EXPECT_TRUE(loaded.textBefore);
            EXPECT_TRUE(loaded.textAfter);
            const Outcome rendered = Rendered(engine);
            EXPECT_TRUE(rendered.cameOut);
            EXPECT_EQ(rendered.cut, test.cut);
        });
    }
}
