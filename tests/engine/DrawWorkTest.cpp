// A page's drawing is bounded where it is drawn: forms nested forty deep, each
// drawing the next twice, ask for 2^40 draws from a few kilobytes, and ran
// for hours on every path (conversion, page image, preview). Past the bound
// a page keeps what it drew and says so; a page just within it is untouched.
// What a page records is bounded by the bytes it may hold the same way.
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

#include <cmath>
#include <filesystem>
#include <memory>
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
