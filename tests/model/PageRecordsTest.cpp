/*
 * Exercises the records that describe a page's rulings, table areas, cells, images and paths,
 * mainly for who owns what. An area owns its rulings and its table; its borders point into its own
 * ruling lists, and its attached rulings belong to the page. Clones get lines and cells of their
 * own, while CopyFrom shares the pointers and needs one side to let go. MakeTableArea builds the
 * area most tests start from, and the words in its cells are counted so that the Records fixture
 * can see whether they were all freed.
 */
#include "model/PageRecords.h"
#include "tests/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace nsPDFData;
using modeltest::CountedWord;
using modeltest::MakeRawLine;

namespace {

// The box goes into the segment's own fields and into its region as well, because a cloned line
// keeps only the region and clipping is checked on that. Whoever stores the returned pointer in an
// owning list has to free it.
ShapeSegment* MakeRuling(float x, float y, float width, float height)
{
    auto* ruling = new ShapeSegment;
    ruling->x = x;
    ruling->y = y;
    ruling->width = width;
    ruling->height = height;
    ruling->region.x = x;
    ruling->region.y = y;
    ruling->region.width = width;
    ruling->region.height = height;
    // Lines wider than 2 count as horizontal: the 100 x 1 row lines do, the 1 x 40 column lines do
    // not.
    ruling->horizontal = width > 2;
    return ruling;
}

// A 100 x 40 table area with one inner row line, its borders set, and a
// two-cell table whose cells hold text.
std::unique_ptr<PageArea> MakeTableArea()
{
    auto area = std::make_unique<PageArea>();
    area->x = 10;
    area->y = 20;
    area->width = 100;
    area->height = 40;
    area->page = 3;
    area->tag = 5;
    area->horizontalRulings = {MakeRuling(10, 20, 100, 1), MakeRuling(10, 40, 100, 1), MakeRuling(10, 60, 100, 1)};
    area->verticalRulings = {MakeRuling(10, 20, 1, 40), MakeRuling(110, 20, 1, 40)};
    // Borders are not lines of their own but point at entries of the lists above, so the lists
    // must be filled first.
    area->topBorder = area->horizontalRulings.front();
    area->bottomBorder = area->horizontalRulings.back();
    area->leftBorder = area->verticalRulings.front();
    area->rightBorder = area->verticalRulings.back();

    auto* table = new CLogicTable;
    table->SetBox({10, 20, 100, 40});
    // Three row lines bound two bands, and cells count bands from 1: row 1 runs from y 20 to 40,
    // row 2 from 40 to 60.
    table->rowLines = {20, 40, 60};
    table->columnLines = {10, 110};
    for (int row = 1; row <= 2; ++row) {
        auto* cell = new LogicTableCell;
        cell->firstRow = cell->lastRow = row;
        cell->firstColumn = cell->lastColumn = 1;
        // One counted word per cell, so each area built here keeps two words alive until its table
        // is deleted.
        cell->content = MakeRawLine(1);
        cell->text = L"cell " + std::to_wstring(row);
        cell->fillRed = 200;
        cell->fillAlpha = 255;
        // Values that depend on the row make the two cells differ, so a copy that mixed them up
        // would be noticed.
        cell->colorIndex = row;
        cell->borders.topRed = 10.0 * row;
        cell->borders.leftStyle = 2;
        cell->borders.bottomWidth = 0.5f;
        table->cells.push_back(cell);
    }
    area->table = table;
    return area;
}

// Sets the live-word count to zero before each test and expects zero again afterwards; a leaked
// word leaves it above. TearDown runs once the test body's locals are gone, so areas held there
// have already freed their words.
class Records : public ::testing::Test {
protected:
    void SetUp() override { CountedWord::alive = 0; }
    void TearDown() override { EXPECT_EQ(CountedWord::alive, 0); }
};

}  // namespace

TEST(ShapeSegment, StartsWithTheDocumentedValues)
{
    const ShapeSegment segment;
    EXPECT_EQ(segment.alpha, 1.0);
    EXPECT_TRUE(segment.stroked);
    EXPECT_FALSE(segment.curved);
    EXPECT_EQ(segment.region, RegionBox{});
    EXPECT_TRUE(segment.coveredIntervals.empty());
}

TEST(ShapeSegment, CopyTakesEveryFieldButTheCoveredIntervals)
{
    ShapeSegment piece;
    ShapeSegment source;
    source.startX = 1;
    source.endY = 2;
    source.control2X = 3;
    source.red = 250;
    source.alpha = 255;
    source.lineWidth = 0.75f;
    source.x = 4;
    source.height = 5;
    source.curved = true;
    source.stroked = false;
    source.insideTable = true;
    source.dashStyle = 3;
    source.zOrder = 17;
    // piece is a local variable, so these lists can only refer to it. A segment that deleted its
    // region's pieces would free stack memory here.
    source.region = RegionBox{6, 7, 8, 9, {&piece}, {&piece}};
    source.absorbed = true;
    source.horizontal = true;
    source.coveredIntervals = {{1, 2}, {10, 20}};

    const std::unique_ptr<ShapeSegment> copy = source.CopyTo();
    EXPECT_TRUE(copy->coveredIntervals.empty());
    // Comparing with the whole source, less its intervals, catches a field that CopyTo forgets,
    // provided operator== looks at it and the source gives it a value other than the default.
    ShapeSegment expected = source;
    expected.coveredIntervals.clear();
    EXPECT_EQ(*copy, expected);
    EXPECT_EQ(copy->region.pieces.front(), &piece);  // pointers, not new pieces
}

TEST(ShapeSegment, CopyRegionBoxTakesTheRegionAndItsFlagsOnly)
{
    ShapeSegment piece;
    ShapeSegment source;
    source.region = RegionBox{1, 2, 3, 4, {&piece}, {}};
    source.absorbed = true;
    source.horizontal = true;
    // Lies outside the region, so a target x that stays 0 shows the segment's own position is not
    // copied.
    source.x = 99;
    ShapeSegment target;
    CopyRegionBox(source, target);
    EXPECT_EQ(target.region, source.region);
    EXPECT_TRUE(target.absorbed);
    EXPECT_TRUE(target.horizontal);
    EXPECT_EQ(target.x, 0.0f);
}

TEST_F(Records, LogicTableCopyHasCellsWithoutContent)
{
    const std::unique_ptr<PageArea> area = MakeTableArea();
    const CLogicTable& source = *area->table;
    const CLogicTable copy(source);
    EXPECT_EQ(copy.kind, TEXT_KIND_TABLE);
    EXPECT_EQ(copy.Box(), source.Box());
    EXPECT_EQ(copy.rowLines, source.rowLines);
    EXPECT_EQ(copy.columnLines, source.columnLines);
    ASSERT_EQ(copy.cells.size(), source.cells.size());
    for (size_t i = 0; i < copy.cells.size(); ++i) {
        const LogicTableCell& a = *copy.cells[i];
        const LogicTableCell& b = *source.cells[i];
        EXPECT_NE(&a, &b);
        // A copied cell has its plain text but no content, so code that works on a copied table
        // must allow for a null here.
        EXPECT_EQ(a.content, nullptr);
        EXPECT_NE(b.content, nullptr);
        EXPECT_EQ(a.firstRow, b.firstRow);
        EXPECT_EQ(a.lastRow, b.lastRow);
        EXPECT_EQ(a.firstColumn, b.firstColumn);
        EXPECT_EQ(a.lastColumn, b.lastColumn);
        EXPECT_EQ(a.borders, b.borders);
        EXPECT_EQ(a.fillRed, b.fillRed);
        EXPECT_EQ(a.fillAlpha, b.fillAlpha);
        EXPECT_EQ(a.colorIndex, b.colorIndex);
        EXPECT_EQ(a.text, b.text);
    }
    // The two words are those in the source's cells; had the content been copied as well, there
    // would be four.
    EXPECT_EQ(CountedWord::alive, 2);  // the copy shares nothing with the source
}

TEST_F(Records, CloneToPageRemapsBordersToItsOwnCopies)
{
    const std::unique_ptr<PageArea> area = MakeTableArea();
    // The line now stands in two lists but is owned through horizontalRulings alone, so it is
    // freed once. The clone must leave the attached lists empty.
    area->attachedHorizontal.push_back(area->horizontalRulings.front());
    area->horizontalRulings.front()->dashStyle = 2;
    area->horizontalRulings.front()->red = 128;
    area->horizontalRulings.front()->stroked = false;
    area->horizontalRulings.front()->lineWidth = 1.5f;

    const std::unique_ptr<PageArea> clone = area->CloneToPage(8);
    EXPECT_EQ(clone->page, 8);
    EXPECT_EQ(area->page, 3);
    EXPECT_EQ((RectF{clone->x, clone->y, clone->width, clone->height}), (RectF{10, 20, 100, 40}));
    EXPECT_EQ(clone->areaKind, AREA_TABLE);
    EXPECT_EQ(clone->tag, 0);
    EXPECT_TRUE(clone->attachedHorizontal.empty());
    EXPECT_TRUE(clone->attachedVertical.empty());
    ASSERT_EQ(clone->horizontalRulings.size(), 3u);
    ASSERT_EQ(clone->verticalRulings.size(), 2u);

    // Each border is the copy of the source's border line, never the source's line.
    EXPECT_EQ(clone->topBorder, clone->horizontalRulings.front());
    // Borders are matched by position: the source's bottom border is its third row line, so the
    // clone's must be the third of its own. A pointer left on the source's line would dangle once
    // the source was deleted.
    EXPECT_EQ(clone->bottomBorder, clone->horizontalRulings.back());
    EXPECT_EQ(clone->leftBorder, clone->verticalRulings.front());
    EXPECT_EQ(clone->rightBorder, clone->verticalRulings.back());
    EXPECT_NE(clone->topBorder, area->topBorder);

    // A clone's line keeps what identifies and draws it, not the path's geometry.
    const ShapeSegment& top = *clone->topBorder;
    EXPECT_EQ(top.region, area->topBorder->region);
    EXPECT_TRUE(top.horizontal);
    EXPECT_EQ(top.red, 128);
    EXPECT_FALSE(top.stroked);
    EXPECT_EQ(top.lineWidth, 1.5f);
    // The source had dash style 2 and width 100, and neither is carried over. A clone's extents
    // have to be read from region.
    EXPECT_EQ(top.dashStyle, 0);
    EXPECT_EQ(top.width, 0.0f);

    ASSERT_NE(clone->table, nullptr);
    EXPECT_NE(clone->table, area->table);
    ASSERT_EQ(clone->table->cells.size(), 2u);
    EXPECT_EQ(clone->table->cells[1]->text, L"cell 2");
    EXPECT_EQ(clone->table->cells[1]->content, nullptr);
}

TEST_F(Records, CloneWithoutTableHasNoTableAndKeepsThePage)
{
    const std::unique_ptr<PageArea> area = MakeTableArea();
    // AREA_TABLE is the default, so another kind is needed to show that the clone copies it.
    area->areaKind = AREA_IMAGE;
    // A border that is missing in the source has no line to map to and must stay null in the
    // clone.
    area->rightBorder = nullptr;
    const std::unique_ptr<PageArea> clone = area->CloneWithoutTable();
    EXPECT_EQ(clone->table, nullptr);
    EXPECT_EQ(clone->page, 3);
    EXPECT_EQ(clone->areaKind, AREA_IMAGE);
    EXPECT_EQ(clone->rightBorder, nullptr);
    EXPECT_EQ(clone->leftBorder, clone->verticalRulings.front());
}

TEST_F(Records, CloneOfAnAreaWithoutLinesOrTable)
{
    const PageArea area;
    const std::unique_ptr<PageArea> clone = area.CloneToPage(2);
    EXPECT_EQ(clone->page, 2);
    EXPECT_EQ(clone->table, nullptr);
    EXPECT_EQ(clone->topBorder, nullptr);
    EXPECT_TRUE(clone->horizontalRulings.empty());
}

TEST_F(Records, DeletingAnAreaKeepsTheAttachedPageRulings)
{
    PathGroup pageGroup;  // the page owns its rulings through its path groups
    pageGroup.segments = {MakeRuling(0, 30, 200, 1), MakeRuling(50, 0, 1, 100)};
    std::unique_ptr<PageArea> area = MakeTableArea();
    area->attachedHorizontal.push_back(pageGroup.segments[0]);
    area->attachedVertical.push_back(pageGroup.segments[1]);
    // A piece is a reference too: the group deletes both segments through its own list, each once.
    pageGroup.segments[0]->region.pieces.push_back(pageGroup.segments[1]);
    // DeleteArea deletes the area itself, so the unique_ptr has to give it up first or it would be
    // deleted twice.
    DeleteArea(area.release());
    // Still alive: reading and writing them is clean under the sanitizer.
    pageGroup.segments[0]->insideTable = true;
    EXPECT_EQ(pageGroup.segments[1]->x, 50.0f);
}

TEST_F(Records, CopyFromIsShallowAndDetachTableHandsTheTableOver)
{
    std::unique_ptr<PageArea> source = MakeTableArea();
    auto destination = std::make_unique<PageArea>();
    // From here both areas hold the same table and rulings; destroying both in this state would
    // free them twice.
    destination->CopyFrom(*source);
    EXPECT_EQ(destination->page, 3);
    EXPECT_EQ(destination->tag, 5);
    EXPECT_EQ(destination->table, source->table);
    EXPECT_EQ(destination->horizontalRulings, source->horizontalRulings);
    EXPECT_EQ(destination->topBorder, source->topBorder);

    // The shared record lets go of what it shares, then only one owner is left.
    destination->horizontalRulings.clear();
    destination->verticalRulings.clear();
    // The returned pointer is dropped on purpose, since source still holds the same table. In the
    // later call the caller takes the table over and has to delete it.
    destination->DetachTable();
    destination.reset();

    std::unique_ptr<CLogicTable> table(source->DetachTable());
    EXPECT_EQ(source->table, nullptr);
    source.reset();
    ASSERT_EQ(table->cells.size(), 2u);  // outlives the area
    EXPECT_EQ(CountedWord::alive, 2);
}

TEST(CellBorders, InitClearsAndCopyTakesEveryField)
{
    CellBorders source;
    source.leftRed = 1;
    source.rightGreen = 2;
    source.topBlue = 3;
    source.bottomAlpha = 255;
    source.rightStyle = 4;
    source.topWidth = 0.25f;
    CellBorders destination;
    CopyCellBorders(source, destination);
    EXPECT_EQ(destination, source);
    // Init must bring a used record back to the state of a new one, which is why it is compared
    // with a default-constructed CellBorders.
    InitCellBorders(destination);
    EXPECT_EQ(destination, CellBorders{});
    EXPECT_EQ(destination.bottomAlpha, 0.0);
}

TEST(ImageRecord, FreeingDataKeepsTheRecordUsable)
{
    auto* record = new ImageRecord;
    EXPECT_EQ(record->linkKind, LinkKind::None);
    record->dataSize = 12;
    record->data = new unsigned char[12]();
    record->linkTarget = L"http://example.org";
    record->sequence = 4;
    // Drops the bytes, the size and the link but keeps fields such as sequence, so the record can
    // be filled again.
    FreeImageRecordData(*record);
    EXPECT_EQ(record->data, nullptr);
    EXPECT_EQ(record->dataSize, 0);
    EXPECT_TRUE(record->linkTarget.empty());
    EXPECT_EQ(record->sequence, 4);

    record->data = new unsigned char[3]();
    record->dataSize = 3;
    // Unlike FreeImageRecordData, this resets sequence as well. The record holds data again at
    // this point, so the call also covers one that is in use.
    InitImageRecord(*record);
    EXPECT_EQ(record->data, nullptr);
    EXPECT_EQ(record->sequence, 0);
    record->data = new unsigned char[3]();
    // Deletes the record along with its data, so the record has to come from new; a null pointer
    // is accepted.
    DeleteImageRecord(record);
    DeleteImageRecord(nullptr);
}

TEST_F(Records, GroupsAndItemsDeleteWhatTheyHold)
{
    auto* group = new PathGroup;
    EXPECT_TRUE(group->filled);
    EXPECT_TRUE(group->visible);
    EXPECT_EQ(group->alpha, 1.0);
    group->segments = {new ShapeSegment, new ShapeSegment};
    // The group already holds two segments, and initialising it has to delete them, not merely
    // forget them.
    InitPathGroup(*group);
    EXPECT_TRUE(group->segments.empty());
    group->segments.push_back(new ShapeSegment);
    // Deletes the group itself as well, which is why it was made with new.
    FreePathGroup(group);

    OutOfFlowItem item;
    item.item = MakeRawLine(2);
    item.angle = 90;
    // Deletes the line the item holds, taking the word count from 2 to 0. The count is checked at
    // once, before the item gets a new line.
    InitOutOfFlowItem(item);
    EXPECT_EQ(item.item, nullptr);
    EXPECT_EQ(item.angle, 0);
    EXPECT_EQ(CountedWord::alive, 0);
    item.item = MakeRawLine(1);  // deleted by the item's destructor
}

TEST(PageArea, StartsAsAnEmptyTableArea)
{
    const PageArea area;
    EXPECT_EQ(area.page, -1);
    EXPECT_EQ(area.areaKind, AREA_TABLE);
    EXPECT_EQ(area.table, nullptr);
    EXPECT_EQ(area.leftBorder, nullptr);
    EXPECT_EQ(area.tag, 0);
}

TEST(LogicTable, RowsHoldingTextAreTheBandsAWordedCellCovers)
{
    // Five bands: a worded cell in band 1; an empty paragraph in band 2; a
    // worded cell merged over bands 3 and 4; nothing in band 5 but a cell
    // whose only word is empty; a worded cell reaching past the grid is cut
    // to it.
    CLogicTable table;
    // Six row lines make five bands, and the result holds one flag for each, with band 1 at index
    // 0.
    table.rowLines = {0, 10, 20, 30, 40, 50};
    table.columnLines = {0, 10, 20};
    // Ownership passes along: content belongs to its cell and the cell to the table, which is a
    // local and frees them all at the end of the test.
    const auto addCell = [&](int firstRow, int lastRow, int column, CTextBase* content) {
        auto* cell = new LogicTableCell;
        cell->firstRow = firstRow;
        cell->lastRow = lastRow;
        cell->firstColumn = cell->lastColumn = column;
        cell->content = content;
        table.cells.push_back(cell);
    };
    addCell(1, 1, 1, MakeRawLine(1));
    auto* emptyParagraph = new CTextLine(TEXT_KIND_CONTAINER);
    emptyParagraph->childLines.push_back(MakeRawLine(0));
    addCell(2, 2, 1, emptyParagraph);
    auto* paragraph = new CTextLine(TEXT_KIND_CONTAINER);
    paragraph->childLines.push_back(MakeRawLine(2));
    addCell(3, 4, 1, paragraph);
    auto* blank = MakeRawLine(1);
    // The cast holds because MakeRawLine fills children with CountedWord objects, which derive
    // from CTextWord.
    static_cast<CTextWord*>(blank->children.front())->text.clear();
    addCell(5, 5, 1, blank);
    // Band 1 is already marked by the first cell, so this one tests only that row 0 does not index
    // in front of the result.
    addCell(0, 1, 2, MakeRawLine(1));
    // A null entry in the list of cells must be skipped.
    table.cells.push_back(nullptr);
    EXPECT_EQ(RowsHoldingText(table), (std::vector<bool>{true, false, true, true, false}));

    // Without row lines the number of bands must come out as 0, not as 0 - 1.
    CLogicTable noGrid;
    EXPECT_TRUE(RowsHoldingText(noGrid).empty());
}

// An area cut to a page keeps its part on the page, with the lines and table
// bands that reach onto it; the line furthest out past an edge closes the
// table on that edge unless a line already lies there.
TEST_F(Records, ClipAreaToPageKeepsOnlyItsPartOnThePage)
{
    struct Case {
        const char* what;
        RectF page;
        bool onPage;
        RectF box;
        std::vector<float> rowRulings, columnRulings, tableRows, tableColumns;
        // Pairs laid end to end: {1, 1, 2, 2} is one cell in row 1 and another in row 2.
        std::vector<int> cellRows;  // each cell's first and last row
        // False expects a null border: the old border line fell outside the page and no line was
        // moved in to replace it.
        bool bottomBorder, rightBorder;
    };
    // The area spans x 10 to 110 and y 20 to 60. With the page ending at 50, the line at 60 moves
    // to 50, the box is 50 - 20 = 30 high, and row 2 shrinks to 40 to 50. With the page ending at
    // 40, a line already lies there, so the one at 60 is dropped and row 2 goes with it. In the
    // last case the page ends at 15, above the area, so the call returns false and changes
    // nothing.
    const Case cases[] = {
        {"wholly on the page", {0, 0, 612, 792}, true, {10, 20, 100, 40}, {20, 40, 60}, {10, 110}, {20, 40, 60},
         {10, 110}, {1, 1, 2, 2}, true, true},
        {"cut through the second row", {0, 0, 612, 50}, true, {10, 20, 100, 30}, {20, 40, 50}, {10, 110},
         {20, 40, 50}, {10, 110}, {1, 1, 2, 2}, true, true},
        {"cut on the inner line", {0, 0, 612, 40}, true, {10, 20, 100, 20}, {20, 40}, {10, 110}, {20, 40},
         {10, 110}, {1, 1}, false, true},
        {"cut through the width", {0, 0, 60, 792}, true, {10, 20, 50, 40}, {20, 40, 60}, {10, 60}, {20, 40, 60},
         {10, 60}, {1, 1, 2, 2}, true, true},
        {"cut at the top", {0, 30, 612, 762}, true, {10, 30, 100, 30}, {30, 40, 60}, {10, 110}, {30, 40, 60},
         {10, 110}, {1, 1, 2, 2}, true, true},
        {"wholly above the page's end", {0, 0, 612, 15}, false, {10, 20, 100, 40}, {20, 40, 60}, {10, 110},
         {20, 40, 60}, {10, 110}, {1, 1, 2, 2}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The area made here is destroyed at the end of this statement, so the clone being clipped
        // must not point at any of its lines or cells.
        const std::unique_ptr<PageArea> area = MakeTableArea()->CloneToPage(4);
        EXPECT_EQ(ClipAreaToPage(*area, c.page), c.onPage);
        EXPECT_EQ(area->Box(), c.box);
        std::vector<float> rows, columns;
        for (const ShapeSegment* ruling : area->horizontalRulings) {
            rows.push_back(ruling->region.y);
            EXPECT_EQ(ruling->region.x, std::max(10.0f, c.page.x));
            // Row lines are shortened along with the box: a page 60 wide cuts them to end at x 60,
            // where the box ends.
            EXPECT_EQ(ruling->region.x + ruling->region.width, c.box.x + c.box.width);
        }
        for (const ShapeSegment* ruling : area->verticalRulings) {
            columns.push_back(ruling->region.x);
            EXPECT_EQ(ruling->region.y, c.box.y);
            EXPECT_EQ(ruling->region.y + ruling->region.height, c.box.y + c.box.height);
        }
        EXPECT_EQ(rows, c.rowRulings);
        EXPECT_EQ(columns, c.columnRulings);
        EXPECT_EQ(area->bottomBorder, c.bottomBorder ? area->horizontalRulings.back() : nullptr);
        EXPECT_EQ(area->rightBorder, c.rightBorder ? area->verticalRulings.back() : nullptr);
        EXPECT_EQ(area->topBorder, area->horizontalRulings.front());
        ASSERT_NE(area->table, nullptr);
        EXPECT_EQ(area->table->rowLines, c.tableRows);
        EXPECT_EQ(area->table->columnLines, c.tableColumns);
        // The table's box must follow its outermost lines after the cut, or the box and the grid
        // would disagree.
        EXPECT_EQ(area->table->Box(), (RectF{c.tableColumns.front(), c.tableRows.front(),
                                             c.tableColumns.back() - c.tableColumns.front(),
                                             c.tableRows.back() - c.tableRows.front()}));
        std::vector<int> cellRows;
        for (const LogicTableCell* cell : area->table->cells) {
            cellRows.push_back(cell->firstRow);
            cellRows.push_back(cell->lastRow);
            EXPECT_EQ(cell->firstColumn, 1);
            EXPECT_EQ(cell->lastColumn, 1);
        }
        EXPECT_EQ(cellRows, c.cellRows);
    }
}

// A table reaching no band onto the page goes; the area keeps its part.
TEST_F(Records, ClipAreaToPageDropsATableOffThePage)
{
    const std::unique_ptr<PageArea> area = MakeTableArea()->CloneToPage(2);
    area->height = 60;  // the area reaches below its table
    // The area now runs from y 10 to 70 while its table still starts at 20. On a page ending at 18
    // no table band remains, and the area keeps 18 - 10 = 8 of its height.
    area->y = 10;
    EXPECT_TRUE(ClipAreaToPage(*area, {0, 0, 612, 18}));
    EXPECT_EQ(area->Box(), (RectF{10, 10, 100, 8}));
    EXPECT_EQ(area->table, nullptr);
}
