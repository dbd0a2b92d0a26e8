// Which block of the text page each line joins, the text device's stop
// question inside one long text item, and a page's limits of text calls,
// glyphs and lines.
#include "tests/engine/devices/RecordingTestSupport.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/StextText.h"
#include "tests/support/ThreadCost.h"

#include "engine/devices/StextBlockIndex.h"
#include "engine/devices/StextPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using rectest::Library;

namespace {

// The block a line joins as a walk over every block in order finds it.
std::size_t FirstByWalk(const std::vector<fz_rect>& blocks, const fz_rect& line, float size)
{
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (LineContinuesBlock(line, blocks[i], size))
            return i;
    return StextBlockIndex::kNone;
}

fz_rect Join(const fz_rect& a, const fz_rect& b)
{
    return fz_rect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

}  // namespace

// Lines placed at random, many of them near the edges of the blocks'
// windows, and odd ones (inverted boxes, sizes that are zero, huge or not a
// number): the index answers each as the walk does, while the blocks grow.
TEST(StextBlockIndex, AnswersAsTheWalkOverAllBlocks)
{
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> place(-50.0f, 650.0f);
        std::uniform_real_distribution<float> width(0.0f, 120.0f);
        std::uniform_int_distribution<int> pick(0, 19);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        std::vector<fz_rect> blocks;
        StextBlockIndex index;
        for (int n = 0; n < 4000; ++n) {
            float size = 1.0f + static_cast<float>(pick(random));
            fz_rect line;
            const int kind = pick(random);
            if (kind < 8 && !blocks.empty()) {
                // Close under a block, at its window's edges or just past them.
                const fz_rect& b = blocks[static_cast<std::size_t>(pick(random)) % blocks.size()];
                const float edges[] = {-1.5f, -1.4999f, 0.0f, 0.4999f, 0.5f, 0.5001f};
                const float top = b.y1 + edges[pick(random) % 6] * size;
                const float left = b.x0 + (b.x1 - b.x0) * (pick(random) - 10) / 20.0f;
                line = fz_rect{left, top, left + width(random), top + size};
            } else {
                const float x = place(random), y = place(random);
                line = fz_rect{x, y, x + width(random), y + size};
            }
            if (kind == 19)
                std::swap(line.x0, line.x1);
            if (kind == 18)
                size = n % 3 == 0 ? nan : n % 3 == 1 ? inf : 0.0f;
            if (kind == 17)
                size = 1e30f;
            const std::size_t expected = FirstByWalk(blocks, line, size);
            const std::size_t found = index.FirstFor(line, size);
            ASSERT_EQ(found, expected) << "line " << n;
            if (found == StextBlockIndex::kNone) {
                blocks.push_back(line);
                index.File(blocks.size() - 1, line);
            } else {
                blocks[found] = Join(blocks[found], line);
                index.File(found, blocks[found]);
            }
        }
    }
}

// Boxes of every width from none to beyond a float's range, far out on
// either side, and edges that are infinite or not a number, filed anew in
// any order: the index answers each line as the walk does.
TEST(StextBlockIndex, AnswersAsTheWalkForBoxesOfAnyWidthAndPlace)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float big = std::numeric_limits<float>::max();
    const float widths[] = {0.0f, 1e-30f, 1e-3f, 0.5f, 7.0f, 16.0f, 100.0f, 600.0f, 60000.0f, 65536.0f,
                            70000.0f, 1e6f, 1e9f, 1e20f, 1e38f, big, inf, -5.0f, nan};
    const float places[] = {0.0f, -0.0f, 3.0f, -40.0f, 300.0f, -70000.0f, 1e7f, -1e7f, 1e30f, -1e30f, 3e38f, -3e38f};
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> pick(0, 1 << 20);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        const auto any = [&](const auto& values) { return values[pick(random) % std::size(values)]; };
        // A coordinate near one of the places, now and then not finite.
        const auto coordinate = [&] {
            const int odd = pick(random) % 40;
            if (odd == 0)
                return nan;
            if (odd == 1)
                return inf;
            if (odd == 2)
                return -inf;
            const float place = any(places);
            return place + unit(random) * (pick(random) % 2 ? 50.0f : std::fabs(place) * 1e-3f);
        };
        std::vector<fz_rect> blocks;
        StextBlockIndex index;
        for (int n = 0; n < 6000; ++n) {
            const float sizes[] = {1.0f, 10.0f, 0.01f, 1e4f, 1e30f, 0.0f, -3.0f, inf, nan};
            const float size = pick(random) % 3 ? sizes[pick(random) % 2] : any(sizes);
            fz_rect line;
            if (!blocks.empty() && pick(random) % 2) {
                // Close under a block, starting at or near its left half's edges.
                const fz_rect& b = blocks[static_cast<std::size_t>(pick(random)) % blocks.size()];
                const float edges[] = {-1.5f, -1.4999f, 0.0f, 0.4999f, 0.5f, 0.5001f, unit(random)};
                const float top = b.y1 + any(edges) * size;
                const float reach[] = {-0.5f, -0.49999f, 0.0f, 0.49999f, 0.5f, unit(random)};
                const float left = b.x0 + (b.x1 - b.x0) * any(reach);
                line = fz_rect{left, top, left + any(widths), top + size};
            } else {
                const float left = coordinate(), top = coordinate();
                line = fz_rect{left, top, left + any(widths), top + std::fabs(size)};
            }
            const std::size_t expected = FirstByWalk(blocks, line, size);
            ASSERT_EQ(index.FirstFor(line, size), expected) << "line " << n;
            if (expected == StextBlockIndex::kNone) {
                blocks.push_back(line);
                index.File(blocks.size() - 1, line);
            } else {
                blocks[expected] = Join(blocks[expected], line);
                index.File(expected, blocks[expected]);
            }
            if (pick(random) % 10 == 0) {
                // Any block's box changed to any other.
                const std::size_t id = static_cast<std::size_t>(pick(random)) % blocks.size();
                const float left = coordinate(), top = coordinate();
                blocks[id] = fz_rect{left, top, left + any(widths), top + 10.0f};
                index.File(id, blocks[id]);
            }
        }
    }
}

namespace {

// Filing `blocks` boxes `width` pt wide one under another, far enough apart
// that each is a block of its own, each asked about by the line under it
// first (as the text device does).
std::function<std::function<void()>()> FilingWide(int blocks, float width)
{
    return [blocks, width]() -> std::function<void()> {
        return [blocks, width] {
            StextBlockIndex index;
            for (int k = 0; k < blocks; ++k) {
                const fz_rect line{20, 10.0f * k, 20 + width, 10.0f * k + 1};
                ASSERT_EQ(index.FirstFor(line, 1), StextBlockIndex::kNone);
                index.File(static_cast<std::size_t>(k), line);
            }
        };
    };
}

}  // namespace

// A block costs the index a few entries and a line a few questions however
// wide they are: as many blocks as wide as many pages cost about what as
// many narrow ones do, and four times as many about four times that.
TEST(StextBlockIndex, WideBlocksCostWhatNarrowOnesDo)
{
    struct Case {
        float width;
        int blocks;
    };
    for (const Case c : {Case{70000.0f, 4000}, Case{1e6f, 4000}, Case{1e30f, 4000}, Case{60000.0f, 1000}}) {
        SCOPED_TRACE(c.width);
        pwtest::ExpectCostBelow(FilingWide(c.blocks, 600), FilingWide(c.blocks, c.width), 4.0);
        pwtest::ExpectNearLinear(FilingWide(c.blocks, c.width), FilingWide(4 * c.blocks, c.width));
    }
}

namespace {

struct DrawnLine {
    float x;
    float y;  // baseline, from the top
    int letters;
};

// Draws each line as one text item of its own letter ('a' for the first,
// 'b' for the next, ...) at size 10, all in one text object; then says for
// each line the number of the block that holds it.
std::vector<int> BlocksOfLines(const std::vector<DrawnLine>& lines)
{
    Library lib;
    fz_context* ctx = lib.ctx();
    auto page = NewStextPage(ctx, fz_make_rect(0, 0, 600, 800));
    fz_device* dev = NewStextDevice(ctx, *page, nullptr);
    EXPECT_TRUE(dev);
    if (!dev)
        return {};
    const int code = rectest::FillHelveticaText(ctx, dev, [&](fz_text* text, fz_font* font) {
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const std::string letters(static_cast<std::size_t>(lines[k].letters), static_cast<char>('a' + k));
            const fz_matrix trm = fz_pre_scale(fz_translate(lines[k].x, lines[k].y), 10.0f, -10.0f);
            fz_show_string(ctx, text, font, trm, letters.c_str(), 0, 0, FZ_BIDI_LTR, FZ_LANG_UNSET);
        }
    });
    fz_drop_device(ctx, dev);
    EXPECT_EQ(code, -1);
    std::vector<int> blockOf(lines.size(), -1);
    for (std::size_t b = 0; b < page->blocks.size(); ++b)
        for (const StextLine& line : page->blocks[b].lines)
            for (const StextSpan& span : line.spans)
                if (!span.chars.empty())
                    blockOf[static_cast<std::size_t>(span.chars.front().c - 'a')] = static_cast<int>(b);
    return blockOf;
}

}  // namespace

// A line joins the first block it continues, however many blocks came
// between, and judged by the box the block has grown to.
TEST(StextDevice, LinesJoinTheFirstBlockTheyContinue)
{
    // Ten letters at size 10 are about 56 pt wide, two about 11.
    struct Case {
        const char* name;
        std::vector<DrawnLine> lines;
        std::vector<int> blocks;
    };
    const std::vector<Case> cases = {
        {"lines under each other form one block", {{20, 100, 10}, {20, 112, 10}, {20, 124, 10}}, {0, 0, 0}},
        {"a line joins an earlier block after others were started",
         {{20, 100, 10}, {20, 300, 10}, {300, 100, 10}, {20, 112, 10}},
         {0, 1, 2, 0}},
        {"a line far under a block starts its own", {{20, 100, 10}, {20, 130, 10}}, {0, 1}},
        {"a line starting right of a block's middle starts its own", {{20, 100, 10}, {60, 112, 10}}, {0, 1}},
        {"of two blocks the line continues, the first takes it",
         {{20, 100, 10}, {50, 100, 10}, {40, 112, 10}},
         {0, 1, 0}},
        {"only the later of two blocks fits", {{20, 100, 10}, {50, 100, 10}, {70, 112, 10}}, {0, 1, 1}},
        {"a block that grew wider takes a line its first line would not",
         {{20, 100, 2}, {20, 112, 10}, {40, 124, 10}},
         {0, 0, 0}},
        {"a line beside a block, not under it", {{20, 100, 10}, {200, 112, 10}}, {0, 1}},
        {"a line on the block's own baseline, starting before its middle, joins it",
         {{20, 100, 10}, {40, 100, 10}},
         {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BlocksOfLines(c.lines), c.blocks);
    }
}

namespace {

// A page of `lines` lines of two letters at 1 pt stretched `width` pt wide
// (horizontal scaling, in percent: each letter is half a point wide), 3 pt
// apart, in one text object.
std::vector<std::uint8_t> WideLinesPdf(int lines, int width)
{
    pwtest::PdfBuilder builder;
    const int height = lines * 3 + 40;
    pwtest::PdfPage& pdfPage = builder.AddPage(width + 40, height);
    pdfPage.Text(10, 10, "a");  // the font's resource
    std::string content =
        "BT /F0 1 Tf " + std::to_string(width * 100) + " Tz 3 TL 20 " + std::to_string(height - 20) + " Td\n";
    for (int k = 0; k < lines; ++k)
        content += "(xx) '\n";
    content += "ET\n";
    pdfPage.RawContent(content);
    return builder.SaveToMemory();
}

// Building the text page of the PDF's page, recorded beforehand; the page's
// lines are counted into `lines`.
std::function<std::function<void()>()> BuildingTextOf(const std::vector<std::uint8_t>& pdf, std::size_t& lines)
{
    return [pdf, &lines]() -> std::function<void()> {
        auto lib = std::make_shared<Library>();
        EXPECT_TRUE(lib->Open(pdf));
        std::shared_ptr<PageRecording> recording = lib->Record();
        return [lib, recording, &lines] {
            if (!recording)
                return;
            std::string error;
            const auto page = BuildTextPage(lib->ctx(), *recording, recording->Bounds(), &error);
            EXPECT_TRUE(page) << error;
            lines = 0;
            if (page)
                for (const StextBlock& block : page->blocks)
                    lines += block.lines.size();
        };
    };
}

}  // namespace

// A page of lines as wide as many pages costs about what one of narrow lines
// does: each line asks about, and each block is filed by, a few places
// however wide they are.
TEST(StextDevice, WideLinesBuildInTimeOfNarrowOnes)
{
    constexpr int kLines = 1000;
    std::size_t narrowLines = 0, wideLines = 0, widerLines = 0;
    const auto narrow = BuildingTextOf(WideLinesPdf(kLines, 600), narrowLines);
    pwtest::ExpectCostBelow(narrow, BuildingTextOf(WideLinesPdf(kLines, 60000), wideLines), 4.0);
    pwtest::ExpectCostBelow(narrow, BuildingTextOf(WideLinesPdf(kLines, 1000000), widerLines), 4.0);
    // Every line (the letter that brings in the font joins the first).
    EXPECT_EQ(narrowLines, static_cast<std::size_t>(kLines));
    EXPECT_EQ(wideLines, static_cast<std::size_t>(kLines));
    EXPECT_EQ(widerLines, static_cast<std::size_t>(kLines));
}

namespace {

// Fills one text item of `glyphs` glyphs that stand 20 pt apart in rows
// 30 pt apart, so that every glyph is a line and a block of its own. The
// library error code raised, or -1 when none was.
int FillOneLongItem(fz_context* ctx, fz_device* dev, int glyphs)
{
    return rectest::FillHelveticaText(ctx, dev, [&](fz_text* text, fz_font* font) {
        const int gid = fz_encode_character(ctx, font, 'x');
        for (int i = 0; i < glyphs; ++i) {
            const fz_matrix trm = fz_pre_scale(fz_translate(10.0f + (i % 25) * 20.0f, 20.0f + (i / 25) * 30.0f), 10, -10);
            fz_show_glyph(ctx, text, font, trm, gid, 'x', 0, 0, FZ_BIDI_LTR, FZ_LANG_UNSET);
        }
    });
}

std::size_t LinesOf(const StextPage& page)
{
    std::size_t lines = 0;
    for (const StextBlock& block : page.blocks)
        lines += block.lines.size();
    return lines;
}

}  // namespace

// A stop asked for while one text item is being extracted ends the item
// there, with the library's abort error, not after all its glyphs.
TEST(StextDevice, StopAskedInsideOneTextItemEndsIt)
{
    constexpr int kGlyphs = 3000;
    struct Case {
        int yesAtAsk;  // 0: never
        bool stops;
    };
    for (const Case c : {Case{0, false}, Case{2, true}, Case{5, true}}) {
        SCOPED_TRACE(c.yesAtAsk);
        Library lib;
        fz_context* ctx = lib.ctx();
        auto page = NewStextPage(ctx, fz_make_rect(0, 0, 600, 4000));
        int asks = 0;
        fz_device* dev = NewStextDevice(ctx, *page, nullptr, [&] { return ++asks == c.yesAtAsk; });
        ASSERT_TRUE(dev);
        const int code = FillOneLongItem(ctx, dev, kGlyphs);
        fz_drop_device(ctx, dev);
        const std::size_t lines = LinesOf(*page);
        if (!c.stops) {
            EXPECT_EQ(code, -1);
            EXPECT_EQ(lines, static_cast<std::size_t>(kGlyphs));
            EXPECT_EQ(page->blocks.size(), static_cast<std::size_t>(kGlyphs));
        } else {
            EXPECT_EQ(code, FZ_ERROR_ABORT);
            EXPECT_EQ(asks, c.yesAtAsk);
            EXPECT_LT(lines, static_cast<std::size_t>(kGlyphs) / 2);
        }
    }
}

// A page converted is recorded up to its limits of text calls, each of which
// may become a word of its own, and of glyphs, which the recording holds:
// exactly at a limit the page is recorded whole; the call that passes one is
// left out and the page cut before it, keeping what came before, the clip
// open around its text closed, so that it replays, and nothing drawn after
// it, not converted into all the memory there is.
TEST(PageRecording, CutsAPageAtItsLimitsOfText)
{
    struct Case {
        std::size_t calls;   // text objects, the first holding one glyph
        std::size_t glyphs;  // all told, the last object holding those left
        std::size_t kept;    // text objects recorded
        const char* cut;     // the limit passed; null: recorded whole
    };
    // Small limits of the same kind as a converted page's, so that the
    // boundaries cost little to draw (the sanitizer build records slowly).
    const TextLimits limits{40, 300};
    static_assert(kConvertedPageText.textCalls > 0 && kConvertedPageText.glyphs > kConvertedPageText.textCalls);
    const Case cases[] = {
        {limits.textCalls, limits.textCalls, limits.textCalls, nullptr},
        {limits.textCalls + 1, limits.textCalls + 1, limits.textCalls, kTooManyTextCallsMessage},
        {limits.textCalls + 500, limits.textCalls + 500, limits.textCalls, kTooManyTextCallsMessage},
        {2, limits.glyphs, 2, nullptr},
        {2, limits.glyphs + 1, 1, kTooMuchTextMessage},
        {5, limits.glyphs + 1, 4, kTooMuchTextMessage},
    };
    const auto count = [](const PageRecording& recording, NodeKind kind) {
        std::size_t n = 0;
        for (const RecordedNode& node : recording.Nodes())
            n += node.kind == kind ? 1 : 0;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.calls) + " calls, " + std::to_string(c.glyphs) + " glyphs");
        pwtest::PdfBuilder builder;
        pwtest::PdfPage& pdfPage = builder.AddPage(600, 800);
        pdfPage.Text(20, 20, "a");  // the font's resource, and one glyph
        std::string content = "q 0 0 600 800 re W n\n";
        std::size_t glyphsLeft = c.glyphs - 1;
        for (std::size_t call = 1; call < c.calls; ++call) {
            const std::size_t glyphs = call + 1 == c.calls ? glyphsLeft : 1;
            content += "BT /F0 1 Tf 20 700 Td (" + std::string(glyphs, 'x') + ") Tj ET\n";
            glyphsLeft -= glyphs;
        }
        // Drawn after all of the text: only a page recorded whole holds it.
        content += "Q 0 0 10 10 re f\n";
        pdfPage.RawContent(content);
        Library lib;
        ASSERT_TRUE(lib.Open(builder.SaveToMemory()));
        std::string error;
        const auto recording = RecordPage(lib.ctx(), lib.page(), &error, nullptr, limits);
        ASSERT_TRUE(recording) << error;
        EXPECT_EQ(recording->TextCut(), c.cut != nullptr);
        EXPECT_EQ(recording->TextCutAtGlyphs(), c.cut == kTooMuchTextMessage);
        EXPECT_EQ(recording->TooMuchTextMessage() ? std::string(recording->TooMuchTextMessage()) : "",
                  c.cut ? c.cut : "");
        EXPECT_FALSE(recording->DrawingCut());
        EXPECT_EQ(count(*recording, NodeKind::FillText), c.kept);
        EXPECT_EQ(recording->TextCalls(), c.kept);
        EXPECT_EQ(recording->Glyphs(), c.cut ? c.kept : c.glyphs);
        EXPECT_EQ(count(*recording, NodeKind::FillPath), c.cut ? 0u : 1u);
        EXPECT_EQ(count(*recording, NodeKind::ClipPath), 1u);
        EXPECT_EQ(count(*recording, NodeKind::PopClip), 1u);
        const auto text = BuildTextPage(lib.ctx(), *recording, recording->Bounds(), &error, nullptr, kMostLinesPerPage);
        ASSERT_TRUE(text) << error;
        const std::string chars = pwtest::TextOf(*text);
        EXPECT_EQ(chars.substr(0, 1), "a");
        EXPECT_EQ(static_cast<std::size_t>(std::count(chars.begin(), chars.end(), 'x')) + 1, recording->Glyphs());
        // Without limits (a preview, a page image) the page is recorded whole.
        const auto whole = RecordPage(lib.ctx(), lib.page(), &error, nullptr);
        ASSERT_TRUE(whole) << error;
        EXPECT_FALSE(whole->TextCut());
        EXPECT_EQ(count(*whole, NodeKind::FillText), c.calls);
    }
}

// The text device holds a page to its limit of lines, counted as each line
// ends, the page's last one at closing included: one line past it the page
// fails with that reason (not the abort a cancel raises), at once however
// many glyphs are left in the item.
TEST(StextDevice, RefusesAPageOfMoreLinesThanItsLimit)
{
    constexpr std::size_t kLimit = 500;
    struct Case {
        int glyphs;  // each a line of its own
        bool refused;
    };
    for (const Case c : {Case{static_cast<int>(kLimit), false}, Case{static_cast<int>(kLimit) + 1, true},
                         Case{20 * static_cast<int>(kLimit), true}}) {
        SCOPED_TRACE(c.glyphs);
        Library lib;
        fz_context* ctx = lib.ctx();
        auto page = NewStextPage(ctx, fz_make_rect(0, 0, 600, 20000));
        fz_device* dev = NewStextDevice(ctx, *page, nullptr, {}, kLimit);
        ASSERT_TRUE(dev);
        const int code = FillOneLongItem(ctx, dev, c.glyphs);
        fz_drop_device(ctx, dev);
        const std::size_t lines = LinesOf(*page);
        if (!c.refused) {
            EXPECT_EQ(code, -1);
            EXPECT_EQ(lines, kLimit);
        } else {
            EXPECT_EQ(code, FZ_ERROR_GENERIC);
            EXPECT_EQ(lines, kLimit + 1);
        }
    }

    // Through the replay of a recording, the reason reaches the caller.
    pwtest::PdfBuilder builder;
    pwtest::PdfPage& pdfPage = builder.AddPage(600, 800);
    pdfPage.Text(20, 20, "a");
    pdfPage.Text(20, 60, "b");
    pdfPage.Text(20, 100, "c");
    Library lib;
    ASSERT_TRUE(lib.Open(builder.SaveToMemory()));
    const auto recording = lib.Record();
    ASSERT_TRUE(recording);
    std::string error;
    EXPECT_TRUE(BuildTextPage(lib.ctx(), *recording, recording->Bounds(), &error, nullptr, 3)) << error;
    EXPECT_FALSE(BuildTextPage(lib.ctx(), *recording, recording->Bounds(), &error, nullptr, 2));
    EXPECT_EQ(error, kTooManyLinesMessage);
}
