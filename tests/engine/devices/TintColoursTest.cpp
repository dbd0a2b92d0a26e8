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
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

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
};

// One row a way of painting: many colours of their own, shadings whose
// colours are computed at each drawing, a picture of many colours.
const Drawing kDrawings[] = {
    {"fills", TintedDrawing::Fills, 2000},
    {"text", TintedDrawing::Text, 2000},
    {"shadings", TintedDrawing::Shadings, 20},
    {"a picture", TintedDrawing::Picture, 1},
};

}  // namespace

TEST(TintColours, EachWayOfPaintingThroughATintTransformIsCutWhenRecordedAndWhenRendered)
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
            EXPECT_TRUE(loaded.cut);
            EXPECT_TRUE(loaded.textBefore) << "what was drawn before the cut stays";
            EXPECT_TRUE(loaded.textAfter) << "the text after the cut is read for itself";
            const Outcome rendered = Rendered(engine);
            EXPECT_TRUE(rendered.cameOut);
            EXPECT_TRUE(rendered.cut);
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
