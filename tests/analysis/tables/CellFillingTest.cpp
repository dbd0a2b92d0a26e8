/*
 * Runs table detection on synthetic ruled pages and checks what the cells receive: text, fill
 * colour and borders. A test lays out a RuledPage, adds text, fills or extra strokes, calls
 * Detect, and only then reads cells, because the cells exist only once a table was found. Text is
 * checked from both sides, in the cell and in the page's remaining flow. The last test needs no
 * page: it compares RulingPieceIndex with the plain walk over a ruling's pieces.
 */
#include "analysis/tables/CellFilling.h"
#include "analysis/tables/TableDetection.h"
#include "analysis/tables/TableSummary.h"

#include "TableFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace {

using tabletest::AddTextLine;
using tabletest::CellAt;

// A page with a two-by-two ruled grid (rows 100-130-160, columns
// 100-200-300) and text in the second row's first cell, so that one more
// cell with text makes it a table.
struct RuledPage {
    RuledPage(std::vector<float> rows = {100, 130, 160}, std::vector<float> columns = {100, 200, 300})
    {
        tabletest::AddGrid(*page, rows, columns);
    }

    void AddFill(float x, float y, float w, float h, tabletest::Rgb colour)
    {
        // The z order grows with each fill, so a later one is painted over an earlier one. The
        // page and the fills list share the same object, which lets a test read its isDecoration
        // flag after detection.
        PathGroup* rect = tabletest::NewFilledRect(x, y, w, h, colour, 100 + static_cast<int>(fills.size()));
        page->pathGroups.push_back(rect);
        fills.push_back(rect);
    }

    // Runs detection; the one table found, or null.
    const nsPDFData::CLogicTable* Detect()
    {
        DetectTablesByRulings(*page, fills, false, false);
        // Several tables give null just as none does, so an ASSERT_NE on the result also guards
        // the tables.front() in Text.
        return page->tables.size() == 1 ? page->tables.front()->table : nullptr;
    }

    std::wstring Text(int row, int column)
    {
        // Rows and columns count from 1. A missing cell gives a marker text, which keeps it apart
        // from a cell that is present but empty.
        const LogicTableCell* cell = CellAt(*page->tables.front()->table, row, column);
        return cell ? CellText(*cell) : L"<no cell>";
    }

    bool InFlow(const std::wstring& word) const
    {
        const auto words = tabletest::FlowWords(*page);
        return std::find(words.begin(), words.end(), word) != words.end();
    }

    std::unique_ptr<nsPDFData::CTextPage> page = tabletest::NewPage();
    std::vector<PathGroup*> fills;
};

}  // namespace

TEST(CellText, ALineCrossingAColumnLineIsDividedByWordCentres)
{
    struct Case {
        const char* name;
        float x;
        std::vector<std::wstring> words;
        std::wstring left;
        std::wstring right;
    };
    // The column line is at x 200. In the second case the centre of "abcd" falls exactly on it,
    // and the tie goes to the left cell.
    const Case cases[] = {
        {"centres either side", 150, {L"alpha", L"beta", L"gamma"}, L"alpha beta", L"gamma"},
        {"a centre on the line stays left", 190, {L"abcd", L"efgh"}, L"abcd", L"efgh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuledPage p;
        AddTextLine(*p.page, c.x, 110, c.words);
        AddTextLine(*p.page, 110, 140, {L"below"});
        ASSERT_NE(p.Detect(), nullptr);
        EXPECT_EQ(p.Text(1, 1), c.left);
        EXPECT_EQ(p.Text(1, 2), c.right);
        EXPECT_EQ(p.Text(2, 1), L"below");
        // The words were moved, not copied: nothing stays behind in the flow.
        EXPECT_TRUE(tabletest::FlowWords(*p.page).empty());
    }
}

TEST(CellText, ABlockMustLieMoreThanHalfInTheCell)
{
    struct Case {
        const char* name;
        float y;
        bool taken;
    };
    // The row line is at y 130. At 125 the block has half its height on each side, so neither row
    // takes it and it stays in the flow; at 124 six tenths lie in row 1, which takes it.
    for (const Case& c : {Case{"exactly half in either row", 125, false}, Case{"six tenths in row 1", 124, true}}) {
        SCOPED_TRACE(c.name);
        RuledPage p;
        AddTextLine(*p.page, 110, 105, {L"head"});
        AddTextLine(*p.page, 150, 140, {L"below"});
        AddTextLine(*p.page, 230, c.y, {L"edge"});
        ASSERT_NE(p.Detect(), nullptr);
        EXPECT_EQ(p.InFlow(L"edge"), !c.taken);
        EXPECT_EQ(p.Text(1, 2), c.taken ? L"edge" : L"");
    }
}

TEST(CellText, TextPaintedTwiceIsKeptOnce)
{
    RuledPage p;
    AddTextLine(*p.page, 110, 105, {L"Total"});
    AddTextLine(*p.page, 110, 105, {L"Total"});
    AddTextLine(*p.page, 110, 140, {L"below"});
    ASSERT_NE(p.Detect(), nullptr);
    EXPECT_EQ(p.Text(1, 1), L"Total");
    // The second copy is dropped from the page too, not left over in the flow.
    EXPECT_FALSE(p.InFlow(L"Total"));
}

TEST(CellText, PiecesOfOneLineBecomeOneRawLine)
{
    RuledPage p;
    AddTextLine(*p.page, 110, 105, {L"Hello"});
    AddTextLine(*p.page, 138, 105, {L"world"});
    AddTextLine(*p.page, 110, 140, {L"below"});
    const nsPDFData::CLogicTable* table = p.Detect();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(p.Text(1, 1), L"Hello world");
    EXPECT_EQ(tabletest::ContentLineCount(*CellAt(*table, 1, 1)), 1u);
}

TEST(CellText, VisualLinesAreStackedAndReadLeftToRight)
{
    RuledPage p;
    // Drawn right part first: reading order comes from the positions.
    AddTextLine(*p.page, 150, 102, {L"right"});
    AddTextLine(*p.page, 110, 102, {L"left"});
    AddTextLine(*p.page, 110, 116, {L"two"});
    AddTextLine(*p.page, 110, 140, {L"below"});
    const nsPDFData::CLogicTable* table = p.Detect();
    ASSERT_NE(table, nullptr);
    // The two pieces at y 102 form one visual line despite being added in reverse; the one at y
    // 116 starts the next.
    EXPECT_EQ(p.Text(1, 1), L"left right\ntwo");
    EXPECT_EQ(tabletest::ContentLineCount(*CellAt(*table, 1, 1)), 2u);
}

TEST(CellText, ABlockOfTwoColumnsIsNeverTaken)
{
    RuledPage p;
    AddTextLine(*p.page, 110, 105, {L"one"});
    AddTextLine(*p.page, 150, 105, {L"two"});
    // Make the two one-line blocks one block of two columns.
    auto* first = static_cast<nsPDFData::CTextLine*>(p.page->blocks.front());
    // Front and back are the two pieces only while nothing else is on the page, so "below" must be
    // added after the merge.
    auto* second = static_cast<nsPDFData::CTextLine*>(p.page->blocks.back());
    // splice moves the children without copying, so second is empty by the time it is deleted and
    // first keeps them.
    first->childLines.splice(first->childLines.end(), second->childLines);
    p.page->blocks.pop_back();
    delete second;
    AddTextLine(*p.page, 110, 140, {L"below"});
    ASSERT_NE(p.Detect(), nullptr);
    EXPECT_EQ(p.Text(1, 1), L"");
    EXPECT_TRUE(p.InFlow(L"one"));
    EXPECT_TRUE(p.InFlow(L"two"));
}

TEST(CellFill, TakesTheOneColourUnderTheCellInterior)
{
    struct Case {
        const char* name;
        std::vector<std::pair<RectF, tabletest::Rgb>> fills;
        bool filled;
        double red;
        bool fillsLeaveGraphics;
    };
    // The fills all lie over cell (1, 2), x 200 to 300 and y 100 to 130. Near white sets no fill,
    // yet its rectangle still becomes decoration; with two colours or a half left bare, the
    // rectangles stay graphics.
    const Case cases[] = {
        {"one coloured fill", {{{200, 100, 100, 30}, {200, 220, 255}}}, true, 200, true},
        {"near white is paper", {{{200, 100, 100, 30}, {252, 252, 252}}}, false, 0, true},
        {"two colours", {{{200, 100, 50, 30}, {255, 0, 0}}, {{250, 100, 50, 30}, {0, 0, 255}}}, false, 0, false},
        {"a gap without fill", {{{200, 100, 50, 30}, {255, 0, 0}}}, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuledPage p;
        AddTextLine(*p.page, 110, 105, {L"head"});
        AddTextLine(*p.page, 110, 140, {L"below"});
        for (const auto& [box, colour] : c.fills)
            p.AddFill(box.x, box.y, box.width, box.height, colour);
        const nsPDFData::CLogicTable* table = p.Detect();
        ASSERT_NE(table, nullptr);
        const LogicTableCell& cell = *CellAt(*table, 1, 2);
        EXPECT_EQ(cell.fillRed, c.red);
        EXPECT_EQ(cell.fillAlpha, c.filled ? 255.0 : 0.0);
        // The fills start exactly on the shared column line at x 200, and the left neighbour must
        // not pick them up.
        EXPECT_EQ(CellAt(*table, 1, 1)->fillAlpha, 0.0);
        for (const PathGroup* fill : p.fills)
            EXPECT_EQ(fill->isDecoration, c.fillsLeaveGraphics);
    }
}

TEST(CellFill, NarrowCellsAndCellsOffThePageGetNoFill)
{
    {
        SCOPED_TRACE("a column 5.5 pt wide");
        // One fill covers both columns, so only the width of the first, 100 to 105.5, can explain
        // why it gets no colour.
        RuledPage p({100, 130, 160}, {100, 105.5f, 200});
        AddTextLine(*p.page, 120, 105, {L"head"});
        AddTextLine(*p.page, 120, 140, {L"below"});
        p.AddFill(100, 100, 100, 60, {255, 0, 0});
        const nsPDFData::CLogicTable* table = p.Detect();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(CellAt(*table, 1, 1)->fillAlpha, 0.0);
        EXPECT_EQ(CellAt(*table, 1, 2)->fillRed, 255.0);
    }
    {
        SCOPED_TRACE("a row below the page's bottom edge");
        RuledPage p({770, 790, 820}, {100, 200, 300});
        AddTextLine(*p.page, 110, 775, {L"head"});
        AddTextLine(*p.page, 210, 775, {L"more"});
        // The fill spans both rows, 770 to 820, but only the row ending at 790 takes its colour.
        p.AddFill(100, 770, 200, 50, {255, 0, 0});
        const nsPDFData::CLogicTable* table = p.Detect();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(CellAt(*table, 1, 1)->fillRed, 255.0);
        EXPECT_EQ(CellAt(*table, 2, 1)->fillAlpha, 0.0);
    }
}

TEST(CellBorders, EachCellTakesThePieceOfAJoinedRulingAtItsMiddle)
{
    // The grid supplies only the lower row; the strokes added below draw the upper one, from y 100
    // to 130.
    RuledPage p({130, 160}, {100, 200, 300});
    // The top line is drawn as two strokes of different widths and colours.
    p.page->pathGroups.push_back(tabletest::NewLineGroup(100, 100, 200, 100, 2.0f, {255, 0, 0}, 50));
    p.page->pathGroups.push_back(tabletest::NewLineGroup(200, 100, 300, 100, 0.5f, {0, 0, 255}, 51));
    for (float x : {100.0f, 200.0f, 300.0f})
        p.page->pathGroups.push_back(tabletest::NewLineGroup(x, 100, x, 130, 0.5f));
    AddTextLine(*p.page, 110, 105, {L"head"});
    AddTextLine(*p.page, 110, 140, {L"below"});
    const nsPDFData::CLogicTable* table = p.Detect();
    ASSERT_NE(table, nullptr);
    const CellBorders& left = CellAt(*table, 1, 1)->borders;
    const CellBorders& right = CellAt(*table, 1, 2)->borders;
    // The left cell's middle is at x 150, on the thick red stroke, and the right cell's at x 250,
    // on the thin blue one.
    EXPECT_FLOAT_EQ(left.topWidth, 2.0f);
    EXPECT_EQ(left.topRed, 255.0);
    EXPECT_FLOAT_EQ(right.topWidth, 0.5f);
    EXPECT_EQ(right.topBlue, 255.0);
    EXPECT_FLOAT_EQ(left.leftWidth, 0.5f);
    EXPECT_EQ(left.leftAlpha, 255.0);
}

// The index of a long ruling's pieces picks the same piece as walking them
// all, among overlapping, nested, empty and broken (NaN) pieces of assorted
// widths and z orders, at positions on, between and beyond their ends.
TEST(CellBorders, APieceIndexPicksAsTheFullWalk)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> start(0.0f, 1000.0f);
    std::uniform_real_distribution<float> length(0.0f, 40.0f);
    // With only four values for width and z order, ties are frequent, so the tie-breaking is
    // compared as well.
    std::uniform_int_distribution<int> small(0, 3);
    for (const std::size_t count : {std::size_t{5}, std::size_t{40}, std::size_t{600}}) {
        SCOPED_TRACE(count);
        std::vector<std::unique_ptr<ShapeSegment>> owned;
        ShapeSegment ruling;
        ruling.region = RegionBox{-1.0f, 0.0f, 2.0f, 1000.0f, {}, {}};
        ruling.lineWidth = 1.0f;
        for (std::size_t i = 0; i < count; ++i) {
            auto piece = std::make_unique<ShapeSegment>();
            // The first NaN piece is number 5, so the run with 5 pieces has none, the one with 40
            // has one and the one with 600 has seven.
            const float low = i % 97 == 5 ? std::nanf("") : start(random);
            const float along = i % 13 == 0 ? 400.0f : length(random);
            // Position and length are the same on both axes, so one set of pieces serves vertical
            // and horizontal lookups.
            piece->region = RegionBox{low, low, along, along, {}, {}};
            piece->lineWidth = static_cast<float>(small(random));
            piece->zOrder = small(random);
            // The ruling gets only a raw pointer, taken before the move below empties piece; owned
            // keeps the object alive.
            ruling.region.pieces.push_back(piece.get());
            owned.push_back(std::move(piece));
        }
        // One index answers all lookups for this ruling, with the two directions alternating, so
        // neither may disturb the other.
        RulingPieceIndex index;
        // Half-point steps from -20 to 1050, which starts below the lowest possible piece and ends
        // past the reach of the short ones, at most 1040.
        for (int step = -40; step <= 2100; ++step) {
            const float at = static_cast<float>(step) * 0.5f;
            for (const ShapeSegment* piece : ruling.region.pieces) {
                // Also exactly on the pieces' ends.
                if (step == 0 && !std::isnan(piece->region.y)) {
                    const float end = piece->region.y + piece->region.height;
                    ASSERT_EQ(index.Pick(ruling, false, end), PickVerticalRulingPiece(ruling, end));
                    const float low = piece->region.x;
                    ASSERT_EQ(index.Pick(ruling, true, low), PickHorizontalRulingPiece(ruling, low));
                }
            }
            ASSERT_EQ(index.Pick(ruling, false, at), PickVerticalRulingPiece(ruling, at)) << at;
            ASSERT_EQ(index.Pick(ruling, true, at), PickHorizontalRulingPiece(ruling, at)) << at;
        }
        // NaN compares false with every number, so both ways must also agree on a position that
        // lies nowhere.
        EXPECT_EQ(index.Pick(ruling, false, std::nanf("")), PickVerticalRulingPiece(ruling, std::nanf("")));
    }
}
