#include "analysis/layout/WordParagraphs.h"

#include "analysis/layout/LayoutTree.h"
#include "analysis/layout/LineAssembly.h"
#include "analysis/layout/WordParagraphRules.h"

#include "tests/analysis/layout/LayoutTestPages.h"
#include "tests/support/FakeMeasure.h"
#include "tests/support/ThreadCost.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>

using namespace layouttest;

namespace {

std::vector<CTextLine*> ChildLines(const CTextBase* object)
{
    std::vector<CTextLine*> lines;
    for (CTextBase* child : dynamic_cast<const CTextLine*>(object)->childLines)
        lines.push_back(dynamic_cast<CTextLine*>(child));
    return lines;
}

// The paragraphs (spacers left out) of the first column of the first block.
std::vector<CTextLine*> Paragraphs(const CTextPage& page)
{
    std::vector<CTextLine*> found;
    for (CTextBase* block : page.blocks) {
        if (block->kind != nsPDFData::TEXT_KIND_BLOCK)
            continue;
        for (CTextLine* paragraph : ChildLines(ChildLines(block).front()))
            if (!paragraph->isSpacer)
                found.push_back(paragraph);
        break;
    }
    return found;
}

// A page whose one block holds one column with these raw lines.
std::unique_ptr<CTextPage> ColumnPage(const std::vector<CTextBase*>& lines)
{
    auto page = NewPage();
    page->blocks.push_back(Block({Column(lines)}));
    return page;
}

TEST(SetParagraphSpacingTest, SmallGapBecomesSpaceBeforeInWholeTwips)
{
    std::list<CTextBase*> column;
    int order = 0;
    CTextLine* line = RawLine(Words(L"Some text", 50, 103.06f, order));
    auto* paragraph = new CTextLine(nsPDFData::TEXT_KIND_CONTAINER);
    paragraph->childLines.push_back(line);
    RecomputeLineBox(*paragraph);
    column.push_back(paragraph);
    FittedFontList fonts;
    float maxRight = 0;
    const float bottom = SetParagraphSpacing(*paragraph, column, column.begin(), 0, 100, 600, 800, maxRight, -1,
                                             fonts, pwtest::FakeMeasure);
    EXPECT_FLOAT_EQ(paragraph->spaceBefore, 3.05f);
    EXPECT_NEAR(line->y, 103.05f, 1e-4);
    EXPECT_NEAR(line->height, 12.01f, 1e-4);
    EXPECT_EQ(paragraph->lineSpacingMode, 1);
    EXPECT_FLOAT_EQ(paragraph->lineHeight, 12);
    EXPECT_NEAR(bottom, 115.05f, 1e-4);
    EXPECT_FLOAT_EQ(paragraph->leftIndent, 50);
    EXPECT_EQ(column.size(), 1u);  // no spacer for a gap of 4 pt or less
    for (CTextBase* object : column)
        delete object;
}

TEST(InsertSpacerParagraphsTest, LargeGapBecomesExactSpacers)
{
    struct Case {
        float gap;
        std::vector<float> heights;
    } cases[] = {{47.0f, {10, 10, 10, 17}}, {19.99f, {19.95f}}, {20.0f, {10, 10}}, {4.5f, {4.5f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        auto* paragraph = new CTextLine(nsPDFData::TEXT_KIND_CONTAINER);
        paragraph->y = 200;
        std::list<CTextBase*> container{paragraph};
        const float rest = InsertSpacerParagraphs(container, std::prev(container.end()), c.gap, false);
        EXPECT_LT(rest, 0.05f);
        EXPECT_GE(rest, -1e-4f);
        std::vector<float> heights;
        // The spacers fill the gap above the paragraph from its top down.
        float y = 200 - c.gap;
        for (CTextBase* object : container) {
            auto* spacer = dynamic_cast<CTextLine*>(object);
            if (spacer->isSpacer) {
                EXPECT_EQ(spacer->lineSpacingMode, 2);
                EXPECT_NEAR(spacer->y, y, 1e-4);
                EXPECT_FLOAT_EQ(spacer->height, spacer->lineHeight);
                y += spacer->height;
                heights.push_back(spacer->lineHeight);
            }
            delete object;
        }
        ASSERT_EQ(heights.size(), c.heights.size());
        for (size_t i = 0; i < heights.size(); ++i)
            EXPECT_NEAR(heights[i], c.heights[i], 1e-4);
    }
}

TEST(BuildWordParagraphsTest, GapBetweenBlocksBecomesSpacerParagraphs)
{
    auto page = NewPage();
    int order = 0;
    page->blocks.push_back(TextBlock(L"First block", 50, 100, order));   // 12 high: bottom 112
    page->blocks.push_back(TextBlock(L"Second block", 50, 159, order));  // 47 below
    BuildWordParagraphs(*page);
    std::vector<float> between;
    bool afterFirst = false;
    for (CTextBase* object : page->blocks) {
        if (object->kind == nsPDFData::TEXT_KIND_BLOCK) {
            if (afterFirst)
                break;
            afterFirst = true;
        } else if (afterFirst) {
            between.push_back(dynamic_cast<CTextLine*>(object)->lineHeight);
        }
    }
    ASSERT_EQ(between.size(), 4u);
    EXPECT_FLOAT_EQ(between[0], 10);
    EXPECT_FLOAT_EQ(between[1], 10);
    EXPECT_FLOAT_EQ(between[2], 10);
    EXPECT_FLOAT_EQ(between[3], 17);
}

TEST(BuildWordParagraphsTest, LinesAPitchApartFormOneParagraphWithMultipleSpacing)
{
    // Text measuring 12 pt high, lines 14.4 pt apart: a multiple of 1.2.
    int order = 0;
    auto page = ColumnPage({RawLine(Words(L"aaaa bbbb cccc", 50, 100, order)),
                            RawLine(Words(L"dddd eeee ffff", 50, 114.4f, order))});
    BuildWordParagraphs(*page);
    const std::vector<CTextLine*> paragraphs = Paragraphs(*page);
    ASSERT_EQ(paragraphs.size(), 1u);
    EXPECT_EQ(paragraphs[0]->childLines.size(), 2u);
    EXPECT_EQ(paragraphs[0]->lineSpacingMode, 3);
    EXPECT_FLOAT_EQ(paragraphs[0]->lineHeight, 14.4f);
    EXPECT_FLOAT_EQ(paragraphs[0]->firstLineIndent, 0);
}

TEST(BuildWordParagraphsTest, BulletedListGivesItemsWithHangingIndents)
{
    // A bullet (5 pt) and a space, continuation lines under the text.
    int order = 0;
    auto page = ColumnPage({
        RawLine(Words(L"\u2022 aaaa bbbb cccc", 50, 100, order)),
        RawLine(Words(L"dddd eeee ffff", 57.5f, 114, order)),
        RawLine(Words(L"gg", 57.5f, 128, order)),
        RawLine(Words(L"\u2022 hhhh", 50, 142, order)),
    });
    BuildWordParagraphs(*page);
    const std::vector<CTextLine*> paragraphs = Paragraphs(*page);
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_EQ(paragraphs[0]->childLines.size(), 3u);  // the wrapped item is one paragraph
    EXPECT_FLOAT_EQ(paragraphs[0]->firstLineIndent, -7.5f);
    EXPECT_FLOAT_EQ(paragraphs[0]->leftIndent, 57.5f);
    EXPECT_EQ(paragraphs[1]->childLines.size(), 1u);
    EXPECT_FLOAT_EQ(paragraphs[1]->leftIndent, 50);
    EXPECT_FLOAT_EQ(paragraphs[1]->rightIndent, 0);  // one line: never a right indent
    // Fitting ran: the last line of each paragraph ends without a space.
    const auto lastWord = [](CTextLine* paragraph) {
        auto* line = dynamic_cast<CTextLine*>(paragraph->childLines.back());
        return dynamic_cast<CTextWord*>(line->children.back());
    };
    EXPECT_EQ(lastWord(paragraphs[0])->spacesAfter, 0);
    EXPECT_EQ(lastWord(paragraphs[1])->spacesAfter, 0);
}

TEST(BuildColumnParagraphsTest, ParagraphsEndAtMarkersAndEarlyLineEnds)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::wstring, float>> lines;  // text and x, 14 pt apart
        std::vector<size_t> paragraphSizes;
    } cases[] = {
        {"plain paragraph", {{L"aaaa bbbb cccc dddd", 50}, {L"eeee ffff gggg hhhh", 50}, {L"ii", 50}}, {3}},
        {"short line whose successor's first word would fit",
         {{L"aaaa bbbb cccc dddd", 50}, {L"ee", 50}, {L"ffff gggg hhhh iiii", 50}},
         {2, 1}},
        {"line after one ending with a middle dot",
         {{L"aaaa bbbb cccc dd\u00B7", 50}, {L"eeee ffff gggg hhhh", 50}, {L"ii", 50}},
         {1, 2}},
        {"line starting with a dash", {{L"aaaa bbbb cccc dddd", 50}, {L"- eeee ffff gggg", 50}}, {1, 1}},
        {"second line starting further right", {{L"aaaa bbbb cccc dddd", 50}, {L"eeee ffff", 60}}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int order = 0;
        auto* column = new CTextLine(nsPDFData::TEXT_KIND_LINE);
        float y = 100;
        for (const auto& [text, x] : c.lines) {
            column->childLines.push_back(RawLine(Words(text, x, y, order)));
            y += 14;
        }
        std::unique_ptr<CTextLine> owner(column);
        FittedFontList fonts;
        BuildColumnParagraphs(pwtest::FakeMeasure, *column, 600, -1, fonts);
        std::vector<size_t> sizes;
        for (CTextLine* paragraph : ChildLines(column)) {
            EXPECT_EQ(paragraph->kind, nsPDFData::TEXT_KIND_CONTAINER);
            sizes.push_back(paragraph->childLines.size());
        }
        EXPECT_EQ(sizes, c.paragraphSizes);
    }
}

// A column may hold very many paragraphs: the cancel question is asked as
// each paragraph starts, and a yes ends the step at once with the lines left
// in one last paragraph, every line still held once.
TEST(BuildWordParagraphsTest, ALongColumnOfShortParagraphsStopsWhenAsked)
{
    constexpr int kLines = 60;
    const auto column = [] {
        int order = 0;
        std::vector<CTextBase*> lines;
        for (int i = 0; i < kLines; ++i)
            lines.push_back(RawLine(Words(L"- aaaa bbbb", 50, 100.0f + 14.0f * static_cast<float>(i), order)));
        return ColumnPage(lines);
    };
    const auto linesIn = [](const std::vector<CTextLine*>& paragraphs) {
        std::size_t lines = 0;
        for (const CTextLine* paragraph : paragraphs)
            lines += paragraph->childLines.size();
        return lines;
    };
    struct Case {
        int yesFrom;  // the ask first answered yes; 0: never
        std::size_t paragraphs;
    } cases[] = {{0, kLines}, {1, 1}, {2, 2}, {40, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yesFrom);
        int asks = 0;
        const std::function<bool()> stopped = [&] { return ++asks >= c.yesFrom && c.yesFrom > 0; };
        const auto page = column();
        BuildWordParagraphs(*page, &stopped);
        const std::vector<CTextLine*> paragraphs = Paragraphs(*page);
        EXPECT_EQ(paragraphs.size(), c.paragraphs);
        EXPECT_EQ(linesIn(paragraphs), static_cast<std::size_t>(kLines));
        if (c.yesFrom > 0) {
            EXPECT_GE(asks, c.yesFrom);
            EXPECT_LE(asks, c.yesFrom + 2);  // the steps on the way out may ask again
        } else {
            EXPECT_GE(asks, kLines);
        }
    }
}

// A column of lines alternating long and short, 14 pt apart: every short
// line is followed by one whose first word would have fitted after it, so
// the column is two-line paragraphs, each of which would go on growing
// down the column but for the cut.
std::shared_ptr<CTextLine> LongAndShortLines(int lines)
{
    auto column = std::make_shared<CTextLine>(nsPDFData::TEXT_KIND_LINE);
    int order = 0;
    for (int i = 0; i < lines; ++i) {
        const std::wstring text = i % 2 == 0 ? L"aaaa bbbb cccc dddd" : L"ee";
        column->childLines.push_back(RawLine(Words(text, 50, 100.0f + 14.0f * static_cast<float>(i), order)));
    }
    return column;
}

// A column of many short paragraphs costs about its length: a paragraph
// grows only as far as its early-end cut looks, not over the rest of the
// column first.
TEST(BuildColumnParagraphsTest, AColumnOfShortParagraphsCostsItsLength)
{
    const auto building = [](int lines) {
        return [lines]() -> std::function<void()> {
            std::shared_ptr<CTextLine> column = LongAndShortLines(lines);
            return [column, lines] {
                FittedFontList fonts;
                BuildColumnParagraphs(pwtest::FakeMeasure, *column, 600, -1, fonts);
                EXPECT_EQ(column->childLines.size(), static_cast<size_t>(lines / 2));
            };
        };
    };
    pwtest::ExpectNearLinear(building(1000), building(4000));
}

// The paragraph rule applied in the other order, to prove that the order in
// which the step applies it changes nothing: the paragraph grows over the
// rest of the column first, and only then is it cut back at its first early
// end.
size_t ParagraphEndGrownWhole(std::vector<CTextLine*>& lines, size_t s, float rightBound, float nextTop,
                              FittedFontList& fonts, const LineNeighbourMap* neighbours)
{
    using namespace wordparagraphs;
    const TextMeasureCallback measure = pwtest::FakeMeasure;
    if (pwlayout::IsTable(lines[s]))
        return s;
    const float r0 = HeightRatio(*lines[s], measure);
    float g1 = 0;
    size_t e = s;
    while (e + 1 < lines.size() && !pwlayout::IsTable(lines[e + 1])) {
        RepairLineHeight(lines, e + 1, nextTop, measure);
        if (!Continues(lines, s, e, e + 1, nextTop, r0, g1, measure))
            break;
        ++e;
    }
    bool firstHasTab = false;
    AnalyseWordGaps(measure, *lines[s], firstHasTab, 0.0f, fonts, NeighboursOf(lines, s, neighbours));
    if (firstHasTab)
        return s;
    EarlyEndScan scan;
    size_t end = e;
    for (size_t i = s; i < e && end == e; ++i) {
        const EarlyEndScan::Verdict verdict = scan.Step(lines, i, rightBound, fonts, measure, neighbours);
        if (verdict == EarlyEndScan::Verdict::kEndsAtLine)
            end = i;
        else if (verdict == EarlyEndScan::Verdict::kEndsAfterNext)
            end = i + 1;
    }
    if (end == s + 1 && SplitsTwoLines(*lines[s], *lines[end]))
        end = s;
    return end;
}

// The paragraph sizes of the column by the rule grown whole; the column's
// lines stay where they are, their boxes recomputed as each paragraph forms,
// as the paragraph's box is.
std::vector<size_t> ParagraphSizesGrownWhole(CTextLine& column, float rightBound, float nextTop,
                                             FittedFontList& fonts, const LineNeighbourMap* neighbours)
{
    std::vector<CTextLine*> lines;
    for (CTextBase* object : column.childLines) {
        CTextLine* line = dynamic_cast<CTextLine*>(object);
        MarkBaselineShifts(*line);
        lines.push_back(line);
    }
    std::vector<size_t> sizes;
    for (size_t s = 0; s < lines.size();) {
        wordparagraphs::RepairLineHeight(lines, s, nextTop, pwtest::FakeMeasure);
        const size_t e = ParagraphEndGrownWhole(lines, s, rightBound, nextTop, fonts, neighbours);
        sizes.push_back(e - s + 1);
        for (; s <= e; ++s)
            if (!pwlayout::IsTable(lines[s]))
                RecomputeLineBox(*lines[s]);
    }
    return sizes;
}

// A column drawn at random from `seed`, the same for the same seed: short
// and long lines, indents, lines squeezed below their text's height, gaps of
// every kind, list markers and early-ending marks, another font, tables,
// narrow word gaps and wide ones that rows share as column gaps.
struct RandomColumn {
    std::unique_ptr<CTextPage> page;
    CTextLine* column = nullptr;
    float rightBound = 600;
    float nextTop = -1;

    explicit RandomColumn(unsigned seed)
    {
        std::mt19937 random(seed);
        const auto pick = [&](auto... choices) {
            const std::vector<std::common_type_t<decltype(choices)...>> all{choices...};
            return all[std::uniform_int_distribution<size_t>(0, all.size() - 1)(random)];
        };
        const auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
        const int count = std::uniform_int_distribution<int>(1, 24)(random);
        std::vector<CTextBase*> lines;
        std::vector<float> squeezes;  // of each line's height, once in its column
        int order = 0;
        float y = 100;
        for (int n = 0; n < count; ++n) {
            if (chance(0.04)) {
                lines.push_back(Table(50, y, 300, 30));
                squeezes.push_back(1.0f);
                y += 34;
                continue;
            }
            const float size = chance(0.85) ? 10.0f : pick(8.0f, 12.0f, 10.5f);
            float x = chance(0.7) ? 50.0f : pick(51.5f, 47.0f, 60.0f, 56.0f, 10.0f);
            const int words = chance(0.3) ? std::uniform_int_distribution<int>(1, 2)(random)
                                          : std::uniform_int_distribution<int>(3, 9)(random);
            std::vector<CTextWord*> line;
            for (int w = 0; w < words; ++w) {
                std::wstring text(std::uniform_int_distribution<size_t>(1, 8)(random), L'a');
                for (wchar_t& c : text)
                    c = static_cast<wchar_t>(L'a' + std::uniform_int_distribution<int>(0, 25)(random));
                if (w == 0 && chance(0.12))
                    text.front() = pick(L'-', L'\u2022', L'$', L'%', L'\u00B7', L'\u2026', L'&', L'>');
                if (w + 1 == words && chance(0.08))
                    text.back() = pick(L'\u201C', L'$', L'%', L'&', L'\u00B7');
                if (chance(0.05))
                    text.insert(text.size() / 2, 1, L'\u2022');
                CTextWord* word = Word(text, x, y, order++, size);
                if (chance(0.05))
                    word->style.fontName = L"Times";
                line.push_back(word);
                // One space, a sliver, or a gap to a column at 300 or beyond.
                const float space = 0.25f * size;
                x = word->x + word->width + (chance(0.8) ? space : pick(0.05f * space, 1.6f * space, 0.0f));
                if (chance(0.06))
                    x = std::max(x + 8 * space, pick(300.0f, 420.0f));
            }
            lines.push_back(RawLine(line));
            squeezes.push_back(chance(0.08) ? pick(0.3f, 0.1f) : 1.0f);
            y += chance(0.75) ? pick(14.0f, 14.0f, 12.0f, 14.4f) : pick(3.0f, 16.5f, 20.0f, 30.0f, 8.0f, -2.0f);
        }
        page = NewPage();
        page->blocks.push_back(Block({Column(lines)}));
        column = ChildLines(page->blocks.front()).front();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (squeezes[i] == 1.0f)
                continue;
            auto* line = dynamic_cast<CTextLine*>(lines[i]);
            line->height *= squeezes[i];
            for (CTextBase* word : line->children)
                word->height *= squeezes[i];
        }
        rightBound = pick(600.0f, 300.0f, 200.0f);
        nextTop = pick(-1.0f, y + 2, y + 20, 0.0f);
    }
};

// Everything the paragraph rule sets or reads in a line and its words, bit
// for bit.
std::vector<std::uint32_t> LineState(const CTextLine& line)
{
    std::vector<std::uint32_t> state;
    const auto add = [&](float value) { state.push_back(std::bit_cast<std::uint32_t>(value)); };
    add(line.x);
    add(line.y);
    add(line.width);
    add(line.height);
    state.push_back(line.uniformStyle ? 1 : 0);
    state.push_back(line.needsFitting ? 1 : 0);
    for (const CTextBase* child : line.children) {
        const auto* word = dynamic_cast<const CTextWord*>(child);
        if (word == nullptr)
            continue;
        add(word->x);
        add(word->y);
        add(word->width);
        add(word->height);
        add(word->tabPosition);
        state.push_back(static_cast<std::uint32_t>(word->spacesAfter));
    }
    return state;
}

// Growing a paragraph only as far as its cut looks gives the paragraphs,
// the word gaps, the repaired heights and the fitted fonts that growing it
// over the rest of the column first gave, column by column.
TEST(BuildColumnParagraphsTest, ParagraphsAreThoseOfTheRuleGrownWhole)
{
    int paragraphs = 0;
    int columns = 0;
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        SCOPED_TRACE(seed);
        RandomColumn expected(seed);
        RandomColumn actual(seed);
        const bool pageNeighbours = seed % 2 == 0;
        const LineNeighbourMap expectedNeighbours = FindLineNeighbours(*expected.page);
        const LineNeighbourMap actualNeighbours = FindLineNeighbours(*actual.page);
        FittedFontList expectedFonts;
        const std::vector<size_t> sizes =
            ParagraphSizesGrownWhole(*expected.column, expected.rightBound, expected.nextTop, expectedFonts,
                                     pageNeighbours ? &expectedNeighbours : nullptr);
        std::vector<CTextLine*> expectedLines = ChildLines(expected.column);

        FittedFontList actualFonts;
        BuildColumnParagraphs(pwtest::FakeMeasure, *actual.column, actual.rightBound, actual.nextTop, actualFonts,
                              pageNeighbours ? &actualNeighbours : nullptr);
        std::vector<size_t> actualSizes;
        std::vector<CTextLine*> actualLines;
        for (CTextLine* paragraph : ChildLines(actual.column)) {
            actualSizes.push_back(paragraph->childLines.size());
            for (CTextLine* line : ChildLines(paragraph))
                actualLines.push_back(line);
        }
        ASSERT_EQ(actualSizes, sizes);
        ASSERT_EQ(actualLines.size(), expectedLines.size());
        for (size_t i = 0; i < actualLines.size(); ++i)
            ASSERT_EQ(LineState(*actualLines[i]), LineState(*expectedLines[i])) << "line " << i;
        ASSERT_TRUE(actualFonts == expectedFonts);
        paragraphs += static_cast<int>(sizes.size());
        columns += sizes.size() > 1 ? 1 : 0;
    }
    // The columns drawn are not all one paragraph each.
    EXPECT_GT(columns, 1000);
    EXPECT_GT(paragraphs, 6000);
}

TEST(BuildColumnParagraphsTest, AWideGapIsATabOnlyWhereALineAboveOrBelowSharesIt)
{
    // 12-point words 6 pt a character, spaces 3 pt, lines 14 pt apart.
    struct Case {
        const char* name;
        std::vector<std::vector<std::pair<std::wstring, float>>> lines;  // words and their x
        std::vector<size_t> paragraphSizes;
        int tabs;
    } cases[] = {
        {"a justified line's five-space gap stays in its paragraph as spaces",
         {{{L"aaaa", 50}, {L"bbbb", 77}, {L"cccc", 104}, {L"dddd", 131}},
          {{L"eeee", 50}, {L"ffff", 89}, {L"gggg", 116}, {L"hh", 143}},
          {{L"ii", 50}}},
         {3},
         0},
        {"rows of two columns", {{{L"Name", 50}, {L"Value", 150}}, {{L"Size", 50}, {L"large", 150}}}, {1, 1}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int order = 0;
        auto* column = new CTextLine(nsPDFData::TEXT_KIND_LINE);
        float y = 100;
        for (const auto& words : c.lines) {
            std::vector<CTextWord*> line;
            for (const auto& [text, x] : words)
                line.push_back(Word(text, x, y, order++, 12));
            column->childLines.push_back(RawLine(line));
            y += 14;
        }
        std::unique_ptr<CTextLine> owner(column);
        FittedFontList fonts;
        BuildColumnParagraphs(pwtest::FakeMeasure, *column, 600, -1, fonts);
        std::vector<size_t> sizes;
        int tabs = 0;
        for (CTextLine* paragraph : ChildLines(column)) {
            sizes.push_back(paragraph->childLines.size());
            for (CTextLine* line : ChildLines(paragraph))
                for (CTextBase* child : line->children)
                    tabs += dynamic_cast<CTextWord*>(child)->spacesAfter == -1 ? 1 : 0;
        }
        EXPECT_EQ(sizes, c.paragraphSizes);
        EXPECT_EQ(tabs, c.tabs);
    }
}

TEST(BuildWordParagraphsTest, RowsInBlocksOfTheirOwnShareTheirColumnGaps)
{
    // Each row a block of its own: the neighbours are found across blocks.
    // A line far below shares nothing: it is no neighbour.
    int order = 0;
    auto page = NewPage();
    const auto row = [&](const wchar_t* name, const wchar_t* value, float y) {
        CTextLine* line = RawLine({Word(name, 50, y, order++, 12), Word(value, 150, y, order++, 12)});
        page->blocks.push_back(Block({Column({line})}));
    };
    row(L"Name", L"Value", 100);
    row(L"Size", L"large", 114);
    row(L"Left", L"alone", 300);
    BuildWordParagraphs(*page);
    std::vector<int> spaces;
    for (const CTextWord* word : AllWords(*page))
        if (word->text == L"Name" || word->text == L"Size" || word->text == L"Left")
            spaces.push_back(word->spacesAfter);
    EXPECT_EQ(spaces, (std::vector<int>{-1, -1, 25}));
}

TEST(BuildWordParagraphsTest, OutOfFlowLineGetsAParagraphInItsOwnColumn)
{
    auto page = NewPage();
    int order = 0;
    CTextLine* line = RawLine(Words(L"Side note", 500, 300, order));
    auto* item = new OutOfFlowItem;
    item->item = line;
    page->outOfFlow.push_back(item);
    BuildWordParagraphs(*page);
    ASSERT_EQ(item->item->kind, nsPDFData::TEXT_KIND_LINE);
    const std::vector<CTextLine*> paragraphs = ChildLines(item->item);
    ASSERT_EQ(paragraphs.size(), 1u);
    EXPECT_EQ(paragraphs[0]->kind, nsPDFData::TEXT_KIND_CONTAINER);
    EXPECT_EQ(paragraphs[0]->childLines.front(), line);
    EXPECT_EQ(paragraphs[0]->lineSpacingMode, 1);
    EXPECT_FLOAT_EQ(line->naturalHeight, 12);
    EXPECT_FLOAT_EQ(line->mainFontSize, 10);
}

// A vertical line of a Latin and an Arabic word whose box on the page is
// shorter than the Arabic word shaped: squeezed into that box the letters
// overprint, and a text box of that length clips the last word. Words are
// given in reading order; text turned by 90 degrees reads bottom to top.
TEST(BuildWordParagraphsTest, AVerticalLineKeepsItsLettersApartAndItsBoxHoldsIt)
{
    const std::wstring arabic = L"\u062D\u0628\u064A\u0628\u064A";
    struct Case {
        const char* name;
        int angle;
        std::wstring second;
        float firstY, secondY;  // tops of the 24 pt first word and 5 pt second word
        bool grows;
    } cases[] = {
        {"270, top to bottom: grows downward", 270, arabic, 60, 100, true},
        {"90, bottom to top: grows upward", 90, arabic, 86, 66, true},
        {"90 near the page's top: stops at the top", 90, arabic, 30, 10, true},
        {"Latin only, fits its box: unchanged", 270, L"hbebe", 60, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 12-point words: "habibi" measures 36 pt, the second word 30 pt.
        CTextWord* first = Word(L"habibi", 700, c.firstY, 1, 12);
        CTextWord* second = Word(c.second, 700, c.secondY, 2, 12);
        for (CTextWord* word : {first, second})
            word->width = 14;
        first->height = 24;
        second->height = c.grows ? 5 : 40;
        CTextLine* line = RawLine({first, second});
        auto page = NewPage();
        auto* item = new OutOfFlowItem;
        item->item = line;
        item->angle = c.angle;
        item->x = line->x;
        item->y = line->y;
        item->width = line->width;
        item->height = line->height;
        const float top = item->y;
        const float bottom = item->y + item->height;
        page->outOfFlow.push_back(item);
        BuildWordParagraphs(*page);

        EXPECT_GT(first->spacesAfter, 0) << "the gap between the words in reading order";
        const float length = WrittenLineLength(*line, pwtest::FakeMeasure);
        if (!c.grows) {
            EXPECT_FLOAT_EQ(item->y, top);
            EXPECT_FLOAT_EQ(item->height, bottom - top);
            continue;
        }
        EXPECT_GE(second->charSpacing, 0.0f);
        EXPECT_GE(first->charSpacing, -0.6f - 1e-4f);
        EXPECT_GT(length, bottom - top);
        EXPECT_GE(item->height + 1e-3f, length);
        if (c.angle == 270) {
            EXPECT_FLOAT_EQ(item->y, top);
        } else if (bottom - length >= 0) {
            EXPECT_FLOAT_EQ(item->y + item->height, bottom);
        } else {
            EXPECT_FLOAT_EQ(item->y, 0.0f);
        }
    }
}

}  // namespace
