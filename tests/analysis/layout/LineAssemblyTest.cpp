#include "analysis/layout/LineAssembly.h"

#include "tests/analysis/layout/LayoutTestPages.h"
#include "tests/support/FakeMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>

using namespace layouttest;

namespace {

CTextLine* FirstRaw(const CTextPage& page)
{
    return dynamic_cast<CTextLine*>(At(page.blocks, {0, 0, 0}));
}

TEST(AssembleLinesTest, JoinsFragmentsOfOneLineOnlyWhenCloseAndConsecutive)
{
    struct Case {
        const char* name;
        float gap;        // from the first fragment's right edge to the second's left
        int idSkip;       // order ids left out between the fragments
        bool joined;
    } cases[] = {
        {"5 pt apart, consecutive ids", 5.0f, 0, true},
        {"just under 20 pt", 19.5f, 0, true},
        {"20 pt apart", 20.0f, 0, false},
        {"a gap in the ids", 5.0f, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = NewPage();
        int order = 0;
        CTextLine* first = TextBlock(L"Hello big", 50, 100, order);
        order += c.idSkip;
        CTextLine* second = TextBlock(L"world", first->x + first->width + c.gap, 100, order);
        // The walker's list order need not be reading order: sorting by id comes first.
        page->blocks = {second, first};
        AssembleLines(*page);
        if (c.joined) {
            ASSERT_EQ(page->blocks.size(), 1u);
            EXPECT_EQ(TextOf(*FirstRaw(*page)), L"Hello big world");
            EXPECT_FLOAT_EQ(page->blocks.front()->x, 50.0f);
            EXPECT_FLOAT_EQ(page->blocks.front()->width, 92.5f + c.gap + 25.0f - 50.0f);
        } else {
            ASSERT_EQ(page->blocks.size(), 2u);
            EXPECT_EQ(TextOf(*FirstRaw(*page)), L"Hello big");
        }
        EXPECT_TRUE(page->outOfFlow.empty());
    }
}

TEST(AssembleLinesTest, TextPaintedTwiceRemainsOnce)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::wstring, float>> first;   // words and x
        std::vector<std::pair<std::wstring, float>> second;
        std::wstring expected;
    } cases[] = {
        // Fake bold: the same word again at (nearly) the same place.
        {"same place", {{L"Bold", 50}}, {{L"Bold", 50}}, L"Bold"},
        {"shifted by half a point", {{L"Bold", 50}}, {{L"Bold", 50.5f}}, L"Bold"},
        // A repeat of part of the line whose words do not line up: the line
        // that holds the other's text stays.
        {"repeat inside the line", {{L"ab", 50}, {L"cd", 70}}, {{L"bc", 55}}, L"ab cd"},
        {"line repeated with more text", {{L"bc", 55}}, {{L"ab", 50}, {L"cd", 70}}, L"ab cd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = NewPage();
        int order = 0;
        std::vector<CTextWord*> a, b;
        for (const auto& [text, x] : c.first)
            a.push_back(Word(text, x, 100, order++));
        for (const auto& [text, x] : c.second)
            b.push_back(Word(text, x, 100, order++));
        page->blocks = {LineBlock(a), LineBlock(b)};
        WordLedger ledger(*page);
        AssembleLines(*page);
        ASSERT_EQ(page->blocks.size(), 1u);
        EXPECT_EQ(TextOf(*FirstRaw(*page)), c.expected);
        EXPECT_TRUE(ledger.LostWords(*page).empty());
    }
}

// A formula set on two levels: "( r cos t" with the numerator t raised, and
// the fraction's denominator r below it as a piece of its own, inside the
// box of the tall line. The denominator's text occurs in the line's text,
// but it was never painted over it; it was once dropped as a repeat.
TEST(AssembleLinesTest, DenominatorUnderAFormulaIsNoRepeat)
{
    auto page = NewPage();
    int order = 0;
    std::vector<CTextWord*> formula = {Word(L"(", 40, 92, order++, 25), Word(L"r", 54, 100, order++),
                                       Word(L"cos", 62, 100, order++), Word(L"t", 80, 94, order++)};
    CTextLine* line = LineBlock(formula);
    CTextLine* denominator = LineBlock({Word(L"r", 80, 108, order++)});
    page->blocks = {line, denominator};
    AssembleLines(*page);
    // Counted by text: the ledger lets a word go when its text stays close by,
    // and the line's own r is close by.
    const std::vector<const CTextWord*> words = AllWords(*page);
    EXPECT_EQ(std::count_if(words.begin(), words.end(), [](const CTextWord* w) { return w->text == L"r"; }), 2);
    EXPECT_EQ(words.size(), 5u);
}

TEST(TestTextContainmentTest, OnlyTextPaintedOverTheOtherCounts)
{
    struct Case {
        const char* name;
        std::vector<std::tuple<std::wstring, float, float>> first;  // word, x, y
        std::vector<std::tuple<std::wstring, float, float>> second;
        ContainmentResult expected;
    } cases[] = {
        {"a repeat cut into other words", {{L"ab", 50, 100}, {L"cd", 70, 100}}, {{L"bc", 55, 100}}, {true, false}},
        {"the longer line second", {{L"bc", 55, 100.5f}}, {{L"ab", 50, 100}, {L"cd", 70, 100}}, {true, true}},
        // The letter occurs in the other line, but at another place.
        {"a denominator under a numerator", {{L"r", 54, 100}, {L"t", 80, 94}}, {{L"r", 80, 108}}, {}},
        // On the same place, but nothing of one text is in the other word.
        {"a subscript under a prime", {{L"a1", 40, 100}, {L"′", 80, 97}}, {{L"1", 80, 103}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int order = 0;
        std::vector<CTextWord*> a, b;
        for (const auto& [text, x, y] : c.first)
            a.push_back(Word(text, x, y, order++));
        for (const auto& [text, x, y] : c.second)
            b.push_back(Word(text, x, y, order++));
        std::unique_ptr<CTextLine> first(LineBlock(a));
        std::unique_ptr<CTextLine> second(LineBlock(b));
        EXPECT_EQ(TestTextContainment(*first, *second), c.expected);
    }
}

TEST(AssembleLinesTest, LargeInitialBesideSmallTextIsADropCapFrom18Points)
{
    struct Case {
        float initialSize;
        size_t outOfFlow;
        std::wstring lineText;
    } cases[] = {
        {24.0f, 1u, L"his is the start"},
        {16.0f, 0u, L"T his is the start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initialSize);
        auto page = NewPage();
        int order = 0;
        CTextLine* initial = TextBlock(L"T", 50, 100, order, c.initialSize);
        CTextLine* text = TextBlock(L"his is the start", initial->x + initial->width + 3, 102, order);
        page->blocks = {initial, text};
        AssembleLines(*page);
        ASSERT_EQ(page->outOfFlow.size(), c.outOfFlow);
        ASSERT_EQ(page->blocks.size(), 1u);
        EXPECT_EQ(TextOf(*FirstRaw(*page)), c.lineText);
        if (c.outOfFlow == 1) {
            const OutOfFlowItem& item = *page->outOfFlow.front();
            EXPECT_EQ(item.item->kind, nsPDFData::TEXT_KIND_RAW_LINE);
            EXPECT_EQ(TextOf(*item.item), L"T");
            EXPECT_EQ(item.angle, 0);
            EXPECT_FLOAT_EQ(item.height, 1.2f * c.initialSize);
        }
    }
}

TEST(AssembleLinesTest, SingleBlockAndEmptyPagesStayAsTheyAre)
{
    auto page = NewPage();
    AssembleLines(*page);
    EXPECT_TRUE(page->blocks.empty());
    int order = 0;
    CTextLine* only = TextBlock(L"alone here", 50, 100, order);
    page->blocks = {only};
    const RectF box = only->Box();
    AssembleLines(*page);
    ASSERT_EQ(page->blocks.size(), 1u);
    EXPECT_EQ(page->blocks.front(), only);
    EXPECT_EQ(only->Box(), box);
}

TEST(MergeRawLinesTest, SlightOverlapKeepsEveryCharacter)
{
    struct Case {
        const char* name;
        std::wstring a;
        std::wstring b;
        float size;
        float overlap;      // B starts this much before A's right edge
        float widthOfA;     // after the merge
    } cases[] = {
        // The letter at the seam repeats: the boxes are made to meet, the text stays.
        {"repeated letter at the seam", L"abcdef", L"fghijk", 10, 2, 28},
        {"different letters", L"abcdef", L"ghijkl", 10, 2, 30},
        // A one-letter word once lost more letters than it had.
        {"one-letter word", L"x", L"xyz", 100, 2, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextWord* a = Word(c.a, 50, 100, 0, c.size);
        CTextWord* b = Word(c.b, a->x + a->width - c.overlap, 100, 1, c.size);
        std::unique_ptr<CTextLine> target(RawLine({a}));
        std::unique_ptr<CTextLine> other(RawLine({b}));
        std::vector<CTextWord*> dropped;
        ASSERT_TRUE(MergeRawLines(*target, *other, 0, &dropped));
        EXPECT_TRUE(dropped.empty());
        EXPECT_TRUE(other->children.empty());
        EXPECT_EQ(TextOf(*target), c.a + L" " + c.b);
        EXPECT_FLOAT_EQ(a->width, c.widthOfA);
    }
}

TEST(MergeRawLinesTest, RepeatsAreDroppedAndMarkedAndAFailedMergeChangesNothing)
{
    // "abc" over "abc": the repeat goes and carries the mark for line copies.
    CTextWord* a = Word(L"abc", 50, 100, 0);
    CTextWord* repeat = Word(L"abc", 50.3f, 100, 1);
    std::unique_ptr<CTextLine> target(RawLine({a}));
    std::unique_ptr<CTextLine> other(RawLine({repeat}));
    std::vector<CTextWord*> dropped;
    ASSERT_TRUE(MergeRawLines(*target, *other, -2, &dropped));
    ASSERT_EQ(dropped.size(), 1u);
    std::unique_ptr<CTextWord> gone(dropped.front());
    EXPECT_EQ(gone->order, -2);
    EXPECT_EQ(TextOf(*target), L"abc");

    // Two different words on top of each other: nothing moves, no width changes.
    CTextWord* left = Word(L"abcdef", 50, 100, 0);
    CTextWord* right = Word(L"xyzuvw", 55, 100, 1);
    std::unique_ptr<CTextLine> one(RawLine({left}));
    std::unique_ptr<CTextLine> two(RawLine({right}));
    EXPECT_FALSE(MergeRawLines(*one, *two, 0));
    EXPECT_EQ(TextOf(*one), L"abcdef");
    EXPECT_EQ(TextOf(*two), L"xyzuvw");
    EXPECT_FLOAT_EQ(left->width, 30.0f);

    // Lines that do not meet are not merged.
    std::unique_ptr<CTextLine> far(RawLine({Word(L"far", 300, 100, 2)}));
    EXPECT_FALSE(MergeRawLines(*one, *far, 0));
}

// Alike words stacked one over the other (an index above and below a sign,
// a numerator over an equal denominator) overlap across but not down: they
// are two words, and the merge fails as for two different words on one place.
TEST(MergeRawLinesTest, StackedWordsAreNoRepeats)
{
    struct Case {
        const char* name;
        std::wstring upper;
        std::wstring lower;
        float drop;  // how far the lower word sits below the upper one
        bool merged;
    } cases[] = {
        {"painted twice, half a point lower", L"x", L"x", 0.5f, true},
        {"stacked, the same text", L"x", L"x", 11.0f, false},
        {"stacked, one text holding the other", L"n", L"n2", 9.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextWord* upper = Word(c.upper, 50, 100, 0);
        CTextWord* lower = Word(c.lower, 50, 100 + c.drop, 1);
        std::unique_ptr<CTextLine> target(RawLine({upper}));
        std::unique_ptr<CTextLine> other(RawLine({lower}));
        std::vector<CTextWord*> dropped;
        EXPECT_EQ(MergeRawLines(*target, *other, 0, &dropped), c.merged);
        for (CTextWord* word : dropped)
            delete word;
        if (!c.merged) {
            EXPECT_EQ(TextOf(*target), c.upper);
            EXPECT_EQ(TextOf(*other), c.lower);
        }
    }
}

TEST(MarkBaselineShiftsTest, OnlySmallerTextClearlyOffTheBaselineIsShifted)
{
    // A 12-point line (baseline at 100 + 0.78 x 14.4) and one more word of
    // the given size whose baseline lies `raise` points higher.
    struct Case {
        const char* name;
        float size;
        float raise;
        float shift;
    } cases[] = {
        {"superscript", 8, 4.5f, 4.5f},
        {"subscript", 8, -3, -3},
        {"smaller text on the baseline", 8, 0, 0},
        {"a hair off the baseline", 8, 1, 0},
        {"same size raised", 12, 4.5f, 0},
        {"a stacked piece far above", 8, 10, 0},
        {"a stacked piece far below", 8, -10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float baseline = 100 + 0.78f * 14.4f;
        CTextWord* before = Word(L"km", 50, 100, 1, 12);
        CTextWord* mark = Word(L"2", 62, baseline - c.raise - 0.78f * 1.2f * c.size, 2, c.size);
        CTextWord* after = Word(L"area", 70, 100, 3, 12);
        mark->baselineShift = 99;  // a stale value is replaced
        std::unique_ptr<CTextLine> line(RawLine({before, mark, after}));
        MarkBaselineShifts(*line);
        EXPECT_NEAR(mark->baselineShift, c.shift, 1e-3);
        EXPECT_EQ(before->baselineShift, 0.0f);
        EXPECT_EQ(after->baselineShift, 0.0f);
    }
}

TEST(RecomputeLineBoxTest, CoversWhatTheLineHolds)
{
    // A raw line's words come out sorted by x.
    std::unique_ptr<CTextLine> raw(RawLine({Word(L"b", 80, 100, 1), Word(L"a", 50, 104, 0)}));
    EXPECT_EQ(RecomputeLineBox(*raw), (RectF{50, 100, 35, 16}));
    EXPECT_EQ(TextOf(*raw), L"a b");

    // A column: its lines and its table, passing over an empty line.
    auto* empty = new CTextLine(nsPDFData::TEXT_KIND_RAW_LINE);
    empty->SetBox(RectF{0, 0, 1000, 1000});
    std::unique_ptr<CTextLine> column(Column({RawLine({Word(L"x", 60, 50, 0)}), Table(100, 200, 50, 40), empty}));
    EXPECT_EQ(RecomputeLineBox(*column), (RectF{60, 50, 90, 190}));

    // Nothing to cover: the empty box, and the stored box stays.
    EXPECT_EQ(RecomputeLineBox(*empty), (RectF{0, 0, -1, 0}));
    EXPECT_EQ(empty->Box(), (RectF{0, 0, 1000, 1000}));
}

int g_measureCalls = 0;

bool CountingMeasure(const std::wstring& text, const std::wstring& family, float size, bool bold, bool italic,
                     float& width, float& height)
{
    ++g_measureCalls;
    return pwtest::FakeMeasure(text, family, size, bold, italic, width, height);
}

TEST(MeasureTest, ExtentsAreMeasuredOnceAndLineHeightsFollowTheTallestWord)
{
    g_measureCalls = 0;
    std::unique_ptr<CTextLine> line(RawLine({Word(L"ab", 50, 100, 0, 10), Word(L"cd", 70, 100, 1, 20)}));
    EXPECT_FLOAT_EQ(LineTextHeight(*line, CountingMeasure), 24.0f);
    EXPECT_FLOAT_EQ(LineTextHeight(*line, CountingMeasure), 24.0f);
    EXPECT_EQ(g_measureCalls, 2);

    auto* word = dynamic_cast<CTextWord*>(line->children.front());
    EXPECT_EQ(MeasureWordExtent(*word, CountingMeasure), (TextExtent{10, 12}));
    EXPECT_EQ(MeasureSpaceExtent(*word, CountingMeasure), (TextExtent{2.5f, 12}));
    EXPECT_EQ(MeasureSpaceExtent(*word, CountingMeasure), (TextExtent{2.5f, 12}));
    EXPECT_EQ(g_measureCalls, 3);

    CTextLine wordless(nsPDFData::TEXT_KIND_RAW_LINE);
    EXPECT_FLOAT_EQ(LineTextHeight(wordless, CountingMeasure), -1.0f);
    std::unique_ptr<CLogicTable> table(Table(0, 0, 100, 33));
    EXPECT_FLOAT_EQ(LineTextHeight(*table, CountingMeasure), 33.0f);
}

TEST(OrderRangeTest, SpansTheIdsOfEveryWord)
{
    std::unique_ptr<CTextLine> block(Block({Column({RawLine({Word(L"a", 0, 0, 5), Word(L"b", 10, 0, 9)})}),
                                            Column({RawLine({Word(L"c", 50, 0, 3)})})}));
    EXPECT_EQ(BlockOrderRange(*block), (OrderRange{3, 9}));
    EXPECT_EQ(ColumnOrderRange(*dynamic_cast<CTextLine*>(At(block->childLines, {0}))), (OrderRange{5, 9}));
    CTextLine empty(nsPDFData::TEXT_KIND_RAW_LINE);
    EXPECT_EQ(RawLineOrderRange(empty), (OrderRange{65535, -1}));
}

TEST(OrderRangeTest, IntersectionGrowsByTheTolerance)
{
    EXPECT_EQ(RectIntersectionGrown(RectF{0, 0, 10, 10}, RectF{5, 8, 10, 10}, 4), (RectF{5, 8, 9, 6}));
}

}  // namespace
