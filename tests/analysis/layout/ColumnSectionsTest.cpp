/*
 * Tests how a page's blocks are gathered into sections of parallel columns. The basis is a list of
 * gaps for each block: the free strips left of, between and right of its columns, kept as
 * rectangles in ownedObjects with only x and width in use. Blocks whose gaps correspond can be
 * merged column by column, while a wide heading or a table closes a section. The tests go from the
 * rectangle list through the gaps to whole pages, and some use a WordLedger to make sure that no
 * word gets lost on the way.
 */
#include "analysis/layout/ColumnSections.h"

#include "analysis/layout/LineAssembly.h"
#include "tests/analysis/layout/LayoutTestPages.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace layouttest;

namespace {

using Texts = std::vector<std::wstring>;

// A block of one column per (text, x, order) at height y.
CTextLine* RowBlock(float y, const std::vector<std::tuple<std::wstring, float, int>>& cells)
{
    std::vector<CTextLine*> columns;
    for (const auto& [text, x, first] : cells) {
        // Words counts its order argument upwards, so it needs a variable of its own; the value in
        // the list is const.
        int order = first;
        columns.push_back(Column({RawLine(Words(text, x, y, order))}));
    }
    return Block(columns);
}

// Returns copies, so the result stays usable when the block's list is rebuilt. The argument has to
// be a text block, as the cast's result is used at once.
std::vector<RectF> Gaps(const CTextBase* block)
{
    return CopyRectList(dynamic_cast<const CTextLine*>(block)->ownedObjects);
}

TEST(RectListTest, CopiesStayWhenTheListIsCleared)
{
    std::vector<RectF*> list;
    AppendRectCopy(list, RectF{1, 0, 2, 0});
    AppendRectCopy(list, RectF{5, 0, 3, 0});
    // The copies hold values and not pointers, which is why they can still be compared after the
    // list has been cleared.
    const std::vector<RectF> copies = CopyRectList(list);
    ClearRectList(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(copies, (std::vector<RectF>{{1, 0, 2, 0}, {5, 0, 3, 0}}));
    EXPECT_TRUE(CopyRectList(list).empty());
}

TEST(ComputeColumnGapsTest, GapsAroundAndBetweenColumns)
{
    {
        SCOPED_TRACE("one column at x 50, width 200, on a 600 pt page");
        // Forty letters of 5 make the width of 200, so the column ends at 250.
        std::unique_ptr<CTextLine> block(Block({Column({RawLine({Word(std::wstring(40, L'a'), 50, 100, 0)})})}));
        ComputeColumnGaps(*block, 600);
        // The outer gaps reach past the page: the first runs from -10 to 50 and the last from 250
        // to 700 on a page 600 wide.
        EXPECT_EQ(Gaps(block.get()), (std::vector<RectF>{{-10, 0, 60, 0}, {250, 0, 450, 0}}));
    }
    // A gap of 1 point is too narrow to separate columns, so they merge into one with two lines;
    // 1.5 keeps them apart.
    struct Case {
        float gap;
        size_t columns;
    } cases[] = {{1.0f, 1u}, {1.5f, 2u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        std::unique_ptr<CTextLine> block(Block({Column({RawLine({Word(std::wstring(40, L'a'), 50, 100, 0)})}),
                                                Column({RawLine({Word(L"next", 250 + c.gap, 120, 1)})})}));
        ComputeColumnGaps(*block, 600);
        ASSERT_EQ(block->childLines.size(), c.columns);
        const std::vector<RectF> gaps = Gaps(block.get());
        // There is always one gap more than there are columns, counting the two at the edges.
        ASSERT_EQ(gaps.size(), c.columns + 1);
        if (c.columns == 1)
            EXPECT_EQ(LineTexts(*block->childLines.front()), (Texts{std::wstring(40, L'a'), L"next"}));
        else
            EXPECT_EQ(gaps[1], (RectF{250, 0, 1.5f, 0}));
    }
}

TEST(BuildColumnSectionsTest, TwoColumnTextCutByOneColumnHeadingsReadsColumnByColumn)
{
    // The right column runs on from 12 and 13 in the second row. A heading numbered 14 and 15
    // continues that run and stays inside the section; 40 breaks it, and the page falls into three
    // blocks.
    struct Case {
        int headingOrder;  // the right column's heading; 14 continues the right column
        size_t blocks;
    } cases[] = {{14, 1u}, {40, 3u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headingOrder);
        auto page = NewPage();
        // Two words a line: the left column holds ids 0 to 9, the right 10 to 21.
        page->blocks = {
            RowBlock(100, {{L"Left heading", 50, 0}, {L"right one", 320, 10}}),
            RowBlock(120, {{L"left one", 50, 2}, {L"right two", 320, 12}}),
            RowBlock(140, {{L"Right heading", 320, c.headingOrder}}),
            RowBlock(160, {{L"left two", 50, 4}, {L"right three", 320, 16}}),
            RowBlock(180, {{L"Lower heading", 50, 6}, {L"right four", 320, 18}}),
            RowBlock(200, {{L"left three", 50, 8}, {L"right five", 320, 20}}),
        };
        // The walk works in y order whatever the list order.
        std::swap(page->blocks.front(), page->blocks.back());
        // Taken after the page is complete and before the sections are built, so it knows every
        // word that has to come out again.
        WordLedger ledger(*page);
        BuildColumnSections(*page);
        ASSERT_EQ(page->blocks.size(), c.blocks);
        EXPECT_TRUE(ledger.LostWords(*page).empty());
        // An equal count also rules out words that were put in twice, which a search for lost
        // words alone would not show.
        EXPECT_EQ(AllWords(*page).size(), ledger.Count());
        if (c.blocks == 1) {
            ASSERT_EQ(dynamic_cast<CTextLine*>(page->blocks.front())->childLines.size(), 2u);
            // The order shows the aim: the left column from top to bottom, then the right, with
            // each heading in the column it belongs to and not between the rows.
            EXPECT_EQ(LineTexts(*At(page->blocks, {0, 0})),
                      (Texts{L"Left heading", L"left one", L"left two", L"Lower heading", L"left three"}));
            EXPECT_EQ(LineTexts(*At(page->blocks, {0, 1})),
                      (Texts{L"right one", L"right two", L"Right heading", L"right three", L"right four",
                             L"right five"}));
        }
    }
}

TEST(BuildColumnSectionsTest, FullWidthHeadingsAndTablesCloseSections)
{
    auto page = NewPage();
    // Nineteen words, numbered 8 to 26 in the heading below; the next row therefore starts at 27.
    std::wstring wide = L"word";
    for (int i = 0; i < 18; ++i)
        wide += L" word";  // 50 to 477.5: over the gap between the columns
    CTextLine* heading = RowBlock(140, {{wide, 50, 8}});
    CTextLine* tableBlock = Block({Column({Table(50, 200, 470, 40)})});
    page->blocks = {
        RowBlock(100, {{L"left one", 50, 0}, {L"right one", 320, 4}}),
        RowBlock(120, {{L"left two", 50, 2}, {L"right two", 320, 6}}),
        heading,
        RowBlock(160, {{L"left three", 50, 27}, {L"right three", 320, 31}}),
        RowBlock(180, {{L"left four", 50, 29}, {L"right four", 320, 33}}),
        tableBlock,
        RowBlock(250, {{L"left five", 50, 35}, {L"right five", 320, 39}}),
        RowBlock(270, {{L"left six", 50, 37}, {L"right six", 320, 41}}),
    };
    BuildColumnSections(*page);
    // A section, the heading, a section, the table and a last section. The heading and the table
    // must still be the objects that were put in.
    ASSERT_EQ(page->blocks.size(), 5u);
    EXPECT_EQ(At(page->blocks, {1}), heading);
    EXPECT_EQ(At(page->blocks, {3}), tableBlock);
    // Block 3 is left out, since it is the table block already compared above. The heading has one
    // column, each section two.
    for (size_t block : {0u, 1u, 2u, 4u}) {
        SCOPED_TRACE(block);
        const size_t columns = dynamic_cast<CTextLine*>(At(page->blocks, {block}))->childLines.size();
        EXPECT_EQ(columns, block == 1 ? 1u : 2u);
    }
    // The third and fourth rows belong below the heading. Finding just these two lines shows that
    // no section reached across it.
    EXPECT_EQ(LineTexts(*At(page->blocks, {2, 0})), (Texts{L"left three", L"left four"}));
    EXPECT_EQ(LineTexts(*At(page->blocks, {4, 1})), (Texts{L"right five", L"right six"}));
}

TEST(BuildColumnSectionsTest, ARowOfSingleLineColumnsBecomesOneLine)
{
    auto page = NewPage();
    // Three columns of one line each, numbered one after the other, are a single printed row and
    // not text in columns.
    page->blocks = {RowBlock(100, {{L"Name", 50, 0}, {L"Date", 200, 1}, {L"Total", 350, 2}})};
    BuildColumnSections(*page);
    ASSERT_EQ(page->blocks.size(), 1u);
    ASSERT_EQ(dynamic_cast<CTextLine*>(page->blocks.front())->childLines.size(), 1u);
    EXPECT_EQ(LineTexts(*At(page->blocks, {0, 0})), (Texts{L"Name Date Total"}));
    // From x 50 to the end of "Total", five letters from 350, so 375 less 50.
    EXPECT_FLOAT_EQ(At(page->blocks, {0, 0})->width, 325.0f);
}

TEST(MergeSectionBlocksTest, AColumnOutsideEveryIntervalKeepsItsText)
{
    auto page = NewPage();
    // The midpoints leave two intervals, 20 to 285 and 285 to 600. "left" at 60 falls in the first
    // and "inside" at 300 in the second, while the column at 10 lies in neither and must go to the
    // nearest, the first, instead of being dropped.
    page->blocks = {RowBlock(100, {{L"outside words", 10, 0}, {L"inside", 300, 5}}),
                    RowBlock(130, {{L"left", 60, 2}})};
    WordLedger ledger(*page);
    // Midpoints 20, 285 and 600: the column at x 10 starts left of the first.
    const std::vector<RectF> gaps{{0, 0, 40, 0}, {250, 0, 70, 0}, {550, 0, 100, 0}};
    // Takes the range as begin and end iterators and shrinks the list itself, so old iterators
    // should not be used afterwards; the one returned points to the merged block.
    auto merged = MergeSectionBlocks(page->blocks, page->blocks.begin(), page->blocks.end(), gaps);
    ASSERT_EQ(page->blocks.size(), 1u);
    EXPECT_EQ(merged, page->blocks.begin());
    EXPECT_EQ(LineTexts(*At(page->blocks, {0, 0})), (Texts{L"outside words", L"left"}));
    EXPECT_EQ(LineTexts(*At(page->blocks, {0, 1})), (Texts{L"inside"}));
    EXPECT_EQ(AllWords(*page).size(), ledger.Count());
}

TEST(MergeBlocksByColumnGapsTest, BlocksMergeWhenTheirGapsCorrespondOneToOne)
{
    // The edges need not be equal: "upper text" is longer than "lower" and the two still
    // correspond. In the last case the 90 letters run from 50 to 500, right across the gap between
    // the columns. Three gaps then face two, and nothing can be paired one to one.
    struct Case {
        const char* name;
        std::vector<std::tuple<std::wstring, float, int>> upper;
        std::vector<std::tuple<std::wstring, float, int>> lower;
        std::vector<Texts> columns;  // of the single block, when merged
    } cases[] = {
        {"aligned single columns", {{L"upper text", 50, 0}}, {{L"lower", 50, 2}}, {{L"upper text", L"lower"}}},
        {"two columns over two", {{L"a b", 50, 0}, {L"c d", 320, 2}}, {{L"e", 50, 4}, {L"f", 320, 5}},
         {{L"a b", L"e"}, {L"c d", L"f"}}},
        {"two columns over one wide line", {{L"a b", 50, 0}, {L"c d", 320, 2}},
         {{std::wstring(90, L'w'), 50, 4}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = NewPage();
        page->blocks = {RowBlock(100, c.upper), RowBlock(130, c.lower)};
        MergeBlocksByColumnGaps(*page);
        // An empty list in the case stands for blocks that have to stay apart.
        if (c.columns.empty()) {
            EXPECT_EQ(page->blocks.size(), 2u);
            continue;
        }
        ASSERT_EQ(page->blocks.size(), 1u);
        ASSERT_EQ(dynamic_cast<CTextLine*>(page->blocks.front())->childLines.size(), c.columns.size());
        for (size_t i = 0; i < c.columns.size(); ++i)
            EXPECT_EQ(LineTexts(*At(page->blocks, {0, i})), c.columns[i]);
    }
}

// Every box of a block's tree, from the block down to its lines, in order.
std::vector<RectF> TreeBoxes(const CTextLine& block)
{
    std::vector<RectF> boxes{block.Box()};
    for (const CTextBase* column : block.childLines) {
        boxes.push_back(column->Box());
        if (const auto* holder = dynamic_cast<const CTextLine*>(column))
            for (const CTextBase* line : holder->childLines)
                boxes.push_back(line->Box());
    }
    return boxes;
}

// Blocks merged one after another into the block that took the last merge
// have its boxes measured for what was appended only: the boxes come out as
// a whole recomputation gives them, to the bit, and so do the words' order.
TEST(MergeBlocksByColumnGapsTest, ManyRowsMergeIntoTheBoxesOfAWholeRecomputation)
{
    // A row with a third column turns up at rows 3, 10, 17 and so on. It makes the merge go into a
    // different block, so the shortcut of measuring only what was appended has to start over from
    // there.
    struct Case {
        const char* name;
        int wider;  // every so many rows has a third column, which takes the merge; 0 never
    } cases[] = {{"rows of two columns", 0}, {"a wider row now and then", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = NewPage(600.0f, 4000.0f);
        int order = 0;
        for (int row = 0; row < 300; ++row) {
            // The uneven step and the left edges shifting by up to 0.04 give sums that don't come
            // out even in float, so a box summed in a different order could differ in its last
            // bits. The last row lies at about 3420, within the page height of 4000.
            const float y = 20.0f + 11.37f * static_cast<float>(row);
            std::vector<CTextLine*> columns;
            const float lefts[] = {50.3f + 0.01f * static_cast<float>(row % 5), 230.7f, 420.1f};
            // The test for a value above 0 comes first, since a remainder by 0 is undefined.
            const int count = c.wider > 0 && row % c.wider == 3 ? 3 : 2;
            for (int k = 0; k < count; ++k) {
                // The first word has one to four letters depending on row and column, so the right
                // edges vary and the widest line of a column keeps coming back.
                std::vector<CTextWord*> words = Words(std::wstring(1 + (row + k) % 4, L'w') + L" x", lefts[k], y, order);
                // Words out of order on the line: measuring a line sorts them.
                std::reverse(words.begin(), words.end());
                columns.push_back(Column({RawLine(words)}));
            }
            page->blocks.push_back(Block(columns));
        }
        MergeBlocksByColumnGaps(*page);
        ASSERT_FALSE(page->blocks.empty());
        for (CTextBase* object : page->blocks) {
            auto* block = dynamic_cast<CTextLine*>(object);
            ASSERT_NE(block, nullptr);
            // The boxes are copied first because the recomputation overwrites them in place. The
            // comparison is exact, with no tolerance.
            const std::vector<RectF> merged = TreeBoxes(*block);
            RecomputeLineBox(*block);
            EXPECT_EQ(TreeBoxes(*block), merged);
        }
        // Without any merge the comparison above would prove nothing, so at least some of the 300
        // rows must have gone together.
        EXPECT_LT(page->blocks.size(), 300u);
    }
}

}  // namespace
