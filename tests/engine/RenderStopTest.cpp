// A cancel reaches the renders that run and the shares of the raster budget
// that wait, and a render's share counts the library's buffers for groups,
// masks and pictures besides its raster.
#include "engine/devices/RenderStop.h"

#include "engine/ConversionEngine.h"
#include "engine/PageLoad.h"
#include "engine/devices/FitzHandle.h"
#include "engine/devices/PageRecording.h"
#include "engine/devices/RasterMemory.h"
#include "engine/devices/RenderDemand.h"
#include "model/Encoding.h"

#include "tests/support/GroupPagesPdf.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMb = 1u << 20;

// An engine's settings that ask `cancelled` whether to stop.
EngineSettings Asking(std::function<bool()> cancelled)
{
    EngineSettings settings;
    settings.ocrCancelled = std::move(cancelled);
    return settings;
}
// Waits, without a fixed sleep, until `ready` holds; false after a guard
// against a hang that a busy machine never comes near.
bool WaitFor(const std::function<bool()>& ready)
{
    const auto deadline = Clock::now() + std::chrono::minutes(5);
    while (!ready()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

PageHandle LoadLibraryPage(CConversionEngine& engine, int index)
{
    fz_context* ctx = engine.Context();
    fz_page* loaded = nullptr;
    fz_var(loaded);
    fz_try(ctx) loaded = fz_load_page(ctx, engine.Document(), index);
    fz_catch(ctx) loaded = nullptr;
    return PageHandle(ctx, loaded);
}

fz_rect Box(float x0, float y0, float x1, float y1)
{
    return fz_rect{x0, y0, x1, y1};
}

}  // namespace

// Each open buffer counts over its area cut to the one around it, for as
// long as it is open; a picture counts its decoded and its drawn copy.
TEST(RenderDemand, CountsEveryOpenBufferCutToWhatHoldsIt)
{
    const fz_rect page = Box(0, 0, 100, 100);
    constexpr double kArea = 100.0 * 100.0;
    constexpr double kGroup = RenderDemand::kGroupBytes;
    struct Case {
        const char* what;
        std::function<void(RenderDemand&)> steps;
        double scale;
        double expected;
    };
    const Case cases[] = {
        {"one group over the page", [&](RenderDemand& d) { d.Open(page, kGroup); d.Close(); }, 1.0, kArea * kGroup},
        {"two nested", [&](RenderDemand& d) { d.Open(page, kGroup); d.Open(page, kGroup); d.Close(); d.Close(); },
         1.0, 2 * kArea * kGroup},
        {"two one after the other",
         [&](RenderDemand& d) { d.Open(page, kGroup); d.Close(); d.Open(page, kGroup); d.Close(); }, 1.0,
         kArea * kGroup},
        {"an inner group cut to the outer half",
         [&](RenderDemand& d) { d.Open(Box(0, 0, 50, 100), kGroup); d.Open(page, kGroup); }, 1.0,
         kArea * kGroup},
        {"a group reaching off the page", [&](RenderDemand& d) { d.Open(Box(-500, -500, 500, 500), kGroup); }, 1.0,
         kArea * kGroup},
        {"twice the resolution", [&](RenderDemand& d) { d.Open(page, kGroup); }, 2.0, 4 * kArea * kGroup},
        {"an upright rectangle clip narrows what is inside it, with no buffer of its own",
         [&](RenderDemand& d) { d.Open(Box(0, 0, 50, 100), 0.0); d.Open(page, kGroup); }, 1.0, kArea / 2 * kGroup},
        {"a close with nothing open", [&](RenderDemand& d) { d.Close(); d.Open(page, kGroup); }, 1.0,
         kArea * kGroup},
        {"a small picture drawn over the page",
         [&](RenderDemand& d) { d.Picture(page, 50.0 * 50.0, 3); }, 1.0, (2500.0 + kArea) * 4},
        {"a vast picture: decoded down to four times what is drawn",
         [&](RenderDemand& d) { d.Picture(page, 1e9, 3); }, 1.0, (4 * kArea + kArea) * 4},
        {"a picture inside an open group",
         [&](RenderDemand& d) { d.Open(page, kGroup); d.Picture(page, 0.0, 3); }, 1.0, kArea * kGroup + kArea * 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderDemand demand;
        c.steps(demand);
        EXPECT_EQ(demand.PeakBytes(page, c.scale), static_cast<std::size_t>(c.expected));
    }
}

class GroupPagesTest : public ::testing::Test {
protected:
    std::filesystem::path Write(const pwtest::GroupPages& shape)
    {
        const std::filesystem::path path = dir_.path() / ("groups" + std::to_string(files_++) + ".pdf");
        pwtest::SaveGroupPages(path, shape);
        return path;
    }

    pwtest::TempDir dir_;
    int files_ = 0;
};

// The demand read from a recording and from a run of the page agree, and a
// page of nested groups needs a page-sized buffer for each.
TEST_F(GroupPagesTest, RecordingAndRunMeasureTheSameNestedGroups)
{
    const auto path = Write({1, 600, 4, 1, false});
    CConversionEngine engine;
    ASSERT_EQ(engine.OpenDocument(Utf8ToWString(path.string()), "", ""), 1);
    fz_context* ctx = engine.Context();
    const PageHandle page = LoadLibraryPage(engine, 0);
    ASSERT_TRUE(page);
    const std::unique_ptr<PageRecording> recording = RecordPage(ctx, page.get());
    ASSERT_TRUE(recording);
    RenderDemand measured;
    ASSERT_TRUE(MeasurePageDemand(ctx, page.get(), nullptr, measured));
    const fz_rect bounds = recording->Bounds();
    const std::size_t fromRecording = DemandOfRecording(ctx, *recording).PeakBytes(bounds, 1.0);
    EXPECT_EQ(measured.PeakBytes(bounds, 1.0), fromRecording);
    // Four nested groups and the fill's own.
    EXPECT_GE(fromRecording, static_cast<std::size_t>(5 * 600.0 * 600.0 * RenderDemand::kGroupBytes));
}

// An upright rectangle clips with no buffer; a triangle needs a mask and a
// buffer over its box, whether read from a recording or from a run.
TEST_F(GroupPagesTest, OnlyAClipThatIsNoUprightRectangleNeedsABuffer)
{
    pwtest::PdfBuilder builder;
    pwtest::PdfPage& rectangle = builder.AddPage(600, 600);
    rectangle.BeginClipRect(100, 100, 200, 200);
    rectangle.FillRect(0, 0, 600, 600);
    rectangle.EndClip();
    builder.AddPage(600, 600).RawContent("q 100 100 m 300 100 l 200 300 l h W n 0 0 600 600 re f Q\n");
    const std::filesystem::path path = dir_.path() / "clips.pdf";
    builder.Save(path);
    CConversionEngine engine;
    ASSERT_EQ(engine.OpenDocument(Utf8ToWString(path.string()), "", ""), 2);
    fz_context* ctx = engine.Context();
    const std::size_t triangle = static_cast<std::size_t>(200.0 * 200.0 * RenderDemand::kClipBytes);
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        const PageHandle page = LoadLibraryPage(engine, index);
        ASSERT_TRUE(page);
        const std::unique_ptr<PageRecording> recording = RecordPage(ctx, page.get());
        ASSERT_TRUE(recording);
        RenderDemand measured;
        ASSERT_TRUE(MeasurePageDemand(ctx, page.get(), nullptr, measured));
        const fz_rect bounds = recording->Bounds();
        EXPECT_EQ(DemandOfRecording(ctx, *recording).PeakBytes(bounds, 1.0), index == 0 ? 0u : triangle);
        EXPECT_EQ(measured.PeakBytes(bounds, 1.0), index == 0 ? 0u : triangle);
    }
}

// A page whose groups would take more than the budget at the asked
// resolution renders lower, at one that fits; a plain page keeps its own.
TEST(RenderDemand, ResolutionFallsUntilTheRenderFitsTheBudget)
{
    const fz_rect huge = Box(0, 0, 14400, 14400);
    RenderDemand nested;
    for (int i = 0; i < 6; ++i)
        nested.Open(huge, RenderDemand::kKnockoutGroupBytes);
    std::size_t needed = 0;
    const float lowered = ResolutionWithinBudget(nested, huge, 20.0f, 6.0, RasterMemory::kBudgetBytes, needed);
    EXPECT_LT(lowered, 20.0f);
    EXPECT_GT(lowered, 0.0f);
    EXPECT_LE(needed, RasterMemory::kBudgetBytes);

    RenderDemand plain;
    plain.Open(Box(0, 0, 612, 792), RenderDemand::kClipBytes);
    const float kept = ResolutionWithinBudget(plain, Box(0, 0, 612, 792), 288.0f, 6.0, RasterMemory::kBudgetBytes,
                                              needed);
    EXPECT_EQ(kept, 288.0f);
    EXPECT_GT(needed, static_cast<std::size_t>(612.0 * 792.0 * 16.0 * 6.0));
}

// A share that waits gives up when its conversion is cancelled, and the
// shares asked after it are still served in turn.
TEST(RenderStop, AWaitingShareGivesUpOnCancelAndThoseBehindItGoOn)
{
    ASSERT_EQ(RasterMemory::ReservedBytes(), 0u);
    auto held = std::make_unique<RasterMemory::Reservation>(RasterMemory::kBudgetBytes - 10 * kMb);
    std::atomic<bool> cancelled{false};
    const std::function<bool()> stop = [&] { return cancelled.load(); };
    std::atomic<bool> refused{false};
    std::thread first([&] {
        const RasterMemory::Reservation share(20 * kMb, &stop);
        refused = share.Refused();
    });
    ASSERT_TRUE(WaitFor([] { return RasterMemory::WaitingReservations() == 1; }));
    std::atomic<bool> granted{false};
    std::thread second([&] {
        const RasterMemory::Reservation share(20 * kMb);
        granted = !share.Refused();
    });
    ASSERT_TRUE(WaitFor([] { return RasterMemory::WaitingReservations() == 2; }));
    cancelled = true;
    RenderStop::Notify();
    first.join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(RasterMemory::ReservedBytes(), RasterMemory::kBudgetBytes - 10 * kMb) << "a refused share holds nothing";
    EXPECT_FALSE(granted);
    held.reset();
    second.join();
    EXPECT_TRUE(granted);
    EXPECT_EQ(RasterMemory::ReservedBytes(), 0u);
}

// A cancel that comes while a page renders stops the render before it is
// done and the page gives nothing, neither an image nor a raw page, and its
// share of the budget is given back. The page takes far longer to render
// whole (thousands of page-sized translucent groups); how long the stop takes
// is measured by bench/cancel_bench.
TEST_F(GroupPagesTest, ACancelStopsARenderInFlight)
{
    const auto path = Write({1, 1200, 1, 3000, false});
    struct Case {
        const char* what;
        std::function<bool(CConversionEngine&)> render;  // true: the page came out
    };
    const Case cases[] = {
        {"page image", [](CConversionEngine& engine) {
             int width = 0, height = 0;
             return !RenderPageImage(engine, 1, 288.0f, 0, width, height, nullptr).empty();
         }},
        {"analysis", [](CConversionEngine& engine) { return LoadRawPage(engine, 1, 120.0f, false).has_value(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(RasterMemory::ReservedBytes(), 0u);
        std::atomic<bool> cancelled{false};
        std::atomic<bool> cameOut{true};
        std::thread page([&] {
            CConversionEngine engine;
            ASSERT_EQ(engine.OpenDocument(Utf8ToWString(path.string()), "", ""), 1);
            engine.Configure(Asking([&] { return cancelled.load(); }));
            cameOut = c.render(engine);
        });
        // The render holds its share once it paints.
        ASSERT_TRUE(WaitFor([] { return RasterMemory::ReservedBytes() > 0; }));
        cancelled = true;
        RenderStop::Notify();
        page.join();
        EXPECT_FALSE(cameOut) << "the render ran to its end";
        EXPECT_EQ(RasterMemory::ReservedBytes(), 0u);
    }
}

// A conversion cancelled before its page renders starts no render at all.
TEST_F(GroupPagesTest, ACancelledConversionRendersNothing)
{
    const auto path = Write({1, 612, 1, 1, false});
    CConversionEngine engine;
    ASSERT_EQ(engine.OpenDocument(Utf8ToWString(path.string()), "", ""), 1);
    engine.Configure(Asking([] { return true; }));
    int width = 0, height = 0;
    EXPECT_TRUE(RenderPageImage(engine, 1, 150.0f, 0, width, height, nullptr).empty());
    std::string error;
    EXPECT_FALSE(LoadRawPage(engine, 1, 120.0f, false, &error).has_value());
    EXPECT_EQ(error, RenderStop::kStoppedMessage);
    engine.Configure(EngineSettings{});
    EXPECT_FALSE(RenderPageImage(engine, 1, 150.0f, 0, width, height, nullptr).empty());
    EXPECT_TRUE(LoadRawPage(engine, 1, 120.0f, false).has_value());
}
