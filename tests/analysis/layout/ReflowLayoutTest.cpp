/*
 * Checks the reflow layout from single decisions up to whole pages: whether lines start or join a
 * paragraph, how columns, line heights and overlapping lines are merged, and in what order a
 * finished page reads. Pages and lines are built in memory from words with given positions and
 * sizes, so the rows of each table state the geometry and the expected answer. Two tests run the
 * reflow pass and its flow counterpart on the same input, to show that reflow keeps in the flow
 * what the other moves out. Whole pages go through LayoutReflowPage() before
 * BuildReflowParagraphs(), and an upside-down page is turned before both.
 */
#include "analysis/layout/ReflowLayout.h"
#include "analysis/layout/UprightPage.h"

#include "analysis/layout/Blocks.h"
#include "analysis/layout/LineAssembly.h"
#include "tests/analysis/layout/LayoutTestPages.h"

#include <gtest/gtest.h>

#include <memory>

using namespace layouttest;

namespace {

// The order counter starts again at zero for each line, so lines made here suit functions that
// compare positions, not a page that needs one running order. The caller owns the line.
std::unique_ptr<CTextLine> Line(const std::wstring& text, float x, float y, float size = 10.0f)
{
    int order = 0;
    return std::unique_ptr<CTextLine>(RawLine(Words(text, x, y, order, size)));
}

// Spaces do not break a run but other characters do. Four and three full stops across two words
// make the seven that are enough after "Intro", while the x in the last row leaves runs of three
// and four.
TEST(IsLeaderLineTest, RunsOfEqualLeaderCharacters)
{
    struct Case {
        const wchar_t* text;
        bool leader;
    } cases[] = {
        {L"Intro .......", true},           // seven full stops: the counter starts on a full stop
        {L"Intro ......", false},
        {L"Intro ---------", true},         // eight hyphens
        {L"Intro -------", false},          // seven hyphens are not enough
        {L"Intro ________", true},
        {L"Intro \u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7", true},
        {L"a-b .......", false},            // a hyphen came first: full stops need eight
        {L"Intro .... ...", true},          // the run goes on across words
        {L"Intro ...x....", false},
    };
    for (const Case& c : cases) {
        auto line = Line(c.text, 50, 100);
        // The cast to narrow characters serves the failure message only; characters outside ASCII
        // do not print as themselves.
        EXPECT_EQ(IsLeaderLine(*line), c.leader) << std::string(c.text, c.text + wcslen(c.text));
    }
}

TEST(StartsReflowParagraphTest, OneWordThirdLineIndentedOnlyForCjk)
{
    struct Case {
        const char* name;
        std::wstring text;
        float indent;
        bool starts;
    } cases[] = {
        {"CJK 10 pt in, box 4 wide", L"\u4e00\u4e8c", 10, true},
        {"CJK 11 pt in", L"\u4e00\u4e8c", 11, false},
        {"Latin 5 pt in", L"ab", 5, false},
        {"Latin 4 pt in", L"ab", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = Line(L"aaaa bbbb cccc dddd", 50, 100);
        auto b = Line(L"eeee ffff gggg hhhh", 50, 114);
        auto third = Line(c.text, 50 + c.indent, 128);
        auto* word = dynamic_cast<CTextWord*>(third->children.front());
        // The first character gets the same box width in every row, so a different answer for CJK
        // and Latin comes from the script and not from glyph widths.
        word->charBoxes.front().width = 4;
        EXPECT_EQ(StartsReflowParagraph(*a, b.get(), third.get()).starts, c.starts);
    }
}

TEST(StartsReflowParagraphTest, GapsDecideBetweenParagraphAndPair)
{
    struct Case {
        const char* name;
        float bY;
        float cY;
        ReflowStart expected;
    } cases[] = {
        {"even spacing", 114, 128, {true, true}},
        {"gap below B small and above 6 pt", 140, 158, {false, false}},  // h 28, l 6.x
        {"gap above A-B the smaller", 114, 140, {false, true}},           // h 2, l 14: ratio 7
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = Line(L"aaaa bbbb cccc dddd", 50, 100);
        auto b = Line(L"eeee ffff gggg hhhh", 50, c.bY);
        auto third = Line(L"iiii jjjj", 50, c.cY);
        EXPECT_EQ(StartsReflowParagraph(*a, b.get(), third.get()), c.expected);
    }
    // The last line of a column has no followers: null is accepted for both, and the line starts
    // nothing.
    auto a = Line(L"aaaa bbbb", 50, 100);
    EXPECT_FALSE(StartsReflowParagraph(*a, nullptr, nullptr).starts);
}

TEST(JoinsTwoLineParagraphTest, FirstLineMustReachNearTheColumnEdge)
{
    struct Case {
        float columnSlack;  // column right edge minus the first line's right edge
        bool joins;
    } cases[] = {{60, true}, {61, false}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columnSlack);
        auto p = Line(L"aaaa bbbb cccc", 50, 100);
        auto n = Line(L"dd ee", 50, 114);
        // The column edge is derived from the line's own right edge, so the slack is exact
        // whatever the text measures. The limit is inclusive: 60 still joins and 61 does not.
        EXPECT_EQ(JoinsTwoLineParagraph(*p, *n, p->x + p->width + c.columnSlack), c.joins);
    }
    // A leader line never joins, and nor does a short first line.
    auto leader = Line(L"Intro ..........", 50, 100);
    auto n = Line(L"dd", 50, 114);
    // The column ends exactly where the line does, a slack of 0 that joined in the table above.
    // The refusal therefore comes from the leader characters here, and from the shortness of the
    // line in the next check.
    EXPECT_FALSE(JoinsTwoLineParagraph(*leader, *n, leader->x + leader->width));
    auto shortLine = Line(L"abc", 50, 100);
    EXPECT_FALSE(JoinsTwoLineParagraph(*shortLine, *n, shortLine->x + shortLine->width));
}

// Walks block, column, paragraph and line, and joins the lines of a paragraph with "/". The casts
// are used unchecked, so the page must already have gone through BuildReflowParagraphs(), which
// puts in the paragraph level.
std::vector<std::wstring> ParagraphTexts(const CTextPage& page)
{
    std::vector<std::wstring> texts;
    for (CTextBase* block : page.blocks)
        for (CTextBase* column : dynamic_cast<CTextLine*>(block)->childLines)
            for (CTextBase* paragraph : dynamic_cast<CTextLine*>(column)->childLines) {
                // EXPECT is needed here because the ASSERT macros return without a value and do
                // not compile in a function that returns one.
                EXPECT_EQ(paragraph->kind, nsPDFData::TEXT_KIND_CONTAINER);
                std::wstring text;
                for (CTextBase* line : dynamic_cast<CTextLine*>(paragraph)->childLines)
                    text += (text.empty() ? L"" : L"/") + TextOf(*line);
                texts.push_back(text);
            }
    return texts;
}

// The body lines share a size and a step of 14, so they form one paragraph. The heading is larger,
// at 12, and the contents line is a leader line set 32 below, so both must stay single.
TEST(ReflowPageTest, HeadingStaysApartFromTheJustifiedParagraphBelow)
{
    auto page = NewPage();
    int order = 0;
    page->blocks.push_back(TextBlock(L"Heading text", 50, 80, order, 12));
    page->blocks.push_back(TextBlock(L"aaaa bbbb cccc dddd", 50, 100, order));
    page->blocks.push_back(TextBlock(L"eeee ffff gggg hhhh", 50, 114, order));
    page->blocks.push_back(TextBlock(L"iiii jjjj kkkk llll", 50, 128, order));
    page->blocks.push_back(TextBlock(L"Contents .........", 50, 160, order));
    // Taken before layout, so that it knows the page's words while they are all still in place.
    WordLedger ledger(*page);
    LayoutReflowPage(*page);
    BuildReflowParagraphs(*page);
    EXPECT_EQ(ParagraphTexts(*page),
              (std::vector<std::wstring>{L"Heading text", L"aaaa bbbb cccc dddd/eeee ffff gggg hhhh/iiii jjjj kkkk llll",
                                         L"Contents ........."}));
    EXPECT_TRUE(ledger.LostWords(*page).empty());
}

TEST(MergeReflowColumnsTest, ColumnsSideBySideCloserThanFourPointsMerge)
{
    struct Case {
        float gap;
        size_t columns;
    } cases[] = {{3, 1}, {5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        int order = 0;
        CTextLine* left = Column({RawLine(Words(L"left", 50, 100, order))});
        // The left word is taken to end at x 70, so the offset added here is the space between the
        // columns: 3 merges them and 5 keeps them apart.
        CTextLine* right = Column({RawLine(Words(L"right", 70 + c.gap, 100, order))});
        std::unique_ptr<CTextLine> block(Block({left, right}));
        MergeReflowColumns(*block);
        EXPECT_EQ(block->childLines.size(), c.columns);
    }
}

TEST(EqualizeSameFontLineHeightsTest, TallerBlockTakesTheShortersBox)
{
    int order = 0;
    std::unique_ptr<CTextLine> first(TextBlock(L"one", 50, 100, order));
    std::unique_ptr<CTextLine> second(TextBlock(L"two", 80, 98, order));
    // Block and column get the same height by hand, as a block's box would otherwise disagree with
    // its column. The second block below is made 20 high in the same way and starts at 98, against
    // 12 and 100 here.
    first->height = first->childLines.front()->height = 12;
    CTextLine* column = dynamic_cast<CTextLine*>(second->childLines.front());
    column->height = second->height = 20;
    EqualizeSameFontLineHeights(*first, *second);
    EXPECT_FLOAT_EQ(second->y, 100);
    EXPECT_FLOAT_EQ(second->height, 12);
    EXPECT_FLOAT_EQ(column->childLines.front()->height, 12);
    // The new box has to reach down to the words; moving only the block and its line would leave
    // the word at 98.
    EXPECT_FLOAT_EQ(dynamic_cast<CTextLine*>(column->childLines.front())->children.front()->y, 100);
}

// The initial is 24 points and starts at 100, which makes it 28.8 high; the rest of the line
// starts at 112 and is 12 high. The expected boxes show which of the two the joined line took
// over.
TEST(AssembleReflowLinesTest, TallInitialJoinsItsLineInsteadOfLeavingTheFlow)
{
    struct Case {
        const char* name;
        std::wstring initial;
        bool reflow;
        size_t outOfFlow;
        float lineY;  // of the joined line; unused for a drop cap
        float lineHeight;
    } cases[] = {
        // A one-letter initial would be a drop cap: the joined line takes the
        // smaller text's y and height.
        {"drop-cap initial, reflow", L"T", true, 0u, 112, 12},
        {"long tall word, reflow", L"Wonderful", true, 0u, 100, 28.8f},
        {"drop-cap initial, flow", L"T", false, 1u, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = NewPage();
        int order = 0;
        CTextLine* initial = TextBlock(c.initial, 50, 100, order, 24);
        page->blocks.push_back(initial);
        // Starts 1 to the right of the initial's measured end, so both lengths of initial leave
        // the same gap.
        page->blocks.push_back(TextBlock(L"he story", initial->x + initial->width + 1, 112, order));
        WordLedger ledger(*page);
        if (c.reflow)
            AssembleReflowLines(*page);
        else
            AssembleLines(*page);
        EXPECT_EQ(page->outOfFlow.size(), c.outOfFlow);
        // Has to stop the test on failure, since the lines below reach into the first block.
        ASSERT_EQ(page->blocks.size(), 1u);
        EXPECT_TRUE(ledger.LostWords(*page).empty());
        if (c.outOfFlow != 0)
            continue;
        const CTextBase* line = At(page->blocks, {0, 0, 0});
        EXPECT_EQ(TextOf(*line), c.initial + L" he story");
        EXPECT_FLOAT_EQ(line->y, c.lineY);
        EXPECT_FLOAT_EQ(line->height, c.lineHeight);
        // The block must shrink to the joined line: if it kept the initial's old box, later passes
        // that compare blocks would see a taller one.
        EXPECT_EQ(page->blocks.front()->Box(), line->Box());
    }
}

TEST(ResolveReflowOverlappingLinesTest, NothingLeavesTheFlow)
{
    struct Case {
        const char* name;
        bool reflow;
        bool table;
        size_t lines;
        size_t outOfFlow;
    } cases[] = {
        // A line three times taller beside a smaller one: joined on reflow
        // pages, moved out of the flow on flow pages.
        {"tall beside small, reflow", true, false, 1u, 0u},
        {"tall beside small, flow", false, false, 1u, 1u},
        // A table lying over a line is passed over on reflow pages.
        {"table over a line, reflow", true, true, 2u, 0u},
        {"table over a line, flow", false, true, 1u, 1u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = NewPage();
        int order = 0;
        // The cast gives both branches of the conditional a common type, as a table pointer and a
        // line pointer do not convert to each other. The table spans y 95 to 125 and so covers the
        // height of the small line at 110, though it ends at x 90, left of the text.
        CTextBase* first = c.table ? static_cast<CTextBase*>(Table(50, 95, 40, 30))
                                   : RawLine(Words(L"Big", 50, 100, order, 30));
        CTextLine* small = RawLine(Words(L"small text", 100, 110, order));
        page->blocks.push_back(Block({Column({first, small})}));
        WordLedger ledger(*page);
        if (c.reflow)
            ResolveReflowOverlappingLines(*page);
        else
            ResolveOverlappingLines(*page);
        EXPECT_EQ(page->outOfFlow.size(), c.outOfFlow);
        const CTextBase* column = At(page->blocks, {0, 0});
        ASSERT_NE(column, nullptr);
        // A table left in the column counts as an entry too, which is why the reflow row with a
        // table expects two.
        EXPECT_EQ(LineTexts(*column).size(), c.lines);
        EXPECT_TRUE(ledger.LostWords(*page).empty());
        if (c.reflow && !c.table) {
            EXPECT_EQ(LineTexts(*column), std::vector<std::wstring>{L"Big small text"});
        }
    }
}

// A page turned by 180 degrees draws its lines from the page's bottom up and
// each line's words from right to left: a book wrote its words in reverse.
TEST(ReflowUpsideDownTest, APageTurnedHalfWayReadsInItsOwnOrder)
{
    struct Case {
        const char* name;
        bool turned;                        // words drawn right to left, lines bottom up
        std::wstring extra;                 // a word added at the end of every line
        bool upsideDown;
        std::vector<std::wstring> texts;    // the page's line texts after layout
    } cases[] = {
        {"upright", false, L"", false, {L"one two three", L"four five six"}},
        {"turned", true, L"", true, {L"one two three", L"four five six"}},
        {"turned right-to-left text is no sign", true, L"\u062D\u0628", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = NewPage(600, 800);
        const std::vector<std::vector<std::wstring>> lines = {{L"one", L"two", L"three"},
                                                              {L"four", L"five", L"six"}};
        int order = 0;
        for (size_t l = 0; l < lines.size(); ++l) {
            std::vector<std::wstring> texts = lines[l];
            if (!c.extra.empty())
                texts.push_back(c.extra);
            std::vector<CTextWord*> words;
            for (size_t w = 0; w < texts.size(); ++w) {
                // Upright: left to right from (100, 100 + 14 l). Turned: the
                // same boxes turned about the page's centre.
                CTextWord* word = Word(texts[w], 100 + 40.0f * static_cast<float>(w), 100 + 14.0f * l, ++order);
                if (c.turned) {
                    // A half turn about the centre of the 600 by 800 page. A word 12 high at y 100
                    // moves to 688 and one on the next line, at 114, to 674, so the first line now
                    // lies lowest. Width and height are subtracted because x and y name the box's
                    // top left corner, which the turn makes the opposite one.
                    word->x = 600 - word->x - word->width;
                    word->y = 800 - word->y - word->height;
                }
                words.push_back(word);
            }
            page->blocks.push_back(LineBlock(words));
        }
        EXPECT_EQ(ReadsUpsideDown(*page), c.upsideDown);
        // The right-to-left row checks the detection only: words drawn from right to left are
        // normal for such text, so the page must not be turned, and no reading order is stated.
        if (c.texts.empty())
            continue;
        // Turning comes before layout, which sorts lines and words by position and would otherwise
        // fix the reversed order.
        if (c.upsideDown)
            TurnUpsideDownPage(*page);
        LayoutReflowPage(*page);
        BuildReflowParagraphs(*page);
        std::vector<std::wstring> texts;
        const std::list<CTextBase*> blocks = ContentBlocks(*page);
        for (size_t b = 0; b < blocks.size(); ++b)
            for (const std::wstring& text : FlowLineTexts(*At(blocks, {b, 0})))
                texts.push_back(text);
        EXPECT_EQ(texts, c.texts);
    }
}

}  // namespace
