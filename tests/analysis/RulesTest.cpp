/*
 * Exercises the code that turns stroked rules and filled rectangles on a page into underline,
 * strike-through and highlight marks on a word. Most tests put path groups on a one-word page, run
 * collection and then application through one helper, and read the result from the word's style
 * and from the isDecoration mark on the path group. The other checks call the collecting step or a
 * geometric predicate directly. The shape builders give segments and groups different alpha and
 * colour values, so a test can tell which of the two a result matches.
 */
#include "analysis/Rules.h"

#include "model/PageRecords.h"
#include "model/TextPage.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using nsPDFData::CTextLine;
using nsPDFData::CTextPage;
using nsPDFData::CTextWord;

// A page holding one word at (100, 100), 50 x 12, in one block, line and raw line.
struct WordPage {
    WordPage()
    {
        page.width = 612;
        page.height = 792;
        auto* block = new CTextLine(nsPDFData::TEXT_KIND_BLOCK);
        auto* line = new CTextLine(nsPDFData::TEXT_KIND_LINE);
        auto* raw = new CTextLine(nsPDFData::TEXT_KIND_RAW_LINE);
        word = new CTextWord();
        word->text = L"word";
        // Every level gets the same box, so the expected results hold whichever level the
        // measuring uses. The casts give the braced list one common element type, which the loop
        // needs.
        for (nsPDFData::CTextBase* item : {static_cast<nsPDFData::CTextBase*>(block), static_cast<nsPDFData::CTextBase*>(line),
                                           static_cast<nsPDFData::CTextBase*>(raw), static_cast<nsPDFData::CTextBase*>(word)})
            item->SetBox(RectF{100, 100, 50, 12});
        raw->children.push_back(word);
        line->childLines.push_back(raw);
        block->childLines.push_back(line);
        page.blocks.push_back(block);
    }

    // Collects and applies the decorations as the page conversion does.
    void Decorate(bool leaveOutRectangles)
    {
        // Both lists start empty on each call: CollectRules fills them and ApplyRuleDecorations
        // reads them, so the order is fixed, and both must get the same flag.
        std::vector<PathGroup*> rules;
        std::vector<PathGroup*> rectangles;
        CollectRules(page, rules, rectangles, leaveOutRectangles);
        ApplyRuleDecorations(leaveOutRectangles, rectangles, page, rules);
    }

    CTextPage page;
    // Points at the node inside the page's tree, so a test can read the word after Decorate
    // without walking the blocks.
    CTextWord* word = nullptr;
};

// The longer side sets the direction, and a square counts as vertical. Rule(100, 113, 50, 1) thus
// runs from (100, 113) to (150, 113), and its height of 1 survives only in the box.
ShapeSegment* Segment(float x, float y, float w, float h, bool stroked)
{
    auto* s = new ShapeSegment();
    s->startX = s->control1X = s->control2X = x;
    s->startY = s->control1Y = s->control2Y = y;
    s->endX = x + (w > h ? w : 0);
    s->endY = y + (w > h ? 0 : h);
    s->x = x;
    s->y = y;
    s->width = w;
    s->height = h;
    s->stroked = stroked;
    s->alpha = stroked ? 255 : 0;
    s->lineWidth = 1;
    return s;
}

// A stroked line as the import leaves it: the box holds the line width.
PathGroup* Rule(float x, float y, float w, float h, int dash = 0, double red = 0)
{
    auto* g = new PathGroup();
    g->filled = false;
    g->alpha = 0;
    g->x = x - 0.5f;
    g->y = y - 0.5f;
    g->width = w + 0.5f;
    g->height = h + 0.5f;
    ShapeSegment* s = Segment(x, y, w, h, true);
    s->dashStyle = dash;
    s->red = red;
    g->segments.push_back(s);
    return g;
}

// A filled rectangle with 1-point sides, as the import leaves it.
PathGroup* FilledRect(float x, float y, float w, float h, double r, double g, double b)
{
    auto* group = new PathGroup();
    group->filled = true;
    group->alpha = 255;
    group->red = r;
    group->green = g;
    group->blue = b;
    group->x = x;
    group->y = y;
    group->width = w;
    group->height = h;
    group->segments = {Segment(x, y, w, 1, false), Segment(x + w, y, 1, h, false), Segment(x, y + h, w, 1, false),
                       Segment(x, y, 1, h, false)};
    return group;
}

// A default value means no decoration, which is what {} stands for in the case table.
struct Decoration {
    bool underline = false;
    int underlineKind = 0;
    bool strike = false;
    int strikeKind = 0;
    bool operator==(const Decoration&) const = default;
};

// Lets GoogleTest print a failed comparison readably, such as "underline 1/2, strike 0/0".
std::ostream& operator<<(std::ostream& out, const Decoration& d)
{
    return out << "underline " << d.underline << "/" << d.underlineKind << ", strike " << d.strike << "/"
               << d.strikeKind;
}

TEST(RulesTest, UnderlinesAndStrikeThroughs)
{
    // Underline kinds are 1 single, 2 double and 3 dashed; strike kinds are 1 single and 2 double.
    // In the last case a height of 5.5 plus the half point added by Rule makes the 6 points named
    // in the label.
    struct Case {
        const char* what;
        std::vector<PathGroup*> rules;
        Decoration expected;
    };
    // The word's box runs from y 100 to 112.
    Case cases[] = {
        {"one rule 1 point below: single", {Rule(100, 113, 50, 1)}, {true, 1, false, 0}},
        {"a dashed rule: dashed", {Rule(100, 113, 50, 1, 2)}, {true, 3, false, 0}},
        {"two rules: double", {Rule(100, 113, 50, 1), Rule(100, 113.5f, 50, 1)}, {true, 2, false, 0}},
        {"through the middle: strike", {Rule(98, 106, 54, 1)}, {false, 0, true, 1}},
        {"two through the middle: double strike", {Rule(98, 105, 54, 1), Rule(98, 107, 54, 1)}, {false, 0, true, 2}},
        {"3 points below: nothing", {Rule(100, 115, 50, 1)}, {}},
        {"half the word: nothing", {Rule(100, 113, 25, 1)}, {}},
        {"6 points high: nothing", {Rule(100, 113, 50, 5.5f)}, {}},
    };
    for (Case& c : cases) {
        WordPage p;
        p.page.pathGroups = c.rules;
        p.Decorate(false);
        const TextStyle& s = p.word->style;
        EXPECT_EQ((Decoration{s.underline, s.underlineKind, s.strike, s.strikeKind}), c.expected) << c.what;
        const bool decorated = c.expected.underline || c.expected.strike;
        // A rule that decorates nothing must also stay unmarked.
        EXPECT_EQ(p.page.pathGroups.front()->isDecoration, decorated) << c.what;
    }
}

TEST(RulesTest, UnderlineTakesTheRuleColour)
{
    WordPage p;
    // The red of 200 is set on the segment only, and the group's alpha is 0, so the expected 200
    // and 255 match the segment's values.
    p.page.pathGroups = {Rule(100, 113, 50, 1, 0, 200)};
    p.Decorate(true);  // the 72-dpi loaders still mark underlines
    EXPECT_TRUE(p.word->style.underline);
    EXPECT_EQ(p.word->style.ruleRed, 200.0);
    EXPECT_EQ(p.word->style.ruleAlpha, 255.0);
}

TEST(RulesTest, LineMeetingAVerticalBarIsNoRule)
{
    WordPage p;
    // The bar covers y 80 to 140 at x 100, so the rule starting at (100, 113) touches it. The rule
    // at x 300 has the same size and height but stands clear, and is the only one collected.
    PathGroup* bar = Rule(100, 80, 1, 60);
    p.page.pathGroups = {bar, Rule(100, 113, 50, 1), Rule(300, 113, 50, 1)};
    std::vector<PathGroup*> rules, rectangles;
    CollectRules(p.page, rules, rectangles, false);
    // Asserted rather than expected, because the next line reads rules[0].
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0]->segments[0]->x, 300.0f);
    EXPECT_TRUE(IsPartOfVerticalBar(p.page.pathGroups, *p.page.pathGroups[1]->segments[0]));
}

TEST(RulesTest, ThinRectangles)
{
    struct Case {
        float w, h;
        bool expected;
    };
    // Thinness counts in either direction, and small sizes qualify too: 6 x 2 passes while the 5 x
    // 5 square does not.
    for (const Case& c : {Case{5, 5, false}, Case{100, 10, true}, Case{10, 100, true}, Case{6, 2, true}}) {
        std::unique_ptr<PathGroup> g(FilledRect(10, 10, c.w, c.h, 0, 0, 0));
        EXPECT_EQ(IsThinRectanglePath(*g), c.expected) << c.w << " x " << c.h;
    }
    std::unique_ptr<PathGroup> three(FilledRect(10, 10, 100, 10, 0, 0, 0));
    // The 100 x 10 shape passes above with four sides, so only the missing one can change the
    // answer. The segment must be handed over before pop_back, after which back() would name
    // another side.
    DeleteShapeSegment(three->segments.back());
    three->segments.pop_back();
    EXPECT_FALSE(IsThinRectanglePath(*three));
}

TEST(RulesTest, Highlights)
{
    struct Case {
        const char* what;
        double r, g, b;
        float height;
        bool leaveOutRectangles;
        bool highlighted;
    };
    // The band spans x 98 to 152 and starts at y 99. A height of 13 ends level with the word at
    // 112, while 16 reaches 115. The last case repeats the first with only the flag changed.
    const Case cases[] = {
        {"yellow behind the word", 255, 255, 0, 13, false, true},
        {"white behind the word", 250, 250, 250, 13, false, false},
        {"yellow, much taller than the word", 255, 255, 0, 16, false, false},
        {"yellow in the 72-dpi loaders", 255, 255, 0, 13, true, false},
    };
    for (const Case& c : cases) {
        WordPage p;
        p.page.pathGroups = {FilledRect(98, 99, 54, c.height, c.r, c.g, c.b)};
        p.Decorate(c.leaveOutRectangles);
        EXPECT_EQ(p.word->highlighted, c.highlighted) << c.what;
        EXPECT_EQ(p.page.pathGroups[0]->isDecoration, c.highlighted) << c.what;
        if (c.highlighted) {
            EXPECT_EQ(p.word->highlightRed, c.r);
            EXPECT_EQ(p.word->highlightBlue, c.b);
            EXPECT_EQ(p.word->highlightAlpha, 255.0);
        }
    }
}

// A table cell filled as a whole and again behind its text: the inner band
// shows nothing the cell does not, and once highlighted only the rows whose
// text happened to fill it, in a far-off highlight colour. A band of its own
// colour on a differently filled cell stays a highlight.
TEST(RulesTest, BandOnAFillOfItsOwnColourIsNoHighlight)
{
    struct Case {
        const char* what;
        double cellR, cellG, cellB;
        RectF cell;
        bool highlighted;
    };
    // The first two cells span x 92 to 172 and enclose the band, which runs from 98 to 152. The
    // third starts at 160, so it shares the band's colour without lying behind it.
    const Case cases[] = {
        {"peach band in a peach cell", 254, 203, 152, RectF{92, 99, 80, 13}, false},
        {"peach band in a grey cell", 200, 200, 200, RectF{92, 99, 80, 13}, true},
        {"peach cell beside the band", 254, 203, 152, RectF{160, 99, 80, 13}, true},
    };
    for (const Case& c : cases) {
        WordPage p;
        p.page.pathGroups = {FilledRect(c.cell.x, c.cell.y, c.cell.width, c.cell.height, c.cellR, c.cellG, c.cellB),
                             FilledRect(98, 99, 54, 13, 254, 203, 152)};
        p.Decorate(false);
        EXPECT_EQ(p.word->highlighted, c.highlighted) << c.what;
        EXPECT_EQ(p.page.pathGroups[1]->isDecoration, c.highlighted) << c.what;
        // The cell must never be marked, not even the grey one that covers the whole word.
        EXPECT_FALSE(p.page.pathGroups[0]->isDecoration) << c.what;
    }
}

}  // namespace
