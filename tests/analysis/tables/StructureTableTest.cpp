/*
 * Checks two ways of building a logic table from a framed area and the text lines in it: by the
 * structure of the text and by individual data. The first three tests give both builders the same
 * input and expect the same result from them. A builder returns a table and also changes the
 * area's ruling lists, so the tests look at both. The last test covers the helpers that tell
 * whether text wraps inside an item or flows on into the next row.
 */
#include "analysis/tables/StructureTable.h"

#include "TableFixtures.h"
#include "TableRowsAndItemsFixtures.h"

#include "analysis/tables/IndividualDataTable.h"

#include <gtest/gtest.h>

using areatest::AddParagraph;
using areatest::CopyPageLines;
using areatest::FixedMeasure;
using areatest::NewFramedArea;
using areatest::RulingBoxes;
using nsPDFData::CLogicTable;
using nsPDFData::CTextPage;

namespace {

using Builder = std::unique_ptr<CLogicTable> (*)(LineCopyList&, PageArea&, const CTextPage&);

struct NamedBuilder {
    const char* name;
    Builder build;
};

const NamedBuilder kBuilders[] = {
    {"structure of the text", BuildTableByDataStructure},
    {"individual data", BuildTableByIndividualData},
};

struct Analysed {
    // This body runs before the members are destroyed, so the line copies are freed while the page
    // and the table still exist. The members then go in reverse order, table first and page last.
    // A failed ASSERT, which returns from the test early, is covered too.
    ~Analysed() { FreeLineCopyList(lines); }
    std::unique_ptr<CTextPage> page = tabletest::NewPage();
    LineCopyList lines;
    std::unique_ptr<CLogicTable> table;
};

}  // namespace

TEST(TextTableBuilders, ExistingRowRulingIsStretchedAndItsTwinDeleted)
{
    for (const NamedBuilder& builder : kBuilders) {
        SCOPED_TRACE(builder.name);
        Analysed run;
        run.page->measure = FixedMeasure;
        for (float y : {105.0f, 125.0f, 145.0f})
            AddParagraph(*run.page, 110, y, 0, {{L"datum"}}, false);
        std::unique_ptr<PageArea> area = NewFramedArea(100, 100, 200, 60);
        area->horizontalRulings.push_back(NewRulingFromRect(101, 119, 198, 1).release());
        // The ruling at 119 stops 1 short of the frame on both sides (101 to 299 against 100 to
        // 300) and gets widened. This one lies 2.5 lower, between the same two texts at 105 and
        // 125, so it is the twin that has to go.
        area->horizontalRulings.push_back(NewRulingFromRect(100, 121.5f, 200, 1).release());
        area->horizontalRulings.sort(CompareRulingsByY);
        run.lines = CopyPageLines(*run.page);
        run.table = builder.build(run.lines, *area, *run.page);
        ASSERT_NE(run.table, nullptr);
        // The gap between the texts at 125 and 145 had no ruling, so the builder adds one at 140.
        // Sorting again makes the comparison independent of where it was put in the list.
        area->horizontalRulings.sort(CompareRulingsByY);
        EXPECT_EQ(RulingBoxes(area->horizontalRulings),
                  (std::vector<RectF>{{100, 100, 200, 1}, {100, 119, 200, 1}, {100, 140, 200, 1}, {100, 160, 200, 1}}));
        EXPECT_EQ(run.table->rowLines, (std::vector<float>{100, 119, 140, 160}));
        EXPECT_EQ(run.table->cells.size(), 3u);
    }
}

TEST(TextTableBuilders, EmptyItemBandsBecomeFullHeightColumnLines)
{
    for (const NamedBuilder& builder : kBuilders) {
        SCOPED_TRACE(builder.name);
        Analysed run;
        run.page->measure = FixedMeasure;
        // Two columns of data with a clear band from x 150 to 200.
        AddParagraph(*run.page, 110, 105, 0, {{L"aaaa"}}, false);
        AddParagraph(*run.page, 200, 105, 0, {{L"bbbb"}}, false);
        AddParagraph(*run.page, 110, 135, 0, {{L"cccccc"}}, false);
        AddParagraph(*run.page, 220, 135, 0, {{L"dd"}}, false);
        // The first row leaves x 130 to 200 free and the second 140 to 220. They share 140 to 200,
        // and the column line goes in the middle: (140 + 200) / 2 = 170.
        std::unique_ptr<PageArea> area = NewFramedArea(100, 100, 200, 60);
        run.lines = CopyPageLines(*run.page);
        run.table = builder.build(run.lines, *area, *run.page);
        ASSERT_NE(run.table, nullptr);
        // The band common to both rows runs from 140 (end of "cccccc") to 200.
        EXPECT_EQ(run.table->columnLines, (std::vector<float>{100, 170, 300}));
        EXPECT_EQ(run.table->rowLines.size(), 3u);
        const std::vector<RectF> vertical = RulingBoxes(area->verticalRulings);
        ASSERT_EQ(vertical.size(), 3u);
        // The new ruling takes the full height of 60, although the texts cover just part of it.
        // Index 1 lies between the left and right sides of the frame.
        EXPECT_EQ(vertical[1], (RectF{170, 100, 1, 60}));
    }
}

TEST(TextTableBuilders, AreaWithoutTextKeepsItsOwnLines)
{
    for (const NamedBuilder& builder : kBuilders) {
        SCOPED_TRACE(builder.name);
        Analysed run;
        std::unique_ptr<PageArea> area = NewFramedArea(100, 100, 200, 60);
        area->verticalRulings.push_back(NewRulingFromRect(180, 100, 1, 60).release());
        area->verticalRulings.sort(CompareRulingsByX);
        // The line list is still empty here, so the lines can come from the rulings alone: the
        // frame plus the inner one at 180.
        run.table = builder.build(run.lines, *area, *run.page);
        ASSERT_NE(run.table, nullptr);
        EXPECT_EQ(run.table->rowLines, (std::vector<float>{100, 160}));
        EXPECT_EQ(run.table->columnLines, (std::vector<float>{100, 180, 300}));
    }
}

TEST(StructureTable, ItemHelpers)
{
    auto page = tabletest::NewPage();
    nsPDFData::CTextLine* wrapped = AddParagraph(*page, 0, 0, 12, {{L"one"}, {L"two"}}, true);
    nsPDFData::CTextLine* separate = AddParagraph(*page, 100, 0, 12, {{L"one"}, {L"two"}}, false);
    nsPDFData::CTextLine* tight = AddParagraph(*page, 200, 0, 4, {{L"one"}, {L"two"}}, true);
    EXPECT_TRUE(ItemHasWrappedText(AsTextLine(wrapped->childLines.front())));
    EXPECT_FALSE(ItemHasWrappedText(AsTextLine(separate->childLines.front())));
    // Lines overlapping by more than half their height are not wrapped text.
    EXPECT_FALSE(ItemHasWrappedText(AsTextLine(tight->childLines.front())));

    nsPDFData::CTextLine* first = AddParagraph(*page, 0, 50, 0, {{L"a"}}, false);
    nsPDFData::CTextLine* next = AddParagraph(*page, 0, 70, 0, {{L"b"}}, true);
    nsPDFData::CTextLine* later = AddParagraph(*page, 0, 90, 0, {{L"c"}}, false);
    const ItemList a{&AsTextLine(first->childLines.front())};
    const ItemList b{&AsTextLine(next->childLines.front())};
    const ItemList c{&AsTextLine(later->childLines.front())};
    // Of the three texts, b alone was added with the last argument true, and the answer is yes
    // just where b is the second row. Swapping the rows gives no, and so does an empty first row.
    EXPECT_TRUE(TextFlowsIntoNextRow(a, b));
    EXPECT_FALSE(TextFlowsIntoNextRow(b, a));
    EXPECT_FALSE(TextFlowsIntoNextRow(a, c));
    EXPECT_FALSE(TextFlowsIntoNextRow({}, c));
}
