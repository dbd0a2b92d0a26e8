#include "analysis/layout/WordParagraphs.h"

#include "analysis/layout/LineAssembly.h"

#include "tests/analysis/layout/LayoutTestPages.h"
#include "tests/support/FakeMeasure.h"

#include <gtest/gtest.h>

#include <functional>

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

// A paragraph grows over the rest of its column before it is cut back, so a
// long column of short paragraphs takes long: the cancel question is asked
// as each paragraph starts, and a yes ends the step at once with the lines
// left in one last paragraph, every line still held once.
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
