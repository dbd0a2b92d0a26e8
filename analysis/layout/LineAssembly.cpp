#include "analysis/layout/LineAssembly.h"

#include "analysis/layout/LayoutTree.h"
#include "analysis/layout/ReflowLayout.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextPage;
using nsPDFData::CTextWord;
using namespace pwlayout;

namespace {

int FirstWordOrderOf(const CTextBase* block)
{
    // The predicate only reads; the helpers are written for mutable trees.
    CTextWord* word = FirstWord(FirstRawLine(const_cast<CTextBase*>(block)));
    return word != nullptr ? word->order : 65535;
}

void Widen(OrderRange& range, int order)
{
    range.smallest = std::min(range.smallest, order);
    range.largest = std::max(range.largest, order);
}

void WidenByLine(OrderRange& range, const CTextLine& rawLine)
{
    for (const CTextBase* child : rawLine.children)
        if (const auto* word = dynamic_cast<const CTextWord*>(child))
            Widen(range, word->order);
}

std::wstring JoinedText(const CTextLine& rawLine)
{
    std::wstring text;
    for (const CTextBase* child : rawLine.children)
        if (const auto* word = dynamic_cast<const CTextWord*>(child))
            text += word->text;
    return text;
}

bool Contains(const std::wstring& haystack, const std::wstring& needle)
{
    return haystack.find(needle) != std::wstring::npos;
}

float IntersectionWidth(const RectF& a, const RectF& b)
{
    RectF overlap;
    RectIntersection(a, b, overlap);
    return overlap.width;
}

// Whether two words share their place as a repeat painted over the other
// does: overlapping by more than a tenth of the narrower width and more than
// half the lower height. Stacked text (a fraction's numerator over its
// denominator, limits above and below a sign) overlaps across but not down,
// and is never a repeat however alike the texts are.
bool SharesPlace(const CTextWord& a, const CTextWord& b)
{
    RectF overlap;
    RectIntersection(a.Box(), b.Box(), overlap);
    return overlap.width > 0.1 * std::min(a.width, b.width) && overlap.height > 0.5 * std::min(a.height, b.height);
}

// Whether every word of `copy` shares its place with a word of `original`
// that has a letter in common with it. A repeat need not be cut into words
// as the original was, but a subscript under a prime is no repeat of it.
bool LiesOver(const CTextLine& copy, const CTextLine& original)
{
    for (const CTextBase* child : copy.children) {
        const auto* word = dynamic_cast<const CTextWord*>(child);
        if (word == nullptr)
            continue;
        const bool covered = std::any_of(original.children.begin(), original.children.end(), [word](CTextBase* other) {
            const auto* under = dynamic_cast<const CTextWord*>(other);
            return under != nullptr && SharesPlace(*word, *under) &&
                   word->text.find_first_of(under->text) != std::wstring::npos;
        });
        if (!covered)
            return false;
    }
    return true;
}

// Gives a block, its first column and its first raw line one box.
void SetBlockBox(CTextLine& block, const RectF& box)
{
    if (CTextLine* column = FirstColumn(&block))
        column->SetBox(box);
    block.SetBox(box);
}

RectF UnionOf(const CTextBase& a, const CTextBase& b)
{
    RectF box;
    RectUnion(a.Box(), b.Box(), box);
    return box;
}

// Takes the raw line out of the block's first column and out of the flow.
void MakeDropCap(CTextPage& page, CTextLine& block, CTextLine& rawLine)
{
    if (CTextLine* column = FirstColumn(&block))
        column->childLines.remove(&rawLine);
    MoveOutOfFlow(page, &rawLine);
}

// What one comparison of the walk did to the pair (P, N).
enum class StepResult {
    Keep,          // nothing: N becomes P
    AbsorbNext,    // N has been emptied or moved out: delete it, P stays
    DropPrevious,  // P has been emptied or moved out: delete it, N becomes P
};

struct Pair {
    CTextLine* p;
    CTextLine* n;
    CTextLine* pr;
    CTextLine* nr;
    CTextWord* pw;
    CTextWord* nw;
    RectF overlap;
};

// Two overlapping pieces: merged word by word, or one holds the other's text.
std::optional<StepResult> ResolveOverlap(const Pair& s, std::vector<CTextWord*>& dropped)
{
    if (!(s.overlap.width > 0))
        return std::nullopt;
    if (MergeSingleLineBlocks(*s.p, *s.n, 0, &dropped)) {
        RecomputeLineBox(*s.p);
        return StepResult::AbsorbNext;
    }
    const ContainmentResult containment = TestTextContainment(*s.p, *s.n);
    if (!containment.found)
        return std::nullopt;
    return containment.secondContainsFirst ? StepResult::DropPrevious : StepResult::AbsorbNext;
}

void AppendWords(CTextLine& target, CTextLine& source, bool atFront)
{
    auto where = atFront ? target.children.begin() : target.children.end();
    target.children.splice(where, source.children);
}

// A tall piece followed by smaller text to its right. Reflowed text keeps
// such an initial in its line, with the smaller text's height where it
// would have been a drop cap.
StepResult TallBeforeSmall(CTextPage& page, const Pair& s, bool reflow)
{
    const float narrower = std::min(s.p->width, s.n->width);
    if (!(s.pw->style.size >= 18.0f && s.overlap.width <= 0.7f * narrower))
        return StepResult::Keep;
    const bool dropCap = s.pr->children.size() <= 1 && (s.pw->text.size() <= 3 || s.nw->text.size() >= 4);
    if (dropCap && !reflow) {
        MakeDropCap(page, *s.p, *s.pr);
        return StepResult::DropPrevious;
    }
    RectF box = UnionOf(*s.pr, *s.nr);
    if (dropCap) {
        box.y = s.nr->y;
        box.height = s.nr->height;
    }
    AppendWords(*s.pr, *s.nr, false);
    s.pr->SetBox(box);
    SetBlockBox(*s.p, box);
    return StepResult::AbsorbNext;
}

// A tall piece to the right of smaller text.
StepResult TallAfterSmall(CTextPage& page, const Pair& s)
{
    const bool oneLetter = s.nr->children.size() == 1 && s.nw->text.size() <= 1;
    if (!(s.nw->style.size >= 18.0f || oneLetter))
        return StepResult::Keep;
    MakeDropCap(page, *s.n, *s.nr);
    return StepResult::AbsorbNext;
}

// Two pieces of similar height side by side that follow each other in the
// content stream.
StepResult JoinFollowing(CTextPage& page, const Pair& s, OrderRange& pRange)
{
    const float narrower = std::min(s.p->width, s.n->width);
    const OrderRange nRange = BlockOrderRange(*s.n);
    const bool follows = s.overlap.width < 0.2f * narrower && s.overlap.width < 10.0f && s.n->x > s.p->x &&
                         pRange.largest + 1 == nRange.smallest && s.n->x < s.p->x + s.p->width + 20.0f;
    if (!follows)
        return StepResult::Keep;
    const float ph = s.pr->height;
    const float nh = s.nr->height;
    if (nh < ph && nh > 0 && ph / nh > 2.5f) {
        MakeDropCap(page, *s.p, *s.pr);
        return StepResult::DropPrevious;
    }
    if (nh >= ph && ph > 0 && nh / ph > 2.5f) {
        MakeDropCap(page, *s.n, *s.nr);
        return StepResult::AbsorbNext;
    }
    const RectF box = UnionOf(*s.pr, *s.nr);
    AppendWords(*s.pr, *s.nr, !(s.pr->x <= s.nr->x));
    s.pr->SetBox(box);
    SetBlockBox(*s.p, box);
    pRange.largest = nRange.largest;
    return StepResult::AbsorbNext;
}

StepResult CompareNeighbours(CTextPage& page, CTextBase* pBlock, CTextBase* nBlock, OrderRange& pRange,
                             std::vector<CTextWord*>& dropped, bool reflow)
{
    Pair s{AsLine(pBlock), AsLine(nBlock), FirstRawLine(pBlock), FirstRawLine(nBlock), nullptr, nullptr, {}};
    s.pw = FirstWord(s.pr);
    s.nw = FirstWord(s.nr);
    // Only the walker's shape (block, column, raw line, word) takes part.
    if (s.p == nullptr || s.n == nullptr || s.pw == nullptr || s.nw == nullptr)
        return StepResult::Keep;
    RectIntersection(s.n->Box(), s.p->Box(), s.overlap);
    if (reflow) {
        // One font and size extracted at two heights: even them out first,
        // so that the pieces are judged as one line.
        const float low = std::min(s.p->height, s.n->height);
        const float high = std::max(s.p->height, s.n->height);
        if (s.overlap.height > 0.9f * low && low > 0 && high / low > 1.3f)
            EqualizeSameFontLineHeights(*s.p, *s.n);
    }
    if (!(s.overlap.height > 0.8 * std::min(s.p->height, s.n->height)))
        return StepResult::Keep;
    if (std::optional<StepResult> result = ResolveOverlap(s, dropped))
        return *result;
    // From here both heights are above 0: the overlap height is.
    if (s.p->height / s.n->height > 1.8f && s.n->x > s.p->x)
        return TallBeforeSmall(page, s, reflow);
    if (s.n->height / s.p->height > 1.8f && s.n->x > s.p->x)
        return TallAfterSmall(page, s);
    return JoinFollowing(page, s, pRange);
}

OrderRange RangeOf(CTextBase* block)
{
    const CTextLine* line = AsLine(block);
    return line != nullptr ? BlockOrderRange(*line) : OrderRange{};
}

}  // namespace

void AssembleLines(CTextPage& page)
{
    AssembleLines(page, false);
}

void AssembleLines(CTextPage& page, bool reflow)
{
    auto& blocks = page.blocks;
    blocks.sort(CompareByFirstWordOrder);
    if (blocks.size() < 2)
        return;
    // Repeats dropped while merging belong to no line copy at this stage.
    std::vector<CTextWord*> dropped;
    auto p = blocks.begin();
    OrderRange pRange = RangeOf(*p);
    auto n = std::next(p);
    while (n != blocks.end()) {
        switch (CompareNeighbours(page, *p, *n, pRange, dropped, reflow)) {
        case StepResult::Keep:
            p = n++;
            pRange = RangeOf(*p);
            break;
        case StepResult::AbsorbNext:
            delete *n;
            n = blocks.erase(n);
            break;
        case StepResult::DropPrevious:
            delete *p;
            p = blocks.erase(p);
            n = std::next(p);
            pRange = RangeOf(*p);
            break;
        }
    }
    for (CTextWord* word : dropped)
        delete word;
}

bool CompareByFirstWordOrder(const CTextBase* a, const CTextBase* b)
{
    return FirstWordOrderOf(a) < FirstWordOrderOf(b);
}

RectF RecomputeLineBox(CTextLine& line)
{
    if (IsTable(&line))
        return line.Box();
    if (!line.childLines.empty())
        return FoldChildLineBoxes(line, line.childLines.begin(), kEmptyBox,
                                  [](CTextLine& child) { return RecomputeLineBox(child); });
    if (!line.children.empty()) {
        line.children.sort(CompareByX);
        RectF box = line.children.front()->Box();
        for (const CTextBase* word : line.children)
            RectUnion(box, word->Box(), box);
        line.SetBox(box);
        return box;
    }
    return kEmptyBox;
}

void MarkBaselineShifts(CTextLine& rawLine)
{
    if (rawLine.wordsSpread)
        return;
    // The share of a text box below the baseline in common text fonts. Both
    // words of a comparison use it, so its error only scales with the
    // difference of their heights.
    constexpr float kDescentShare = 0.22f;
    const auto baseline = [](const CTextWord& word) { return word.y + word.height * (1.0f - kDescentShare); };
    std::vector<CTextWord*> words;
    float largest = 0.0f;
    for (CTextBase* child : rawLine.children) {
        if (CTextWord* word = AsWord(child)) {
            word->baselineShift = 0.0f;
            words.push_back(word);
            largest = std::max(largest, word->style.size);
        }
    }
    std::vector<float> mainBaselines;
    for (const CTextWord* word : words)
        if (word->style.size >= largest - 0.5f)
            mainBaselines.push_back(baseline(*word));
    if (words.size() < 2 || mainBaselines.empty())
        return;
    std::nth_element(mainBaselines.begin(), mainBaselines.begin() + mainBaselines.size() / 2, mainBaselines.end());
    const float lineBaseline = mainBaselines[mainBaselines.size() / 2];
    for (CTextWord* word : words) {
        if (word->style.size > 0.9f * largest)
            continue;
        // Positive when the word sits higher (y grows downward). Text
        // further off than three quarters of the line's size is no script
        // but a piece stacked above or below (the limits of a sum) that
        // joined the line; it stays on the baseline as before.
        const float shift = lineBaseline - baseline(*word);
        if (std::fabs(shift) >= 0.1f * largest && std::fabs(shift) <= 0.75f * largest)
            word->baselineShift = shift;
    }
}

void SettleShiftsBeforeJoining(CTextLine& target, CTextLine& source)
{
    if (target.wordsSpread == source.wordsSpread)
        return;
    MarkBaselineShifts(target);
    MarkBaselineShifts(source);
    target.wordsSpread = true;
}

TextExtent MeasureWordExtent(CTextWord& word, TextMeasureCallback measure)
{
    if (word.measuredWidth > 0)
        return {word.measuredWidth, word.measuredHeight};
    if (measure == nullptr)
        return {};
    float width = 0.0f;
    float height = 0.0f;
    measure(word.text, word.style.fontName, word.style.size, word.style.bold, word.style.italic, width, height);
    word.measuredWidth = width;
    word.measuredHeight = height;
    return {width, height};
}

TextExtent MeasureSpaceExtent(CTextWord& word, TextMeasureCallback measure)
{
    if (word.spaceWidth > 0)
        return {word.spaceWidth, word.spaceHeight};
    if (measure == nullptr)
        return {};
    float width = 0.0f;
    float height = 0.0f;
    measure(L" ", word.style.fontName, word.style.size, word.style.bold, word.style.italic, width, height);
    word.spaceWidth = width;
    word.spaceHeight = height;
    return {width, height};
}

float LineTextHeight(CTextLine& line, TextMeasureCallback measure)
{
    if (IsTable(&line))
        return line.height;
    float tallest = -1.0f;
    ForEachWord(line, [&](CTextWord& word) { tallest = std::max(tallest, MeasureWordExtent(word, measure).height); });
    return tallest;
}

ContainmentResult TestTextContainment(CTextBase& first, CTextBase& second)
{
    CTextLine* a = FirstRawLine(&first);
    CTextLine* b = FirstRawLine(&second);
    if (a == nullptr || b == nullptr || IsTable(a) || IsTable(b))
        return {};
    const std::wstring firstText = JoinedText(*a);
    const std::wstring secondText = JoinedText(*b);
    // A text that merely occurs in the other's (a single letter nearly
    // always does) is a repeat only where it was painted over that text;
    // elsewhere dropping it would lose it.
    if (Contains(firstText, secondText) && LiesOver(*b, *a))
        return {true, false};
    if (Contains(secondText, firstText) && LiesOver(*a, *b))
        return {true, true};
    return {};
}

namespace {

// The walk over the overlapping words of MergeRawLines: drops repeats and
// trims slight overlaps. Returns false, with every width restored, when two
// words overlap much but neither text holds the other.
bool DropRepeatedWords(std::vector<CTextWord*>& words, std::vector<CTextWord*>& drops)
{
    std::vector<std::pair<CTextWord*, float>> oldWidths;
    std::vector<CTextWord*> kept{words.front()};
    for (size_t i = 1; i < words.size(); ++i) {
        CTextWord* a = kept.back();
        CTextWord* b = words[i];
        const float w = IntersectionWidth(b->Box(), a->Box());
        if (w > 0.1 * std::min(a->width, b->width)) {
            // Words stacked one above the other are two words, not a repeat:
            // like two different words on one place they stop the merge.
            const bool repeat = SharesPlace(*a, *b);
            if (repeat && (a->text == b->text || Contains(a->text, b->text))) {
                drops.push_back(b);
            } else if (repeat && Contains(b->text, a->text)) {
                drops.push_back(a);
                kept.back() = b;
            } else {
                for (auto& [word, width] : oldWidths)
                    word->width = width;
                return false;
            }
            continue;
        }
        // A slight overlap where one word's edge letter repeats the other's:
        // the boxes are made to meet. The letters all stay: the repeat is as
        // often a real double letter ("the" "end") as a painted twice one.
        if (w > 1.0f && !a->text.empty() && !b->text.empty()) {
            if (b->x > a->x && a->text.back() == b->text.front()) {
                oldWidths.emplace_back(a, a->width);
                a->width = b->x - a->x;
            } else if (b->x <= a->x && a->text.front() == b->text.back()) {
                oldWidths.emplace_back(b, b->width);
                b->width = a->x - b->x;
            }
        }
        kept.push_back(b);
    }
    words = std::move(kept);
    return true;
}

}  // namespace

bool MergeRawLines(CTextLine& target, CTextLine& other, int markValue, std::vector<CTextWord*>* dropped)
{
    if (IsTable(&target) || IsTable(&other))
        return false;
    RectF region;
    RectIntersection(other.Box(), target.Box(), region);
    if (!(region.width > 0))
        return false;

    std::list<CTextBase*> rest;
    std::vector<CTextWord*> overlapping;
    auto classify = [&](CTextBase* child) {
        CTextWord* word = AsWord(child);
        if (word != nullptr && IntersectionWidth(word->Box(), region) > 0) {
            overlapping.push_back(word);
            RectUnion(region, word->Box(), region);
        } else {
            rest.push_back(child);
        }
    };
    for (CTextBase* child : target.children)
        classify(child);
    for (CTextBase* child : other.children)
        classify(child);

    std::vector<CTextWord*> drops;
    if (overlapping.size() > 1) {
        std::stable_sort(overlapping.begin(), overlapping.end(), CompareByX);
        if (!DropRepeatedWords(overlapping, drops))
            return false;
    }
    for (CTextWord* word : drops) {
        if (markValue < 0)
            word->order = markValue;
        if (dropped != nullptr)
            dropped->push_back(word);
    }
    rest.insert(rest.end(), overlapping.begin(), overlapping.end());
    target.children = std::move(rest);
    other.children.clear();
    RecomputeLineBox(target);
    return true;
}

bool MergeSingleLineBlocks(CTextBase& first, CTextBase& second, int markValue, std::vector<CTextWord*>* dropped)
{
    CTextLine* a = FirstRawLine(&first);
    CTextLine* b = FirstRawLine(&second);
    if (a == nullptr || b == nullptr)
        return false;
    if (!MergeRawLines(*a, *b, markValue, dropped))
        return false;
    for (auto [block, rawLine] : {std::pair{&first, a}, std::pair{&second, b}}) {
        if (CTextLine* column = FirstColumn(block))
            column->SetBox(rawLine->Box());
        block->SetBox(rawLine->Box());
    }
    return true;
}

OrderRange RawLineOrderRange(const CTextLine& rawLine)
{
    OrderRange range;
    WidenByLine(range, rawLine);
    return range;
}

OrderRange ColumnOrderRange(const CTextLine& column)
{
    OrderRange range;
    for (const CTextBase* child : column.childLines)
        if (const auto* line = dynamic_cast<const CTextLine*>(child))
            WidenByLine(range, *line);
    return range;
}

OrderRange BlockOrderRange(const CTextLine& block)
{
    OrderRange range;
    for (const CTextBase* child : block.childLines) {
        if (const auto* column = dynamic_cast<const CTextLine*>(child)) {
            const OrderRange part = ColumnOrderRange(*column);
            range.smallest = std::min(range.smallest, part.smallest);
            range.largest = std::max(range.largest, part.largest);
        }
    }
    return range;
}

RectF RectIntersectionGrown(const RectF& a, const RectF& b, float tolerance)
{
    RectF overlap;
    RectIntersection(a, b, overlap);
    overlap.width += tolerance;
    overlap.height += tolerance;
    return overlap;
}
