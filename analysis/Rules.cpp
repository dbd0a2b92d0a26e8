#include "analysis/Rules.h"

#include "analysis/BoxGrid.h"

#include "model/PageRecords.h"
#include "model/TextPage.h"

#include <algorithm>
#include <cmath>

using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextWord;

namespace {

RectF SegmentBox(const ShapeSegment& s)
{
    return RectF{s.x, s.y, s.width, s.height};
}

RectF GroupBox(const PathGroup& g)
{
    return RectF{g.x, g.y, g.width, g.height};
}

const CTextLine* AsLine(const CTextBase* item)
{
    return dynamic_cast<const CTextLine*>(item);
}

// The decoration a rule gives a word it spans: a line through the word strikes
// it, one at most 2 points below underlines it.
void DecorateWord(CTextWord& word, const ShapeSegment& rule, bool& decorated)
{
    RectF overlap;
    RectIntersection(SegmentBox(rule), word.Box(), overlap);
    if (!(word.y < rule.y) || !(overlap.width > 0.6f * word.width))
        return;
    TextStyle& style = word.style;
    if (rule.y < word.y + 0.6f * word.height) {
        style.strikeKind = style.strike ? 2 : 1;
        style.strike = true;
    } else if (rule.y < word.y + word.height + 2.0f) {
        style.underlineKind = style.underline ? 2 : (rule.dashStyle != 0 ? 3 : 1);
        style.underline = true;
        style.ruleRed = rule.red;
        style.ruleGreen = rule.green;
        style.ruleBlue = rule.blue;
        style.ruleAlpha = rule.alpha;
    } else {
        return;
    }
    decorated = true;
}

// Decorates the words of one block's lines that the rule `s` spans.
void MarkRuleInBlock(const ShapeSegment& s, const CTextLine& block, bool& decorated)
{
    for (CTextBase* lineItem : block.childLines) {
        const CTextLine* line = AsLine(lineItem);
        if (!line || s.x > line->x + line->width)
            continue;
        if (s.x + s.width < line->x)
            break;
        for (CTextBase* rawItem : line->childLines) {
            const CTextLine* raw = AsLine(rawItem);
            if (!raw || s.y > raw->y + raw->height + 2.0f)
                continue;
            if (s.y < raw->y)
                break;
            if (s.y < raw->y + raw->height * 0.2f || raw->x > s.x + 3.0f || s.x + s.width - 6.0f > raw->x + raw->width)
                continue;
            for (CTextBase* wordItem : raw->children) {
                auto* word = dynamic_cast<CTextWord*>(wordItem);
                if (!word || s.x > word->x + word->width)
                    continue;
                if (s.x + s.width < word->x)
                    break;
                DecorateWord(*word, s, decorated);
            }
        }
    }
}

// A rule reaches the blocks whose top lies above it and whose bottom lies
// less than 2 points above it.
bool RuleMissesBlock(const ShapeSegment& s, const CTextLine& block)
{
    return s.y > block.y + block.height + 2.0f;
}

bool RuleAboveBlock(const ShapeSegment& s, const CTextLine& block)
{
    return s.y < block.y;
}

void MarkOneRule(PathGroup& group, nsPDFData::CTextPage& page)
{
    const ShapeSegment& s = *group.segments.front();
    bool decorated = false;
    for (CTextBase* blockItem : page.blocks) {
        const CTextLine* block = AsLine(blockItem);
        if (!block || RuleMissesBlock(s, *block))
            continue;
        if (RuleAboveBlock(s, *block))
            break;
        MarkRuleInBlock(s, *block, decorated);
    }
    if (decorated)
        group.isDecoration = true;
}

// Highlights the words of one block's lines that the filled rectangle `g`
// lies behind.
void HighlightInBlock(const PathGroup& g, const CTextLine& block, bool& highlighted)
{
    const RectF box = GroupBox(g);
    const bool coloured = g.red < 240.0 || g.green < 240.0 || g.blue < 240.0;
    for (CTextBase* lineItem : block.childLines) {
        const CTextLine* line = AsLine(lineItem);
        if (!line || box.x > line->x + line->width)
            continue;
        if (box.x + box.width < line->x)
            break;
        for (CTextBase* rawItem : line->childLines) {
            const CTextLine* raw = AsLine(rawItem);
            if (!raw || box.y > raw->y + raw->height * 0.5f)
                continue;
            if (box.y + box.height < raw->y)
                break;
            RectF overlap;
            RectIntersection(box, raw->Box(), overlap);
            if (overlap.height < 0.7f * std::max(box.height, raw->height) || raw->x > box.x + 3.0f ||
                box.x + box.width - 6.0f > raw->x + raw->width)
                continue;
            for (CTextBase* wordItem : raw->children) {
                auto* word = dynamic_cast<CTextWord*>(wordItem);
                if (!word || box.x > word->x + word->width)
                    continue;
                if (box.x + box.width < word->x)
                    break;
                RectIntersection(box, word->Box(), overlap);
                if (overlap.width > 0.8f * word->width && coloured && word->height > 0.8f * box.height) {
                    word->highlighted = true;
                    word->highlightRed = g.red;
                    word->highlightGreen = g.green;
                    word->highlightBlue = g.blue;
                    word->highlightAlpha = g.alpha;
                    highlighted = true;
                }
            }
        }
    }
}

// A rectangle reaches the blocks whose top lies above its bottom and whose
// upper half reaches down to its top.
bool RectangleMissesBlock(const PathGroup& g, const CTextLine& block)
{
    return g.y > block.y + block.height * 0.5f;
}

bool RectangleAboveBlock(const PathGroup& g, const CTextLine& block)
{
    return g.y + g.height < block.y;
}

void HighlightWith(PathGroup& g, nsPDFData::CTextPage& page)
{
    bool highlighted = false;
    for (CTextBase* blockItem : page.blocks) {
        const CTextLine* block = AsLine(blockItem);
        if (!block || RectangleMissesBlock(g, *block))
            continue;
        if (RectangleAboveBlock(g, *block))
            break;
        HighlightInBlock(g, *block, highlighted);
    }
    if (highlighted)
        g.isDecoration = true;
}

// The page's blocks sorted by y, so that a rule or a rectangle is compared
// with the blocks at its height only: a page of many cells holds many of
// both. The walks over the page above stop at the first block below the
// rule, and skip the blocks it does not reach; on blocks in y order of
// sound boxes that is every block whose top lies above the rule's bottom and
// which reaches down to its top, which a search by y finds. Blocks that are
// not in that order, or of a box not sound, leave the walks as they were.
class BlocksByY {
public:
    explicit BlocksByY(const nsPDFData::CTextPage& page)
    {
        for (CTextBase* item : page.blocks) {
            const CTextLine* block = AsLine(item);
            if (!block)
                continue;
            if (!std::isfinite(block->y) || !std::isfinite(block->height) || block->height < 0.0f ||
                (!blocks_.empty() && block->y < blocks_.back()->y)) {
                sound_ = false;
                return;
            }
            if (block->height > kTallest)
                tall_.push_back(block);
            blocks_.push_back(block);
        }
    }

    bool Sound() const { return sound_; }

    // Calls `visit(block)` for each block, among others, whose top lies at
    // most `bottom` and whose y plus `reach` times its height plus `extra`
    // reaches `top` (with reach and extra not negative).
    template <class Visit>
    void ForEachNear(float top, float bottom, float reach, float extra, Visit&& visit) const
    {
        if (!std::isfinite(top) || !std::isfinite(bottom)) {
            for (const CTextLine* block : blocks_)
                visit(*block);
            return;
        }
        const float margin = 1.0f + 1e-5f * std::fabs(top);
        const float lowest = top - reach * kTallest - extra - margin;
        const auto byY = [](const CTextLine* block, float y) { return block->y < y; };
        auto it = std::lower_bound(blocks_.begin(), blocks_.end(), lowest, byY);
        const auto end = std::upper_bound(blocks_.begin(), blocks_.end(), bottom,
                                          [](float y, const CTextLine* block) { return y < block->y; });
        for (const CTextLine* block : tall_)
            if (block->y < lowest)
                visit(*block);
        for (; it < end; ++it)
            visit(**it);
    }

private:
    // Blocks taller than this are asked by every rule and rectangle.
    static constexpr float kTallest = 100.0f;
    std::vector<const CTextLine*> blocks_;
    std::vector<const CTextLine*> tall_;
    bool sound_ = true;
};

constexpr float kOwnColourEdge = 0.5f;

// Whether `g` lies inside another rectangle `h` filled with the same
// colour. Such a band changes nothing on the page (a table cell filled once
// as a whole and once behind its text): the words were on that colour
// already, and taking the band as a highlight would mark only the rows
// whose text happens to fill it, in the nearest highlight colour rather than
// the fill's own.

bool LiesOnColourOf(const PathGroup& g, const PathGroup* h)
{
    const auto same = [](double a, double b) { return std::fabs(a - b) < 1.0; };
    if (h == nullptr || h == &g || h->hasClip)
        return false;
    if (!same(h->red, g.red) || !same(h->green, g.green) || !same(h->blue, g.blue) || !same(h->alpha, g.alpha))
        return false;
    return h->x <= g.x + kOwnColourEdge && h->y <= g.y + kOwnColourEdge &&
           h->x + h->width >= g.x + g.width - kOwnColourEdge && h->y + h->height >= g.y + g.height - kOwnColourEdge;
}

// The rectangles filed by place, so that each asks only those around it:
// a rectangle that holds `g` (within the edge) meets g's box grown by the
// edge, so only those are asked.
class RectanglesByPlace {
public:
    explicit RectanglesByPlace(const std::vector<PathGroup*>& rectangles)
    {
        for (const PathGroup* h : rectangles) {
            if (h == nullptr || h->hasClip)
                continue;
            filed_.push_back(h);
            grid_.Add(GroupBox(*h));
        }
    }

    bool LiesOnItsOwnColour(const PathGroup& g)
    {
        // Grown by more than the edge, so that rounding never loses one.
        const float grow = 2.0f * kOwnColourEdge + 1e-5f * (std::fabs(g.x) + std::fabs(g.y) + std::fabs(g.width) +
                                                              std::fabs(g.height));
        const RectF near{g.x - grow, g.y - grow, g.width + 2.0f * grow, g.height + 2.0f * grow};
        return grid_.ForEachNear(near, [&](std::size_t id) { return LiesOnColourOf(g, filed_[id]); });
    }

private:
    std::vector<const PathGroup*> filed_;
    BoxGrid grid_;
};

// The single stroked near-vertical lines of a page: bars beside which a short
// rule is part of a frame, not an underline.
std::vector<const ShapeSegment*> VerticalBars(const std::vector<PathGroup*>& groups)
{
    constexpr double kPi = 3.14159265359;
    std::vector<const ShapeSegment*> bars;
    for (const PathGroup* v : groups) {
        if (!v || v->filled || v->segments.size() != 1)
            continue;
        const ShapeSegment& t = *v->segments.front();
        if (t.curved || !t.stroked || !(t.alpha > 0.0) || !(t.height > 3.0f) || !(t.height > t.width))
            continue;
        const double angle = std::atan(double(t.height) / double(t.width)) * 180.0 / kPi;
        if (angle > 80.0 && angle < 100.0)
            bars.push_back(&t);
    }
    return bars;
}

// IsPartOfVerticalBar with the page's bars found once (VerticalBars).
bool IsPartOfVerticalBar(const std::vector<const ShapeSegment*>& bars, const ShapeSegment& s)
{
    for (const ShapeSegment* t : bars) {
        if (t->y - 3.0f < s.y && s.y < t->y + t->height + 3.0f &&
            (std::fabs(s.x - t->x) < 3.0f || std::fabs(s.x + s.width - t->x) < 3.0f))
            return true;
    }
    return false;
}

}  // namespace

bool IsPartOfVerticalBar(const std::vector<PathGroup*>& groups, const ShapeSegment& s)
{
    return IsPartOfVerticalBar(VerticalBars(groups), s);
}

bool IsThinRectanglePath(const PathGroup& g)
{
    const size_t n = g.segments.size();
    if (n != 4 && n != 5)
        return false;
    if (g.width < 6.0f && g.height < 6.0f)
        return false;
    const ShapeSegment& s0 = *g.segments[0];
    const ShapeSegment& s1 = *g.segments[1];
    const ShapeSegment& s2 = *g.segments[2];
    const ShapeSegment& s3 = *g.segments[3];
    if (s0.curved || s1.curved || s2.curved || s3.curved)
        return false;
    if (s0.width > s0.height)
        return std::fabs(s0.width - s2.width) <= 3.0f && std::fabs(s1.height - s3.height) <= 3.0f &&
               s0.height <= 3.0f && s2.height <= 3.0f && s1.width <= 3.0f && s3.width <= 3.0f &&
               std::fabs(std::fabs(s0.y - s2.y) - s1.height) <= 3.0f;
    return std::fabs(s0.height - s2.height) <= 3.0f && std::fabs(s1.width - s3.width) <= 3.0f &&
           s0.width <= 3.0f && s2.width <= 3.0f && s1.height <= 3.0f && s3.height <= 3.0f &&
           std::fabs(std::fabs(s0.x - s2.x) - s1.width) <= 3.0f;
}

void CollectRules(nsPDFData::CTextPage& page, std::vector<PathGroup*>& rules, std::vector<PathGroup*>& rectangles,
                  bool leaveOutRectangles)
{
    // Found once: testing every rule against every path is quadratic on
    // pages drawn from thousands of strokes.
    const std::vector<const ShapeSegment*> bars = VerticalBars(page.pathGroups);
    for (PathGroup* g : page.pathGroups) {
        if (g->segments.size() == 1) {
            const ShapeSegment& s = *g->segments.front();
            if (!s.curved && s.stroked && s.alpha != 0.0 && s.width >= 3.0f && !IsPartOfVerticalBar(bars, s))
                rules.push_back(g);
        } else if (!leaveOutRectangles && g->filled && g->alpha != 0.0 && !g->hasClip && IsThinRectanglePath(*g)) {
            rectangles.push_back(g);
        }
    }
}

void ApplyRuleDecorations(bool leaveOutRectangles, std::vector<PathGroup*>& rectangles, nsPDFData::CTextPage& page,
                          std::vector<PathGroup*>& rules)
{
    page.blocks.sort(CompareByY);
    if (!leaveOutRectangles && !rectangles.empty())
        std::stable_sort(rectangles.begin(), rectangles.end(),
                         [](const PathGroup* a, const PathGroup* b) { return a->y < b->y; });
    MarkUnderlinesAndStrikes(rules, page);
    if (!leaveOutRectangles)
        MatchRulesToLines(rectangles, page);
}

void MarkUnderlinesAndStrikes(const std::vector<PathGroup*>& rules, nsPDFData::CTextPage& page)
{
    const BlocksByY blocks(page);
    for (PathGroup* g : rules) {
        if (!g || g->segments.empty() || !(g->height <= 5.0f))
            continue;
        if (!blocks.Sound()) {
            MarkOneRule(*g, page);
            continue;
        }
        const ShapeSegment& s = *g->segments.front();
        bool decorated = false;
        blocks.ForEachNear(s.y, s.y, 1.0f, 2.0f, [&](const CTextLine& block) {
            if (!RuleMissesBlock(s, block) && !RuleAboveBlock(s, block))
                MarkRuleInBlock(s, block, decorated);
        });
        if (decorated)
            g->isDecoration = true;
    }
}

void MatchRulesToLines(const std::vector<PathGroup*>& rectangles, nsPDFData::CTextPage& page)
{
    const BlocksByY blocks(page);
    RectanglesByPlace byPlace(rectangles);
    for (PathGroup* g : rectangles) {
        if (!g || g->hasClip || byPlace.LiesOnItsOwnColour(*g))
            continue;
        if (!blocks.Sound()) {
            HighlightWith(*g, page);
            continue;
        }
        bool highlighted = false;
        blocks.ForEachNear(g->y, g->y + g->height, 0.5f, 0.0f, [&](const CTextLine& block) {
            if (!RectangleMissesBlock(*g, block) && !RectangleAboveBlock(*g, block))
                HighlightInBlock(*g, block, highlighted);
        });
        if (highlighted)
            g->isDecoration = true;
    }
}
