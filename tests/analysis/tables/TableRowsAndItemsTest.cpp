/*
 * Checks how copied page text is grouped into table rows and items, and how rows are cut at empty
 * bands. The usual sequence is to copy the page's blocks, merge them into rows by vertical
 * overlap, merge within each row into items by horizontal overlap, and then split the rows. The
 * functions change the list in place, so each case starts from fresh copies. The gap functions are
 * also tested directly on hand-made boxes.
 */
#include "analysis/tables/TableRowsAndItems.h"

#include "TableFixtures.h"
#include "TableRowsAndItemsFixtures.h"

#include "analysis/layout/LayoutTree.h"

#include <gtest/gtest.h>

using areatest::AddParagraph;
using areatest::CopyPageLines;
using areatest::FixedMeasure;
using areatest::RowTexts;
using Texts = std::vector<std::vector<std::vector<std::wstring>>>;

namespace {

// Frees the copies (and rows made of them) whatever the test ends with.
struct Rows {
    // Frees whatever the list holds at the end, including rows created by a merge or split. It
    // holds raw pointers, so a Rows must remain their only owner.
    ~Rows() { FreeLineCopyList(list); }
    LineCopyList list;
};

}  // namespace

TEST(TableRows, RowsJoinOnVerticalOverlapAndItemsOnHorizontalOverlap)
{
    auto page = tabletest::NewPage();
    tabletest::AddTextLine(*page, 0, 0, {L"A"});
    tabletest::AddTextLine(*page, 0, 10, {L"B"});    // touches A: a row of its own
    tabletest::AddTextLine(*page, 100, 15, {L"C"});  // overlaps B by 5 pt
    tabletest::AddTextLine(*page, 0, 40, {L"aaaa"});
    tabletest::AddTextLine(*page, 20, 41, {L"cc"});  // touches "aaaa" at x = 20: an item of its own
    tabletest::AddTextLine(*page, 10, 42, {L"bb"});  // overlaps "aaaa" by 10 pt
    // B spans y 10 to 20 and C 15 to 25, so they share a row, while A ends at 10 where B begins.
    // In the last row "aaaa" spans x 0 to 20 and "bb" 10 to 20, so they form one item; "cc" starts
    // at 20 and remains separate.
    Rows rows{CopyPageLines(*page)};
    MergeVerticallyOverlappingLines(rows.list);
    MergeHorizontallyOverlappingItems(rows.list);
    EXPECT_EQ(RowTexts(rows.list), (Texts{{{L"A"}}, {{L"B"}, {L"C"}}, {{L"aaaa", L"bb"}, {L"cc"}}}));
    // The merged row's box covers its items; the merged item's its raw lines.
    const nsPDFData::CTextLine* last = rows.list.back();
    // The row runs from y 40 to 52, the bottom of "bb", and from x 0 to 30, the right end of "cc".
    EXPECT_EQ(last->Box(), (RectF{0, 40, 30, 12}));
    EXPECT_EQ(last->childLines.front()->Box(), (RectF{0, 40, 20, 12}));
}

TEST(TableRows, RowGapsOfAnItem)
{
    struct Case {
        const char* name;
        float firstY;
        float secondY;
        RectF rowBox;
        GapList expected;
    };
    // Only y and height matter in these gaps. Lines at 0 to 10 and 11 to 21 leave 1 pt around
    // 10.5, widened to the band 9.5 to 11.5. Lines at 0 and 9 overlap around 9.5 and give 8.5 to
    // 10.5, while a 5 pt overlap gives no band. In the row of 60 the outer gaps run from 4 to 10
    // and from 40 to 56.
    const Case cases[] = {
        {"clear band between the lines", 0, 20, {0, 0, 50, 30}, {{0, 10, 0, 10}}},
        {"lines 1 pt apart give a 2 pt band centred between them", 0, 11, {0, 0, 50, 21}, {{0, 9.5f, 0, 2}}},
        {"loosely overlapping lines are cut in the middle of the overlap", 0, 9, {0, 0, 50, 19}, {{0, 8.5f, 0, 2}}},
        {"tightly set lines stay together", 0, 5, {0, 0, 50, 15}, {}},
        {"gaps above and below start and end 4 pt inside the row", 10, 30, {0, 0, 50, 60},
         {{0, 4, 0, 6}, {0, 20, 0, 10}, {0, 40, 0, 16}}},
        {"text within 4 pt of the row's top makes no top gap", 3, 23, {0, 0, 50, 33}, {{0, 13, 0, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = tabletest::NewPage();
        AddParagraph(*page, 0, c.firstY, c.secondY - c.firstY, {{L"ab"}, {L"cd"}}, false);
        Rows rows{CopyPageLines(*page)};
        // No merging is needed: the copied block holds one column, and that column serves as the
        // item.
        nsPDFData::CTextLine* item = pwlayout::FirstColumn(rows.list.front());
        EXPECT_EQ(ItemRowGaps(*item, c.rowBox, FixedMeasure, true), c.expected);
    }
}

TEST(TableRows, RowIsCutOnlyWhereEveryItemHasABand)
{
    struct Case {
        const char* name;
        float rightFirstY;
        std::vector<std::vector<std::wstring>> rightLines;
        Texts expected;
    };
    // The left item is always free from 10 to 20. In the second case "b" occupies exactly that
    // band, so nothing is left in common and the row stays whole.
    const Case cases[] = {
        {"both items leave a band", 0, {{L"b"}, {L"d"}}, {{{L"a"}, {L"b"}}, {{L"c"}, {L"d"}}}},
        {"the right item's text fills the band", 10, {{L"b"}}, {{{L"a", L"c"}, {L"b"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = tabletest::NewPage();
        AddParagraph(*page, 0, 0, 20, {{L"a"}, {L"c"}}, false);
        AddParagraph(*page, 100, c.rightFirstY, 20, c.rightLines, false);
        Rows rows{CopyPageLines(*page)};
        MergeVerticallyOverlappingLines(rows.list);
        MergeHorizontallyOverlappingItems(rows.list);
        SplitRowsAtCommonGaps(rows.list, FixedMeasure);
        EXPECT_EQ(RowTexts(rows.list), c.expected);
    }
}

TEST(TableRows, OnlyTheDataStructureVariantKeepsWrappedTextTogether)
{
    auto page = tabletest::NewPage();
    // Both paragraphs have the same clear band from y 10 to 12. They differ in their ids:
    // "wrapped" and "text" get 0 and 1, "one" and "two" get 102 and 203.
    AddParagraph(*page, 0, 0, 12, {{L"wrapped"}, {L"text"}}, true);
    AddParagraph(*page, 100, 0, 12, {{L"one"}, {L"two"}}, false);
    {
        SCOPED_TRACE("structure of the text");
        Rows rows{CopyPageLines(*page)};
        MergeVerticallyOverlappingLines(rows.list);
        MergeHorizontallyOverlappingItems(rows.list);
        // The left item's consecutive ids mark running text, so it offers no cut and the right
        // item's band alone can't split the row.
        SplitRowsAtCommonGaps(rows.list, FixedMeasure);
        EXPECT_EQ(RowTexts(rows.list), (Texts{{{L"wrapped", L"text"}, {L"one", L"two"}}}));
    }
    {
        SCOPED_TRACE("individual data");
        Rows rows{CopyPageLines(*page)};
        MergeVerticallyOverlappingLines(rows.list);
        MergeHorizontallyOverlappingItems(rows.list);
        SplitRowsAtCommonGapsIgnoringFlow(rows.list, FixedMeasure);
        EXPECT_EQ(RowTexts(rows.list), (Texts{{{L"wrapped"}, {L"one"}}, {{L"text"}, {L"two"}}}));
        // Words stay with the page: the split rows only hold copies.
        EXPECT_EQ(tabletest::FlowWords(*page), (std::vector<std::wstring>{L"wrapped", L"text", L"one", L"two"}));
    }
}

TEST(TableRows, GapIntersectionsKeepOrderAndDropEmptyOverlaps)
{
    // The row gaps cover y 0 to 10 and 20 to 30. Against 5 to 25 they leave 5 to 10 and 20 to 25;
    // against 30 to 35 the second only touches, which counts as no overlap.
    GapList rowGaps{{0, 0, 0, 10}, {0, 20, 0, 10}};
    IntersectRowGaps(rowGaps, {{0, 5, 0, 20}, {0, 30, 0, 5}});
    EXPECT_EQ(rowGaps, (GapList{{0, 5, 0, 5}, {0, 20, 0, 5}}));

    GapList common;
    // Item gaps are compared by x and width. The result holds one entry for each overlapping pair,
    // so 20 to 25 appears twice and duplicates are kept.
    CommonItemGaps(common, {{0, 1, 10, 1}, {20, 1, 10, 1}}, {{10, 1, 15, 1}, {5, 1, 20, 1}});
    // (0..10) only touches (10..25); (20..30) meets both, in B's order.
    EXPECT_EQ(common, (GapList{{5, 1, 5, 1}, {20, 1, 5, 1}, {20, 1, 5, 1}}));
    // Narrows the list in place: 5 to 10 lies wholly before 22 and is dropped, and both copies of
    // 20 to 25 shrink to 22 to 25.
    IntersectItemGaps(common, {{22, 1, 100, 1}});
    EXPECT_EQ(common, (GapList{{22, 1, 3, 1}, {22, 1, 3, 1}}));
}
