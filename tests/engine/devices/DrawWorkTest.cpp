// A page's drawing is bounded where it is drawn: forms nested forty deep, each
// drawing the next twice, ask for 2^40 draws from a few kilobytes. On every
// path (conversion, page image, preview) a page past the bound keeps what it
// drew and says so; a page just within it is untouched. What a page records
// is bounded by the bytes it may hold the same way.
#include "engine/ConversionEngine.h"
#include "engine/PageLoad.h"
#include "engine/devices/DrawWork.h"
#include "engine/devices/PageRecording.h"
#include "engine/devices/PageRenderer.h"
#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/PageRecords.h"
#include "tests/support/NestedFormsPdf.h"
#include "tests/support/StextText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct Loaded {
    bool cut = false;
    double work = 0.0;
    bool textBefore = false;
    bool textAfter = false;
};

// The page as a conversion loads it.
Loaded LoadPage(CConversionEngine& engine)
{
    Loaded loaded;
    std::string error;
    std::optional<RawPage> raw = LoadRawPage(engine, 1, kConversionAnalysisDpi, false, &error);
    EXPECT_TRUE(raw.has_value()) << error;
    if (!raw || !raw->text)
        return loaded;
    loaded.cut = raw->drawingCut;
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
    pwtest::TempDir dir;
    const fs::path pdf = dir / "nested.pdf";
    pwtest::SaveNestedFormsPdf(pdf, 40);
    WithEngine(pdf, [](CConversionEngine& engine) {
        const Loaded loaded = LoadPage(engine);
        EXPECT_TRUE(loaded.cut);
        EXPECT_GT(loaded.work, DrawWork::kMostPerPage);
        EXPECT_TRUE(loaded.textBefore) << "what was drawn before the cut stays";
        EXPECT_FALSE(loaded.textAfter);
        EXPECT_EQ(RenderedCut(engine), std::optional<bool>(true));
        const std::unique_ptr<ImageRecord> preview = CConversionEngine::RenderPagePreview(engine, 1, 36.0f);
        ASSERT_TRUE(preview);
        EXPECT_GT(preview->dataSize, 0);
    });
}

TEST(DrawWork, APageJustWithinTheBoundIsUntouched)
{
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
            EXPECT_EQ(loaded.textAfter, !test.cut);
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
// prepared it, cut short), and keeps the text drawn before the cut.
TEST(DrawWork, EveryWayOfDrawingIsCutAtTheBoundKeepingTheTextBefore)
{
    using pwtest::DrawingWay;
    const struct {
        const char* name;
        pwtest::NestedDrawing drawing;
        bool drawnAfterTheText;  // the tree comes after the page's last text
    } cases[] = {
        {"forms", {DrawingWay::Page, 40, 31}, false},
        {"forms drawing inline pictures", {DrawingWay::Page, 40, 4, true}, false},
        {"patterns", {DrawingWay::Pattern, 40}, false},
        {"a Type 3 glyph", {DrawingWay::Type3Glyph, 40}, false},
        {"a Type 3 glyph at many sizes", {DrawingWay::Type3Glyph, 11, 4, false, 300}, false},
        {"an annotation", {DrawingWay::Annotation, 40}, true},
        {"a soft mask", {DrawingWay::SoftMask, 40}, false},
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
            EXPECT_EQ(loaded.textAfter, test.drawnAfterTheText);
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
    // that one falls on each call.
    const double step = DrawWork::kUnitsPerCall / 2;
    const double past =
        DrawWork::kUnitsPerContent + 1024 * DrawWork::kUnitsPerContentByte + 16 * DrawWork::kUnitsPerCall;
    for (double bound = 0.0; bound < past; bound += step) {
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
// kept and every container it opened closed.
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
            const std::size_t node = kRecordedBytesPerNode + segments * kRecordedBytesPerSegment;
            EXPECT_GT(recording->RecordedBytes(), kMost);
            EXPECT_LE(recording->RecordedBytes(), kMost + node);
            EXPECT_LE(recording->Nodes().size(), kMost / kRecordedBytesPerNode);
            // The page's share of the budget grew with what it recorded.
            EXPECT_GE(heldAsked + PageRecording::kRecountStepBytes, kMost);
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
