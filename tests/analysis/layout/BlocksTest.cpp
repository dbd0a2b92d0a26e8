/*
 * Tests the layout steps that clean up blocks, columns and lines, each run alone on a page put
 * together by hand. The layouttest helpers build the tree, with a shared order counter numbering
 * the words as they are made, and At picks out an object by block, column and line index. Many
 * checks compare pointers, since it matters which object survives a merge and not just what text
 * it shows. Letters are 5 wide at size 10 and a line measures 1.2 times its size in height; the
 * expected boxes follow from that.
 */
#include "analysis/layout/Blocks.h"

#include "analysis/layout/LineAssembly.h"
#include "tests/analysis/layout/LayoutTestPages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace layouttest;

namespace {

TEST(MergeOverlappingBlocksTest, MergesFromMoreThanOnePointOfVerticalOverlap)
{
    // An overlap of exactly 1 point is still tolerated, and 1.5 is not.
    struct Case {
        float overlap;
        size_t blocks;
    } cases[] = {{1.0f, 2u}, {1.5f, 1u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overlap);
        auto page = NewPage();
        int order = 0;
        CTextLine* upper = TextBlock(L"upper", 50, 100, order);
        // Far apart horizontally: only the vertical overlap counts.
        CTextLine* lower = TextBlock(L"lower", 300, upper->y + upper->height - c.overlap, order);
        // The lower block is listed first, so the upper one can only survive through its position
        // on the page, not its place in the list.
        page->blocks = {lower, upper};
        MergeOverlappingBlocks(*page);
        ASSERT_EQ(page->blocks.size(), c.blocks);
        if (c.blocks == 1) {
            // The upper block itself lives on and takes the other's column as its second; the two
            // texts don't run into one column.
            EXPECT_EQ(page->blocks.front(), upper);
            EXPECT_EQ(LineTexts(*At(page->blocks, {0, 0})), std::vector<std::wstring>{L"upper"});
            EXPECT_EQ(LineTexts(*At(page->blocks, {0, 1})), std::vector<std::wstring>{L"lower"});
            // From x 50 to the end of "lower", which is five letters from 300 and so ends at 325.
            EXPECT_FLOAT_EQ(upper->width, 275.0f);
        }
    }
}

TEST(MergeOverlappingBlocksTest, ATableBlockJoinsTheTextBlockNeverTheReverse)
{
    for (bool tableFirst : {true, false}) {
        SCOPED_TRACE(tableFirst);
        auto page = NewPage();
        int order = 0;
        // The table covers y 100 to 160. The text starts at 110 or at 90, so each of the two is
        // once the upper block, and the text block must survive both times.
        CTextLine* text = TextBlock(L"beside the table", 50, tableFirst ? 110 : 90, order);
        CLogicTable* table = Table(300, 100, 200, 60);
        page->blocks = {text, Block({Column({table})})};
        MergeOverlappingBlocks(*page);
        ASSERT_EQ(page->blocks.size(), 1u);
        EXPECT_EQ(page->blocks.front(), text);
        ASSERT_EQ(text->childLines.size(), 2u);
        EXPECT_EQ(At(page->blocks, {0, 1, 0}), table);
        // The block's box has to grow round both. Starting at 100 it is 60 high; starting at 90 it
        // needs 70 to reach the table's bottom at 160.
        EXPECT_FLOAT_EQ(text->y, tableFirst ? 100.0f : 90.0f);
        EXPECT_FLOAT_EQ(text->height, tableFirst ? 60.0f : 70.0f);
    }
}

TEST(MergeOverlappingColumnsTest, OnlyColumnsThatOverlapHorizontallyMerge)
{
    // Ten letters from 50 end at 100. A second column starting there only touches and stays apart;
    // at 99 it overlaps by 1 point, which is already enough here, unlike the vertical rule for
    // blocks.
    struct Case {
        float secondX;
        size_t columns;
    } cases[] = {{100.0f, 2u}, {99.0f, 1u}};  // the first column ends at x 100
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondX);
        int order = 0;
        // No page takes this block in, so the test has to own it.
        std::unique_ptr<CTextLine> block(Block({Column({RawLine(Words(L"abcdefghij", 50, 100, order))}),
                                                Column({RawLine(Words(L"second", c.secondX, 120, order))})}));
        MergeOverlappingColumns(*block);
        ASSERT_EQ(block->childLines.size(), c.columns);
        if (c.columns == 1) {
            EXPECT_EQ(LineTexts(*block->childLines.front()), (std::vector<std::wstring>{L"abcdefghij", L"second"}));
        }
    }
}

// One block, one column, the given lines.
std::unique_ptr<CTextPage> ColumnPage(const std::vector<CTextBase*>& lines)
{
    auto page = NewPage();
    page->blocks.push_back(Block({Column(lines)}));
    return page;
}

TEST(ResolveOverlappingLinesTest, TablesAndMuchTallerLinesLeaveTheFlowDuplicatesMerge)
{
    int order = 0;
    {
        SCOPED_TRACE("a line over a table");
        // The table reaches down to 140 and the caption starts at 130. Of the two it is the table
        // that leaves, while the text keeps its place in the flow.
        CLogicTable* table = Table(50, 100, 200, 40);
        auto page = ColumnPage({table, RawLine(Words(L"caption", 60, 130, order))});
        ResolveOverlappingLines(*page);
        ASSERT_EQ(page->outOfFlow.size(), 1u);
        EXPECT_EQ(page->outOfFlow.front()->item, table);
        EXPECT_EQ(page->outOfFlow.front()->height, 40.0f);
        EXPECT_EQ(LineTexts(*At(page->blocks, {0, 0})), std::vector<std::wstring>{L"caption"});
    }
    {
        SCOPED_TRACE("two copies of one line");
        auto page = ColumnPage({RawLine(Words(L"twice said", 50, 100, order)),
                                RawLine(Words(L"twice said", 50.5f, 100.5f, order))});
        // Has to be taken before the step runs, because it records the words to look for
        // afterwards.
        WordLedger ledger(*page);
        ResolveOverlappingLines(*page);
        EXPECT_EQ(LineTexts(*At(page->blocks, {0, 0})), std::vector<std::wstring>{L"twice said"});
        EXPECT_TRUE(ledger.LostWords(*page).empty());
    }
    {
        SCOPED_TRACE("a 30 pt line over a 10 pt line, less than half as wide");
        // The lines cross in both directions: this one spans x 50 to 95 and y 95 to 131, and the
        // small print begins at x 80, y 110.
        CTextLine* tall = RawLine(Words(L"BIG", 50, 95, order, 30.0f));  // 45 wide, 36 high
        CTextLine* small = RawLine(Words(L"small print runs on", 80, 110, order));
        auto page = ColumnPage({tall, small});
        ResolveOverlappingLines(*page);
        ASSERT_EQ(page->outOfFlow.size(), 1u);
        EXPECT_EQ(page->outOfFlow.front()->item, tall);
        EXPECT_EQ(LineTexts(*At(page->blocks, {0, 0})), std::vector<std::wstring>{L"small print runs on"});
    }
    {
        SCOPED_TRACE("two partly overlapping lines of one size join");
        // One point apart in y and clear of each other in x, these are pieces of one printed line,
        // so they become a single line read from left to right.
        auto page = ColumnPage({RawLine(Words(L"left part", 50, 100, order)),
                                RawLine(Words(L"right part", 200, 101, order))});
        ResolveOverlappingLines(*page);
        EXPECT_EQ(LineTexts(*At(page->blocks, {0, 0})), std::vector<std::wstring>{L"left part right part"});
    }
}

// A raw line of one word whose box is `height` tall at y.
CTextLine* LineWithBox(const std::wstring& text, float y, float height, float size, int order)
{
    // Word sets the height that goes with the font size and the next line overrides it. The box
    // then disagrees with what measuring gives, which is what the spreading tests need. It has to
    // happen before RawLine, so that the line takes on the taller box.
    CTextWord* word = Word(text, 50, y, order, size);
    word->height = height;
    return RawLine({word});
}

TEST(ResolveOverlappingLinesTest, TouchingLinesAreSpreadByTheirMeasuredHeights)
{
    // Measured heights 12, 24, 12 in boxes 16 high: spread over 100..144 (the
    // last line's measured bottom) in proportion, g = 44 / 48.
    CTextLine* a = LineWithBox(L"one", 100, 16, 10, 0);
    CTextLine* b = LineWithBox(L"two", 116, 16, 20, 1);
    CTextLine* c = LineWithBox(L"six", 132, 16, 10, 2);
    auto page = ColumnPage({a, b, c});
    ResolveOverlappingLines(*page);
    // The run goes from 100 to 144, which leaves 44 for measured heights adding up to 48. Each
    // line shrinks by the same factor: 11, 22 and 11 high, starting at 100, 111 and 133.
    const float g = 44.0f / 48.0f;
    const float expected[][2] = {{100, 12 * g}, {100 + 12 * g, 24 * g}, {100 + 36 * g, 12 * g}};
    CTextLine* lines[] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(lines[i]->y, expected[i][0], 1e-4);
        EXPECT_NEAR(lines[i]->height, expected[i][1], 1e-4);
        // The words must move along with their line, keeping their bottoms on its bottom edge.
        const CTextBase* word = lines[i]->children.front();
        EXPECT_NEAR(word->y + word->height, lines[i]->y + lines[i]->height, 1e-4);
    }
    // The measured height is kept apart from the squeezed one, which is 22 for this line.
    EXPECT_FLOAT_EQ(b->naturalHeight, 24.0f);

    // Lines with a gap between them are left alone.
    CTextLine* d = LineWithBox(L"one", 100, 16, 10, 0);
    // The line above ends at 116, so 4 points lie between them, and nothing may move although the
    // measured height of 12 differs from the box.
    CTextLine* e = LineWithBox(L"two", 120, 16, 10, 1);
    auto apart = ColumnPage({d, e});
    ResolveOverlappingLines(*apart);
    EXPECT_FLOAT_EQ(d->y, 100.0f);
    EXPECT_FLOAT_EQ(e->y, 120.0f);
    EXPECT_FLOAT_EQ(e->height, 16.0f);
}

TEST(ResolveOverlappingLinesTest, FormulaGlyphsReachingBelowTheTextDoNotMoveTheSpreadLines)
{
    // Two lines of 10-point text (measured 12 high) in boxes 14 high, 13 pt
    // apart, so they touch. An operator of a formula font comes in a box
    // reaching 12 pt below the text (26 high). Placed by those box edges, the
    // run was squeezed to 6 pt a line (an operator on the first line only)
    // or stretched to 16 (one on each); placed by where the text of most
    // words ends, the lines stay about as far apart as on the page.
    struct Case {
        // All three cases must give the same positions, which shows that the deep glyph has no
        // influence.
        const char* name;
        bool deepFirst;
        bool deepLast;
    } cases[] = {{"operator on the first line", true, false},
                 {"operator on both lines", true, true},
                 {"no operator", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int order = 0;
        // Captures the counter by reference, so the words of the second line are numbered on from
        // those of the first.
        auto line = [&](float y, bool deep) {
            std::vector<CTextWord*> words = Words(L"x = y + z", 50, y, order);
            for (CTextWord* word : words)
                word->height = 14;
            // Word 1 is the equals sign, one of five words on the line, so the bottoms of the
            // other four still tell where the text ends.
            if (deep)
                words[1]->height = 26;
            return RawLine(words);
        };
        CTextLine* first = line(100, c.deepFirst);
        CTextLine* second = line(113, c.deepLast);
        auto page = ColumnPage({first, second});
        ResolveOverlappingLines(*page);
        EXPECT_NEAR(second->y - first->y, 13.25f, 0.01f);
        EXPECT_FLOAT_EQ(first->height, 12.0f);
        EXPECT_NEAR(first->y, 100.5f, 0.01f);
    }
}

// Stands for a measurement that fails. It sets both results to 0 as well, so the caller has no
// leftover value to work with.
bool FlatMeasure(const std::wstring&, const std::wstring&, float, bool, bool, float& width, float& height)
{
    width = 0;
    height = 0;
    return false;
}

TEST(ResolveOverlappingLinesTest, LinesThatMeasureNothingAreNotSpread)
{
    // A failed measurement gives height 0: the spread would divide by 0.
    CTextLine* a = LineWithBox(L"one", 100, 16, 10, 0);
    CTextLine* b = LineWithBox(L"two", 116, 16, 10, 1);
    auto page = ColumnPage({a, b});
    // Replaced once the lines exist and before the step runs, so only the step meets the failing
    // measurement.
    page->measure = FlatMeasure;
    ResolveOverlappingLines(*page);
    // Boxes of 16 at 100 and 116 touch and would normally be spread. With nothing measured they
    // must stay as they are, and isfinite catches an infinite or undefined position from a
    // division by 0.
    for (CTextLine* line : {a, b}) {
        EXPECT_TRUE(std::isfinite(line->y));
        EXPECT_FLOAT_EQ(line->height, 16.0f);
    }
    EXPECT_FLOAT_EQ(b->y, 116.0f);
}

TEST(FontSizeTest, MostFrequentSizeAndWholeSizes)
{
    struct Case {
        std::vector<float> sizes;
        int expected;
    } cases[] = {
        {{10, 10, 12, 12}, 10},  // equal counts: the smaller
        {{12, 10, 12}, 12},
        {{11.8f}, 11},           // truncated, not rounded
        {{}, 0},
    };
    for (const Case& c : cases) {
        std::vector<CTextWord*> words;
        for (float size : c.sizes) {
            // The number of words so far serves both as the order and as the place: x 50, 70, 90
            // and so on, which keeps the words apart.
            const int order = static_cast<int>(words.size());
            words.push_back(Word(L"w", 50.0f + 20.0f * static_cast<float>(order), 100, order, size));
        }
        std::unique_ptr<CTextLine> line(RawLine(words));
        EXPECT_EQ(MostCommonWordSize(*line), c.expected);
    }
}

TEST(WrapTablesAsBlocksTest, TablesBecomeBlocksAndCellTextCanShareOneSize)
{
    for (bool unify : {false, true}) {
        SCOPED_TRACE(unify);
        auto page = NewPage();
        int order = 0;
        page->blocks.push_back(TextBlock(L"text", 50, 50, order));
        CLogicTable* table = Table(50, 100, 200, 40);
        // The sizes in the cell are 9, 10 and 10. The most frequent is 10, so with unify on the 9
        // becomes 10, and with it off it stays.
        table->cells.front()->content = Column({RawLine({Word(L"a", 60, 105, -1, 9), Word(L"b", 70, 105, -1, 10)}),
                                                RawLine({Word(L"c", 60, 120, -1, 10)})});
        page->tables.push_back(TableArea(table));
        WrapTablesAsBlocks(*page, unify);
        // The tables move from their own list into the blocks, each wrapped in one column and one
        // block, so none may be left behind to be handled twice.
        EXPECT_TRUE(page->tables.empty());
        ASSERT_EQ(page->blocks.size(), 2u);
        EXPECT_EQ(At(page->blocks, {1, 0, 0}), table);
        // Block and column hold nothing but the table, so all three boxes must be equal.
        EXPECT_EQ(page->blocks.back()->Box(), table->Box());
        EXPECT_EQ(At(page->blocks, {1, 0})->Box(), table->Box());
        EXPECT_EQ(table->firstWordOrder, 65535);
        auto* content = dynamic_cast<CTextLine*>(table->cells.front()->content);
        auto* firstLine = dynamic_cast<CTextLine*>(content->childLines.front());
        auto* first = dynamic_cast<CTextWord*>(firstLine->children.front());
        ASSERT_NE(first, nullptr);
        EXPECT_FLOAT_EQ(first->style.size, unify ? 10.0f : 9.0f);
    }
}

}  // namespace
