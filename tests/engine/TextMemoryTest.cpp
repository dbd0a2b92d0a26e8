// The text of the pages that convert at once shares one budget: shares wait
// their turn for room, a share larger than the budget runs alone, nothing
// deadlocks however the sizes come, and a page of much text waits for its
// share before it grows into its text page and words. A recorded page keeps
// no room for glyphs that never came.
#include "engine/devices/TextMemory.h"

#include "engine/ConversionEngine.h"
#include "engine/PageLoad.h"
#include "engine/devices/PageRecording.h"
#include "engine/devices/RasterMemory.h"
#include "engine/devices/RenderStop.h"
#include "model/Encoding.h"

#include "tests/support/JpxPdf.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Waits until `ready` holds: the other threads' progress is the event.
void WaitUntil(const std::function<bool()>& ready)
{
    while (!ready())
        std::this_thread::yield();
}

// A thread that takes a share of `bytes` and holds it until Let go.
class Holder {
public:
    Holder(MemoryBudget& budget, std::size_t bytes)
        : thread_([this, &budget, bytes] {
              MemoryBudget::Share share(budget, bytes);
              given_ = true;
              std::unique_lock<std::mutex> lock(mutex_);
              letGo_.wait(lock, [this] { return release_; });
          })
    {
    }
    ~Holder() { LetGo(); }
    bool Given() const { return given_; }
    void LetGo()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            release_ = true;
        }
        letGo_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable letGo_;
    bool release_ = false;
    std::atomic<bool> given_{false};
    std::thread thread_;
};

// The budget is a share of what the machine can give: where it can give
// plenty, the heaviest pages, each holding the most drawing a page may hold,
// convert side by side on eight threads rather than one after another. A
// process limited to 4 GB of address space runs several at once within
// half its room; a small machine, a process near its limit and one that
// cannot tell what it has keep the least budget.
TEST(TextMemory, TheBudgetGrowsWithWhatTheMachineCanGive)
{
    constexpr std::size_t kGb = std::size_t{1} << 30;
    const std::size_t heaviestPage = TextMemory::PageTextBytes(0, 0, kMostRecordedBytesPerPage);
    struct Case {
        std::size_t system;
        std::size_t limited;
        std::size_t leastPagesAtOnce;  // of the heaviest
        std::size_t mostPagesAtOnce;
    };
    for (const Case c : {Case{0, SIZE_MAX, 1, 1}, Case{1 * kGb, SIZE_MAX, 1, 1}, Case{2 * kGb, SIZE_MAX, 1, 1},
                         Case{6 * kGb, SIZE_MAX, 2, 4}, Case{16 * kGb, SIZE_MAX, 8, 12},
                         Case{16 * kGb, 4 * kGb - kGb / 2, 3, 4}, Case{0, 4 * kGb - kGb / 2, 3, 4},
                         Case{16 * kGb, kGb, 1, 1}, Case{kGb, 4 * kGb, 1, 1}}) {
        SCOPED_TRACE("system: " + std::to_string(c.system) + ", limited: " + std::to_string(c.limited));
        const std::size_t budget = TextMemory::BudgetBytes(c.system, c.limited);
        EXPECT_GE(budget, TextMemory::kBudgetBytes);
        if (c.system > 0)
            EXPECT_LE(budget, std::max(TextMemory::kBudgetBytes, c.system / 2)) << "the budget may not take the machine";
        EXPECT_LE(budget, std::max(TextMemory::kBudgetBytes, c.limited / 2)) << "nor what the process may hold";
        EXPECT_GE(budget / heaviestPage, c.leastPagesAtOnce);
        EXPECT_LE(budget / heaviestPage, c.mostPagesAtOnce);
    }
}

// The pages of a file share no more of the budget than the file's size and
// pages justify: on a machine that gives 24 GB, the pages of a file of a
// few kilobytes (a compressed stream of many lines) hold under 1 GB
// together, as on a small machine, where a large file's pages take the
// growth; a file of few pages no more than they may record at once.
TEST(TextMemory, ThePagesOfAFileHoldWhatItsSizeAndPagesJustify)
{
    constexpr std::size_t kMb = std::size_t{1} << 20;
    constexpr std::size_t kGb = std::size_t{1} << 30;
    constexpr std::size_t kPage = 200 * kMb;
    const std::function<bool()> waits = [] { return true; };
    struct Case {
        std::size_t fileBytes;
        std::size_t pages;
        std::size_t leastAtOnce;
        std::size_t mostAtOnce;
    };
    for (const Case c : {Case{2400, 8, 1, 3}, Case{17 * kMb, 16, 1, 3}, Case{400 * kMb, 200, 24, 30},
                         Case{400 * kMb, 1, 2, 3}}) {
        SCOPED_TRACE("file: " + std::to_string(c.fileBytes) + " bytes of " + std::to_string(c.pages) + " pages");
        MemoryBudget budget(TextMemory::BudgetBytes(24 * kGb));
        const TextMemory::FileRoom room(TextMemory::FileBudgetBytes(c.fileBytes, c.pages));
        std::vector<MemoryBudget::Share> held;
        while (held.size() < 64) {
            MemoryBudget::Share share = TextMemory::ReservePageText(budget, kPage, &waits);
            if (share.Refused())
                break;
            held.push_back(std::move(share));
        }
        EXPECT_GE(held.size(), c.leastAtOnce);
        EXPECT_LE(held.size(), c.mostAtOnce);
        if (c.fileBytes < kMb) {
            EXPECT_LT(budget.ReservedBytes(), kGb) << "a file of a few kilobytes took the machine's room";
        }
    }
}

// Shares are served in the order asked, each once it fits: one asked after a
// share that waits waits behind it even when it would fit, so that a page of
// much text is never passed over by smaller ones for good.
TEST(TextMemory, SharesOfASmallBudgetWaitTheirTurnForRoom)
{
    MemoryBudget budget(100);
    auto first = std::make_unique<MemoryBudget::Share>(budget, 60);
    Holder second(budget, 60);
    WaitUntil([&] { return budget.WaitingShares() == 1; });
    Holder third(budget, 10);
    WaitUntil([&] { return budget.WaitingShares() == 2; });
    EXPECT_FALSE(second.Given());
    EXPECT_FALSE(third.Given()) << "a later share passed one waiting before it";
    EXPECT_EQ(budget.ReservedBytes(), 60u);

    first.reset();
    WaitUntil([&] { return second.Given() && third.Given(); });
    EXPECT_EQ(budget.ReservedBytes(), 70u);
    second.LetGo();
    third.LetGo();
    EXPECT_EQ(budget.ReservedBytes(), 0u);
}

// A share larger than the whole budget waits until nothing else is held,
// then runs alone: the shares asked after it wait until it is let go.
TEST(TextMemory, AShareLargerThanTheBudgetRunsAlone)
{
    MemoryBudget budget(100);
    auto small = std::make_unique<MemoryBudget::Share>(budget, 10);
    Holder large(budget, 500);
    WaitUntil([&] { return budget.WaitingShares() == 1; });
    EXPECT_FALSE(large.Given());
    small.reset();
    WaitUntil([&] { return large.Given(); });
    EXPECT_EQ(budget.ReservedBytes(), 500u);

    Holder after(budget, 10);
    WaitUntil([&] { return budget.WaitingShares() == 1; });
    EXPECT_FALSE(after.Given());
    large.LetGo();
    WaitUntil([&] { return after.Given(); });
    after.LetGo();
    EXPECT_EQ(budget.ReservedBytes(), 0u);
}

// Eight threads taking shares of every size, those larger than the budget
// among them, all come through (no deadlock), and the shares held at once
// never pass the budget unless one larger than it is held alone.
TEST(TextMemory, ManyThreadsNeverPassTheBudgetAndAllFinish)
{
    constexpr std::size_t kBudget = 1000;
    MemoryBudget budget(kBudget);
    const std::size_t sizes[] = {1, 30, 250, 600, 999, 1000, 1001, 4000, 0};
    std::mutex mutex;
    std::size_t held = 0;
    int holders = 0;
    bool passed = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                const std::size_t bytes = sizes[(t * 7 + round) % std::size(sizes)];
                const MemoryBudget::Share share(budget, bytes);
                if (bytes == 0)
                    continue;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    held += bytes;
                    ++holders;
                    if (held > kBudget && holders > 1)
                        passed = true;
                }
                // The share is held while the others run, so that any two
                // the budget lets through at once are seen together.
                std::this_thread::yield();
                std::lock_guard<std::mutex> lock(mutex);
                held -= bytes;
                --holders;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(passed);
    EXPECT_EQ(budget.ReservedBytes(), 0u);
    EXPECT_EQ(budget.WaitingShares(), 0u);
}

// A share that waits gives its place up when its stop question says so at a
// wake, holding nothing, and the share behind it is served.
TEST(TextMemory, AWaitingShareGivesUpOnItsStopQuestion)
{
    MemoryBudget budget(100);
    auto first = std::make_unique<MemoryBudget::Share>(budget, 90);
    std::atomic<bool> stop{false};
    const std::function<bool()> stopped = [&] { return stop.load(); };
    std::atomic<bool> refused{false};
    std::thread waiting([&] { refused = MemoryBudget::Share(budget, 50, &stopped).Refused(); });
    WaitUntil([&] { return budget.WaitingShares() == 1; });
    Holder behind(budget, 10);
    WaitUntil([&] { return budget.WaitingShares() == 2; });
    stop = true;
    budget.WakeWaiters();
    waiting.join();
    EXPECT_TRUE(refused);
    WaitUntil([&] { return behind.Given(); });
    EXPECT_EQ(budget.ReservedBytes(), 100u);
    behind.LetGo();
    first.reset();
    EXPECT_EQ(budget.ReservedBytes(), 0u);
}

// Without a page scope the caller holds a page's share; within one the scope
// holds it until it ends, and a page loaded again within it lets the first
// share go before it waits for its own, so a thread never waits on itself.
// A page of ordinary text takes no share at all.
TEST(TextMemory, APageScopeHoldsThePageShareUntilItEnds)
{
    constexpr std::size_t kPage = TextMemory::kUnsharedBytes;
    MemoryBudget budget(2 * kPage);
    {
        const MemoryBudget::Share share = TextMemory::ReservePageText(budget, kPage);
        EXPECT_EQ(budget.ReservedBytes(), kPage);
        EXPECT_EQ(TextMemory::ReservePageText(budget, kPage - 1).Refused(), false);
        EXPECT_EQ(budget.ReservedBytes(), kPage) << "a page of ordinary text took a share";
    }
    EXPECT_EQ(budget.ReservedBytes(), 0u);
    {
        const TextMemory::PageScope scope;
        const MemoryBudget::Share first = TextMemory::ReservePageText(budget, kPage);
        EXPECT_FALSE(first.Refused());
        EXPECT_EQ(budget.ReservedBytes(), kPage);
        // Past the whole budget: it would wait for ever behind the first.
        const MemoryBudget::Share again = TextMemory::ReservePageText(budget, 3 * kPage);
        EXPECT_EQ(budget.ReservedBytes(), 3 * kPage);
    }
    EXPECT_EQ(budget.ReservedBytes(), 0u);
}

// The page its writer needs next is given its share at once, past the
// budget and past the shares that wait before it; every other page waits
// while its share does not fit, and is served once the needed page's turn
// moves to it. A scope hands its share over (Keep) to be held until the page
// is written; the recording's steps grow it ahead of the text.
TEST(TextMemory, ThePageNeededNextNeverWaitsBehindLaterPages)
{
    constexpr std::size_t kPage = TextMemory::kUnsharedBytes;
    MemoryBudget budget(2 * kPage);
    auto later = std::make_unique<MemoryBudget::Share>(budget, 2 * kPage);
    std::atomic<std::size_t> neededNext{0};
    std::atomic<int> given{0};
    std::vector<MemoryBudget::Share> kept(3);
    std::vector<std::thread> pages;
    for (std::size_t index = 1; index <= 2; ++index) {
        pages.emplace_back([&, index] {
            TextMemory::PageScope scope([&neededNext, index] { return neededNext.load() == index; });
            const bool recorded = TextMemory::ReserveRecordedText(budget, kPage + 1);
            EXPECT_TRUE(recorded);
            EXPECT_FALSE(TextMemory::ReservePageText(budget, kPage + 2).Refused());
            kept[index] = scope.Keep();
            ++given;
        });
        WaitUntil([&] { return budget.WaitingShares() == index; });
    }
    EXPECT_EQ(given.load(), 0);
    // The second page waits, however long, while the first one is needed next.
    neededNext = 2;
    budget.WakeWaiters();
    WaitUntil([&] { return given.load() == 1; });
    EXPECT_EQ(budget.WaitingShares(), 1u);
    EXPECT_EQ(kept[2].Bytes(), 2 * kPage) << "the recording took the step above its text";
    EXPECT_EQ(budget.ReservedBytes(), 4 * kPage);
    neededNext = 1;
    budget.WakeWaiters();
    WaitUntil([&] { return given.load() == 2; });
    for (std::thread& page : pages)
        page.join();
    // The scopes ended; the kept shares hold on until the pages are written.
    EXPECT_EQ(budget.ReservedBytes(), 6 * kPage);
    later.reset();
    kept.clear();
    EXPECT_EQ(budget.ReservedBytes(), 0u);

    // Outside a scope a recording takes nothing as it goes.
    EXPECT_TRUE(TextMemory::ReserveRecordedText(budget, 10 * kPage));
    EXPECT_EQ(budget.ReservedBytes(), 0u);
}

// A page whose recording grows large takes the room of the most a page may
// record at once, and another such page waits for that room holding no more
// than the large mark: large pages convert side by side as far as their
// room goes, rather than each holding part of what it needs until one
// converts at a time. A page converted keeps only what its steps asked, and
// what it lets go serves the page that waits.
TEST(TextMemory, ALargeRecordingTakesItsRoomAtOnce)
{
    constexpr std::size_t kLarge = TextMemory::kLargeRecordingBytes;
    constexpr std::size_t kStep = TextMemory::kRecordingStepBytes;
    constexpr std::size_t kRoom = kMostRecordedBytesPerPage + kStep;
    MemoryBudget budget(kRoom + 2 * kLarge);
    std::optional<TextMemory::PageScope> first(std::in_place);
    EXPECT_TRUE(TextMemory::ReserveRecordedText(budget, kLarge - 1));
    EXPECT_EQ(budget.ReservedBytes(), kLarge) << "below the mark a page takes its steps";
    EXPECT_TRUE(TextMemory::ReserveRecordedText(budget, kLarge));
    EXPECT_EQ(budget.ReservedBytes(), kRoom);

    std::atomic<bool> grown{false};
    MemoryBudget::Share secondKept;
    std::thread second([&] {
        TextMemory::PageScope scope;
        EXPECT_TRUE(TextMemory::ReserveRecordedText(budget, kLarge - 1));
        EXPECT_TRUE(TextMemory::ReserveRecordedText(budget, kLarge + 1));
        grown = true;
        // Within its room the page records on without asking again.
        const std::size_t reserved = budget.ReservedBytes();
        EXPECT_TRUE(TextMemory::ReserveRecordedText(budget, kRoom - 1));
        EXPECT_EQ(budget.ReservedBytes(), reserved) << "a page grew within the room it took";
        secondKept = scope.Keep();
    });
    WaitUntil([&] { return budget.WaitingShares() == 1 || grown.load(); });
    EXPECT_FALSE(grown.load()) << "a second large page took part of its room beside the first's";
    EXPECT_EQ(budget.ReservedBytes(), kRoom + kLarge);

    // The first page, converted, keeps what its steps asked; the rest of
    // its room serves the second.
    MemoryBudget::Share firstKept = first->Keep();
    first.reset();
    EXPECT_EQ(firstKept.Bytes(), kLarge);
    second.join();
    EXPECT_TRUE(grown.load());
    EXPECT_EQ(secondKept.Bytes(), kRoom);
    EXPECT_EQ(budget.ReservedBytes(), kLarge + kRoom);
    firstKept = MemoryBudget::Share();
    secondKept = MemoryBudget::Share();
    EXPECT_EQ(budget.ReservedBytes(), 0u);
}

// A one-page PDF of `calls` text calls of one glyph each.
std::filesystem::path WriteManyCalls(const pwtest::TempDir& dir, int calls)
{
    pwtest::PdfBuilder builder;
    pwtest::PdfPage& page = builder.AddPage(600, 800);
    page.Text(20, 20, "a");  // the font's resource
    std::string content;
    for (int k = 1; k < calls; ++k)
        content += "BT /F0 1 Tf " + std::to_string(20 + 2 * (k % 250)) + " " + std::to_string(40 + 2 * (k / 250)) +
                   " Td (" + std::string(1, static_cast<char>('a' + k % 26)) + ") Tj ET\n";
    page.RawContent(content);
    const auto path = dir / "calls.pdf";
    builder.Save(path);
    return path;
}

// The calls of a page whose text costs a share of the text budget.
int SharedCalls()
{
    return static_cast<int>(TextMemory::kUnsharedBytes /
                            (TextMemory::kBytesPerTextCall + TextMemory::kBytesPerGlyph)) + 500;
}

// A page of much text waits for its share of the process's text budget
// while the other pages hold it, and converts once they let it go; a cancel
// while it waits stops it with nothing held. A page of ordinary text takes
// no share and never waits.
TEST(TextMemory, APageOfMuchTextWaitsForItsShare)
{
    pwtest::TempDir dir;
    const auto many = WriteManyCalls(dir, SharedCalls());
    ASSERT_GE(TextMemory::PageTextBytes(SharedCalls(), SharedCalls()), TextMemory::kUnsharedBytes);
    MemoryBudget& budget = TextMemory::TheBudget();
    ASSERT_EQ(budget.ReservedBytes(), 0u);
    struct Case {
        const char* what;
        bool cancel;  // the page is cancelled while it waits
        bool scoped;  // within a PageScope: it waits while it is recorded
    };
    for (const Case c : {Case{"let go", false, false}, Case{"cancelled", true, false},
                         Case{"let go within a scope", false, true}, Case{"cancelled within a scope", true, true}}) {
        SCOPED_TRACE(c.what);
        auto others = std::make_unique<MemoryBudget::Share>(budget, budget.Bytes());
        std::atomic<bool> cancelled{false};
        std::optional<bool> cameOut;
        std::size_t words = 0;
        std::thread page([&] {
            CConversionEngine engine;
            ASSERT_EQ(engine.OpenDocument(Utf8ToWString(many.string()), "", ""), 1);
            EngineSettings settings;
            settings.ocrCancelled = [&] { return cancelled.load(); };
            engine.Configure(settings);
            std::optional<TextMemory::PageScope> scope;
            if (c.scoped)
                scope.emplace();
            std::optional<RawPage> raw = LoadRawPage(engine, 1, 72.0f, true);
            cameOut = raw.has_value();
            if (raw)
                for (const StextBlock& block : raw->text->blocks)
                    for (const StextLine& line : block.lines)
                        words += line.spans.size();
        });
        WaitUntil([&] { return budget.WaitingShares() == 1; });
        if (c.cancel) {
            cancelled = true;
            RenderStop::Notify();
        } else {
            others.reset();
        }
        page.join();
        ASSERT_TRUE(cameOut.has_value());
        EXPECT_EQ(*cameOut, !c.cancel);
        if (!c.cancel) {
            EXPECT_GE(words, static_cast<std::size_t>(SharedCalls()));
        }
        others.reset();
        EXPECT_EQ(budget.ReservedBytes(), 0u);
    }

    // An ordinary page converts while the budget is held whole.
    const auto few = WriteManyCalls(dir, 50);
    const MemoryBudget::Share others(budget, budget.Bytes());
    CConversionEngine engine;
    ASSERT_EQ(engine.OpenDocument(Utf8ToWString(few.string()), "", ""), 1);
    EXPECT_TRUE(LoadRawPage(engine, 1, 72.0f, true).has_value());
}

// A one-page PDF whose text selects each of `fonts` font objects in turn,
// one glyph each, in one text object.
std::filesystem::path WriteManyFonts(const pwtest::TempDir& dir, int fonts)
{
    std::vector<std::string> objects = {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>", "",
                                        ""};
    std::string entries;
    std::string content = "BT 72 720 Td";
    for (int i = 0; i < fonts; ++i) {
        objects.push_back("<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
        entries += "/F" + std::to_string(i) + " " + std::to_string(objects.size()) + " 0 R";
        content += " /F" + std::to_string(i) + " 1 Tf (a) Tj";
    }
    content += " ET";
    objects[2] = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources<</Font<<" + entries +
                 ">>>>>>";
    objects[3] = "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream";
    const auto path = dir / "fonts.pdf";
    pwtest::SavePdfObjects(path, objects);
    return path;
}

// The fonts a page loads are held with it while it converts: a page of
// little text that selects many fonts takes a share for them as they are
// loaded, waits for it while the budget is held, and stops there on a cancel.
TEST(TextMemory, APageOfManyFontsTakesAShareForThem)
{
    pwtest::TempDir dir;
    const int fonts = static_cast<int>(TextMemory::kUnsharedBytes / FontSideTable::kBytesPerFont) + 100;
    const auto path = WriteManyFonts(dir, fonts);
    ASSERT_LT(TextMemory::PageTextBytes(1, static_cast<std::size_t>(fonts)), TextMemory::kUnsharedBytes);
    MemoryBudget& budget = TextMemory::TheBudget();
    ASSERT_EQ(budget.ReservedBytes(), 0u);
    {
        // With room: the page converts holding a share for its fonts.
        MemoryBudget::Share kept;
        std::optional<bool> cameOut;
        std::thread page([&] {
            CConversionEngine engine;
            ASSERT_EQ(engine.OpenDocument(Utf8ToWString(path.string()), "", ""), 1);
            TextMemory::PageScope scope;
            cameOut = LoadRawPage(engine, 1, 72.0f, true).has_value();
            kept = scope.Keep();
        });
        page.join();
        ASSERT_TRUE(cameOut.has_value());
        EXPECT_TRUE(*cameOut);
        EXPECT_GE(kept.Bytes(), static_cast<std::size_t>(fonts) * FontSideTable::kBytesPerFont);
    }
    EXPECT_EQ(budget.ReservedBytes(), 0u);

    {
        // Without room: it waits as its fonts load, and a cancel ends the wait.
        auto others = std::make_unique<MemoryBudget::Share>(budget, budget.Bytes());
        std::atomic<bool> cancelled{false};
        std::optional<bool> cameOut;
        std::thread page([&] {
            CConversionEngine engine;
            ASSERT_EQ(engine.OpenDocument(Utf8ToWString(path.string()), "", ""), 1);
            EngineSettings settings;
            settings.ocrCancelled = [&] { return cancelled.load(); };
            engine.Configure(settings);
            TextMemory::PageScope scope;
            cameOut = LoadRawPage(engine, 1, 72.0f, true).has_value();
        });
        WaitUntil([&] { return budget.WaitingShares() == 1; });
        cancelled = true;
        RenderStop::Notify();
        page.join();
        ASSERT_TRUE(cameOut.has_value());
        EXPECT_FALSE(*cameOut);
        others.reset();
    }
    EXPECT_EQ(budget.ReservedBytes(), 0u);
}

// A one-page PDF of a line of text and a JPEG 2000 picture, which the page
// keeps decoded while it converts.
std::filesystem::path WritePagePicture(const pwtest::TempDir& dir)
{
    const std::string content = "q 200 0 0 200 300 500 cm /P Do Q BT /F0 12 Tf 72 720 Td (Text) Tj ET";
    const std::string picture = pwtest::JpxCodestream(512, 512, 1);
    const std::vector<std::string> objects = {
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Count 1/Kids[3 0 R]>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R"
        "/Resources<</Font<</F0 5 0 R>>/XObject<</P 6 0 R>>>>>>",
        "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream",
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
        "<</Type/XObject/Subtype/Image/Width 512/Height 512/ColorSpace/DeviceGray/BitsPerComponent 8"
        "/Filter/JPXDecode/Length " +
            std::to_string(picture.size()) + ">>stream\n" + picture + "\nendstream"};
    const auto path = dir / "page-picture.pdf";
    pwtest::SavePdfObjects(path, objects);
    return path;
}

// A page holds its decoded pictures' share of the raster budget until it
// has grown into its render's, as it holds the pictures: while it waits for
// the render's room the pictures are counted. Nothing stays held after.
TEST(TextMemory, APageKeepsItsPicturesShareWhileItWaitsForItsRender)
{
    pwtest::TempDir dir;
    const auto path = WritePagePicture(dir);
    ASSERT_EQ(RasterMemory::ReservedBytes(), 0u);
    constexpr std::size_t kLeft = 2u << 20;  // the picture's share fits, the render's not
    const std::size_t othersBytes = RasterMemory::kBudgetBytes - kLeft;
    auto others = std::make_unique<RasterMemory::Reservation>(othersBytes);
    std::atomic<bool> cameOut{false};
    std::thread page([&] {
        CConversionEngine engine;
        ASSERT_EQ(engine.OpenDocument(Utf8ToWString(path.string()), "", ""), 1);
        cameOut = LoadRawPage(engine, 1, 72.0f, true).has_value();
    });
    WaitUntil([&] { return RasterMemory::WaitingReservations() == 1; });
    EXPECT_GE(RasterMemory::ReservedBytes(), othersBytes + 512u * 512u)
        << "the decoded picture is held while its share is let go";
    others.reset();
    page.join();
    EXPECT_TRUE(cameOut.load());
    EXPECT_EQ(RasterMemory::ReservedBytes(), 0u);
}

// Shares that grow wait holding what they have. When every byte held is
// held by shares that wait to grow, nothing would ever be let go: one of
// them is given its bytes past the budget, and the others follow as it lets
// go. While a share that does not wait is held, they wait for it.
TEST(TextMemory, SharesThatAllWaitToGrowDoNotWaitForEver)
{
    MemoryBudget budget(10);
    for (const bool othersHeld : {false, true}) {
        SCOPED_TRACE(othersHeld ? "with a share held that does not wait" : "alone");
        std::optional<Holder> other;
        if (othersHeld) {
            other.emplace(budget, 2);
            WaitUntil([&] { return other->Given(); });
        }
        std::atomic<int> holding{0};
        std::atomic<int> grown{0};
        std::vector<std::thread> growers;
        for (int i = 0; i < 2; ++i) {
            growers.emplace_back([&] {
                MemoryBudget::Share share(budget, 4);
                ++holding;
                WaitUntil([&] { return holding.load() == 2; });
                EXPECT_TRUE(share.Grow(budget, 9));
                ++grown;
            });
        }
        if (othersHeld) {
            WaitUntil([&] { return budget.WaitingShares() == 2; });
            EXPECT_EQ(grown.load(), 0);
            other->LetGo();
        }
        for (std::thread& grower : growers)
            grower.join();
        EXPECT_EQ(grown.load(), 2);
        EXPECT_EQ(budget.ReservedBytes(), 0u);
    }
}

// A share that grows is served before the new shares, whatever the order
// asked: pages that each hold part of what they record do not take turns a
// step each until none has room to finish, but the first finishes.
TEST(TextMemory, AShareThatGrowsIsServedBeforeNewShares)
{
    MemoryBudget budget(100);
    auto running = std::make_unique<MemoryBudget::Share>(budget, 85);
    std::atomic<bool> holding{false};
    std::atomic<bool> grow{false};
    std::atomic<bool> grown{false};
    std::thread grower([&] {
        MemoryBudget::Share share(budget, 10);
        holding = true;
        WaitUntil([&] { return grow.load(); });
        EXPECT_TRUE(share.Grow(budget, 95));
        grown = true;
        WaitUntil([&] { return !grow.load(); });
    });
    WaitUntil([&] { return holding.load(); });
    // A new share asked first, then the growth: only one of them fits once
    // the running share is let go.
    Holder fresh(budget, 85);
    WaitUntil([&] { return budget.WaitingShares() == 1; });
    grow = true;
    WaitUntil([&] { return budget.WaitingShares() == 2; });
    running.reset();
    // The one served leaves the waiting before it says so: wait for either.
    WaitUntil([&] { return grown.load() || fresh.Given(); });
    EXPECT_TRUE(grown.load()) << "a new share passed one that grows";
    EXPECT_FALSE(fresh.Given());
    EXPECT_EQ(budget.ReservedBytes(), 95u);
    grow = false;
    fresh.LetGo();
    grower.join();
    EXPECT_EQ(budget.ReservedBytes(), 0u);
}

// A recording counts its text calls and glyphs, and keeps each text call's
// glyphs in room for exactly them once the page is recorded.
TEST(TextMemory, ARecordedPageKeepsNoRoomForGlyphsThatNeverCame)
{
    pwtest::TempDir dir;
    const auto path = WriteManyCalls(dir, 300);
    CConversionEngine engine;
    ASSERT_EQ(engine.OpenDocument(Utf8ToWString(path.string()), "", ""), 1);
    std::optional<RawPage> raw = LoadRawPage(engine, 1, 72.0f, true);
    ASSERT_TRUE(raw);
    const PageRecording& recording = *raw->render->recording;
    EXPECT_EQ(recording.TextCalls(), 300u);
    EXPECT_EQ(recording.Glyphs(), 300u);
    std::size_t spans = 0;
    for (const RecordedNode& node : recording.Nodes()) {
        for (const fz_text_span* span = node.text ? node.text->head : nullptr; span; span = span->next) {
            ++spans;
            EXPECT_EQ(span->cap, span->len);
        }
    }
    EXPECT_EQ(spans, 300u);
}

}  // namespace
