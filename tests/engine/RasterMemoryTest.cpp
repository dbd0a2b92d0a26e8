// The analysis rasters' memory, kept by the process between pages and
// threads, and what happens to a raster that something else still holds.
#include "engine/devices/RasterMemory.h"

#include "engine/ConversionEngine.h"
#include "engine/PageLoad.h"
#include "engine/devices/AnalysisState.h"
#include "engine/devices/RasterBounds.h"
#include "model/Encoding.h"
#include "model/TextPage.h"

#include "tests/support/FakeMeasure.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace {

// Takes back what the process kept before the test, so that each test sees
// only its own blocks.
void EmptyKept()
{
    std::vector<std::pair<unsigned char*, std::size_t>> taken;
    while (RasterMemory::KeptBytes() > 0) {
        std::size_t capacity = 0;
        taken.emplace_back(RasterMemory::Take(1, capacity), capacity);
    }
    for (auto& [block, capacity] : taken)
        std::free(block);
}

}  // namespace

TEST(RasterMemory, TheSmallestKeptBlockThatFitsComesBackAndTheBudgetHolds)
{
    EmptyKept();
    constexpr std::size_t kMb = 1u << 20;
    std::size_t capacity = 0;
    unsigned char* large = RasterMemory::Take(8 * kMb, capacity);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(capacity, 8 * kMb);
    unsigned char* small = RasterMemory::Take(4 * kMb, capacity);
    RasterMemory::Give(large, 8 * kMb);
    RasterMemory::Give(small, 4 * kMb);
    EXPECT_EQ(RasterMemory::KeptBytes(), 12 * kMb);

    struct Case {
        std::size_t bytes;
        unsigned char* expected;
        std::size_t capacity;
    };
    // Each is given back before the next.
    const Case cases[] = {
        {3 * kMb, small, 4 * kMb},
        {4 * kMb, small, 4 * kMb},
        {4 * kMb + 1, large, 8 * kMb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        unsigned char* block = RasterMemory::Take(c.bytes, capacity);
        EXPECT_EQ(block, c.expected);
        EXPECT_EQ(capacity, c.capacity);
        EXPECT_EQ(RasterMemory::KeptBytes(), 12 * kMb - capacity);
        RasterMemory::Give(block, capacity);
    }
    // Nothing kept is large enough: a new block, of whole huge pages.
    unsigned char* fresh = RasterMemory::Take(9 * kMb, capacity);
    EXPECT_NE(fresh, large);
    EXPECT_EQ(capacity, 10 * kMb);
    EXPECT_EQ(RasterMemory::KeptBytes(), 12 * kMb);

    // Past the budget a block given back is freed, not kept.
    while (RasterMemory::KeptBytes() + 9 * kMb <= RasterMemory::kKeptBytes)
        RasterMemory::Give(static_cast<unsigned char*>(std::malloc(9 * kMb)), 9 * kMb);
    const std::size_t before = RasterMemory::KeptBytes();
    RasterMemory::Give(fresh, capacity);
    EXPECT_EQ(RasterMemory::KeptBytes(), before);

    RasterMemory::Trim();
    EXPECT_EQ(RasterMemory::KeptBytes(), 0u);
    std::size_t capacity2 = 0;
    unsigned char* after = RasterMemory::Take(kMb, capacity2);
    EXPECT_EQ(capacity2, 2 * kMb) << "nothing kept after a trim";
    RasterMemory::Give(after, capacity2);
    EmptyKept();
}

// Pages of several threads take and give blocks while another thread
// prepares one: no block is handed to two threads at once, each fits what
// was asked, and what is kept after adds up to the blocks given back.
TEST(RasterMemory, TakesFromSeveralThreadsWhileABlockIsPrepared)
{
    EmptyKept();
    constexpr std::size_t kMb = 1u << 20;
    constexpr int kThreads = 6;
    constexpr int kRounds = 20;
    std::mutex heldMutex;
    std::set<unsigned char*> held;
    std::atomic<bool> sharedBlock{false};
    std::atomic<bool> tooSmall{false};
    std::vector<std::thread> threads;
    threads.emplace_back([] {
        for (int round = 0; round < kRounds; ++round) {
            RasterMemory::Prepare(4 * kMb);
            if (round % 4 == 3)
                RasterMemory::Trim();
        }
    });
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const std::size_t bytes = (t % 2 == 0 ? 4 : 2) * kMb - static_cast<std::size_t>(round);
                std::size_t capacity = 0;
                unsigned char* block = RasterMemory::Take(bytes, capacity);
                ASSERT_NE(block, nullptr);
                if (capacity < bytes)
                    tooSmall = true;
                {
                    std::lock_guard<std::mutex> lock(heldMutex);
                    if (!held.insert(block).second)
                        sharedBlock = true;
                }
                block[0] = static_cast<unsigned char>(t);
                block[bytes - 1] = static_cast<unsigned char>(t);
                {
                    std::lock_guard<std::mutex> lock(heldMutex);
                    held.erase(block);
                }
                RasterMemory::Give(block, capacity);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(sharedBlock);
    EXPECT_FALSE(tooSmall);
    EXPECT_LE(RasterMemory::KeptBytes(), RasterMemory::kKeptBytes);
    // Whatever was prepared last is kept and serves the next page that fits.
    RasterMemory::Trim();
    RasterMemory::Prepare(4 * kMb);
    EXPECT_EQ(RasterMemory::KeptBytes(), 4 * kMb);
    std::size_t capacity = 0;
    unsigned char* block = RasterMemory::Take(3 * kMb, capacity);
    EXPECT_EQ(capacity, 4 * kMb);
    EXPECT_EQ(block[0], 0xff) << "prepared memory is written";
    EXPECT_EQ(RasterMemory::KeptBytes(), 0u);
    RasterMemory::Give(block, capacity);
    EmptyKept();
}

class RasterMemoryPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        pwtest::PdfBuilder builder;
        for (int i = 0; i < 2; ++i)
            builder.AddPage(612, 792).Text(72, 100, "Page text");
        builder.AddPage(595.28, 841.89).Text(72, 100, "A4 page text");
        path_ = dir_.path() / "pages.pdf";
        builder.Save(path_);
    }

    // Page `number` loaded by a new engine on a thread of its own, as page
    // threads come and go with the files; its raster's memory. With
    // `holdRaster`, a reference to the raster outlives the loaded page.
    unsigned char* LoadOnAThread(int number, bool holdRaster = false)
    {
        unsigned char* samples = nullptr;
        std::thread thread([&] {
            CConversionEngine engine;
            ASSERT_EQ(engine.OpenDocument(Utf8ToWString(path_.string()), "", ""), 3);
            std::optional<RawPage> loaded = LoadRawPage(engine, number, 120.0f, false);
            ASSERT_TRUE(loaded.has_value());
            ASSERT_NE(loaded->render->raster.get(), nullptr);
            samples = loaded->render->raster.get()->samples;
            const std::size_t kept = RasterMemory::KeptBytes();
            fz_pixmap* held = holdRaster ? fz_keep_pixmap(engine.Context(), loaded->render->raster.get()) : nullptr;
            loaded.reset();
            if (held) {
                EXPECT_EQ(RasterMemory::KeptBytes(), kept) << "memory still painted on came back";
                EXPECT_EQ(held->samples[0], 255);
                // The raster frees its memory itself.
                fz_drop_pixmap(engine.Context(), held);
            } else {
                EXPECT_GT(RasterMemory::KeptBytes(), kept);
            }
        });
        thread.join();
        return samples;
    }

    pwtest::TempDir dir_;
    std::filesystem::path path_;
};

TEST_F(RasterMemoryPages, ANextPageOnAnotherThreadPaintsIntoTheSameMemory)
{
    EmptyKept();
    unsigned char* first = LoadOnAThread(1);
    const std::size_t kept = RasterMemory::KeptBytes();
    // 612 x 792 points at 120 dpi, RGB, in whole huge pages of 2 MB.
    EXPECT_EQ(kept, (1020u * 1320u * 3u + (2u << 20) - 1) / (2u << 20) * (2u << 20));
    EXPECT_EQ(LoadOnAThread(2), first);
    EXPECT_EQ(RasterMemory::KeptBytes(), kept);
    EmptyKept();
}

// The memory readied ahead of a first page serves a Letter page and an A4
// page alike, and readying it again adds nothing.
TEST_F(RasterMemoryPages, AFirstLetterOrA4PagePaintsIntoReadiedMemory)
{
    for (const int number : {1, 3}) {
        SCOPED_TRACE(number);
        EmptyKept();
        std::thread([] { PrepareAnalysisRaster(); }).join();
        const std::size_t readied = RasterMemory::KeptBytes();
        EXPECT_GT(readied, 0u);
        std::thread([] { PrepareAnalysisRaster(); }).join();
        EXPECT_EQ(RasterMemory::KeptBytes(), readied);
        // The page took the block and gave it back: no other came.
        LoadOnAThread(number);
        EXPECT_EQ(RasterMemory::KeptBytes(), readied);
    }
    EmptyKept();
}

TEST_F(RasterMemoryPages, ARasterStillHeldKeepsItsMemory)
{
    EmptyKept();
    unsigned char* first = LoadOnAThread(1, true);
    EXPECT_EQ(RasterMemory::KeptBytes(), 0u);
    EXPECT_NE(first, nullptr);
    LoadOnAThread(2);
    EXPECT_GT(RasterMemory::KeptBytes(), 0u);
    EmptyKept();
}

// Whatever the page box, the raster made for it keeps within its bound: below
// 1 dpi where it must, and no raster at all for a box beyond any number.
TEST(RasterBounds, EveryPageSizeGetsARasterWithinItsBound)
{
    struct Case {
        double width, height;  // points
        float dpi;
        float expected;  // -1: lower, whatever it is
    } cases[] = {
        {612, 792, 120, 120},
        {2384, 3370, 120, 120},              // A0 fits as it is
        {14400, 14400, 120, 24},             // the format's largest: a whole lower resolution
        {3.0e6, 3.0e6, 120, -1},             // below 1 dpi
        {612, 3.0e6, 288, -1},
        {3.0e38, 3.0e38, 120, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const float dpi = BoundedResolution(c.width, c.height, c.dpi, kMaxAnalysisPixels);
        if (c.expected > 0) {
            EXPECT_EQ(dpi, c.expected);
        }
        ASSERT_GT(dpi, 0.0f);
        const auto pixels = [dpi](double points) { return static_cast<long long>(std::ceil(points / 72.0 * dpi)) + 1; };
        EXPECT_TRUE(RasterWithinBound(pixels(c.width), pixels(c.height), kMaxAnalysisPixels));
    }
    EXPECT_EQ(BoundedResolution(INFINITY, 612, 120, kMaxAnalysisPixels), 0.0f);
    EXPECT_FALSE(RasterWithinBound(100000, 100000, kMaxAnalysisPixels));

    // A JPEG side holds at most 65500 pixels.
    EXPECT_EQ(BoundedSideResolution(612, 792, 288, kMaxJpegSide), 288.0f);
    const float tall = BoundedSideResolution(612, 3.0e6, 150, kMaxJpegSide);
    EXPECT_LE(std::ceil(3.0e6 / 72.0 * tall), kMaxJpegSide);
    const float vast = BoundedSideResolution(612, 3.0e9, 150, kMaxJpegSide);
    EXPECT_GT(vast, 0.0f);
    EXPECT_LT(vast, 1.0f);
    EXPECT_LE(std::ceil(3.0e9 / 72.0 * vast), kMaxJpegSide);
}

// A share beyond what is left waits until others are given back, in turn;
// one larger than the whole budget goes when nothing else is held.
TEST(RasterMemory, ReservationsBeyondTheBudgetWaitTheirTurn)
{
    ASSERT_EQ(RasterMemory::ReservedBytes(), 0u);
    {
        const RasterMemory::Reservation whole(RasterMemory::kBudgetBytes * 2);
        EXPECT_EQ(RasterMemory::ReservedBytes(), RasterMemory::kBudgetBytes * 2);
    }
    constexpr std::size_t kMb = 1u << 20;
    auto held = std::make_unique<RasterMemory::Reservation>(RasterMemory::kBudgetBytes - 10 * kMb);
    std::atomic<bool> granted{false};
    std::thread waiter([&] {
        const RasterMemory::Reservation more(20 * kMb);
        granted = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (RasterMemory::WaitingReservations() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(RasterMemory::WaitingReservations(), 1u);
    EXPECT_FALSE(granted);
    EXPECT_EQ(RasterMemory::ReservedBytes(), RasterMemory::kBudgetBytes - 10 * kMb);
    held.reset();
    waiter.join();
    EXPECT_TRUE(granted);
    EXPECT_EQ(RasterMemory::ReservedBytes(), 0u);
}

// A page box of three million points a side once asked for a raster of
// gigabytes: the page is analysed below 1 dpi, marked simplified, and its
// share of the budget is given back with it.
TEST_F(RasterMemoryPages, AHugePageBoxGetsABoundedRaster)
{
    pwtest::PdfBuilder builder;
    builder.AddPage(3.0e6, 3.0e6).Text(72, 100, "Huge page text");
    const std::filesystem::path huge = dir_.path() / "huge.pdf";
    builder.Save(huge);
    std::thread([&] {
        CConversionEngine engine;
        ASSERT_EQ(engine.OpenDocument(Utf8ToWString(huge.string()), "", ""), 1);
        std::optional<RawPage> loaded = LoadRawPage(engine, 1, 120.0f, false);
        ASSERT_TRUE(loaded.has_value());
        EXPECT_TRUE(loaded->simplified);
        EXPECT_LT(g_analysisDpi, 1.0f);
        fz_pixmap* raster = loaded->render->raster.get();
        ASSERT_NE(raster, nullptr);
        EXPECT_TRUE(RasterWithinBound(raster->w, raster->h, kMaxAnalysisPixels)) << raster->w << " x " << raster->h;
        EXPECT_GT(RasterMemory::ReservedBytes(), 0u);
        loaded.reset();
        EXPECT_EQ(RasterMemory::ReservedBytes(), 0u);
    }).join();
    EmptyKept();
}
