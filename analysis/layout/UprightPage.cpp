#include "analysis/layout/UprightPage.h"

#include <algorithm>
#include <list>
#include <vector>

using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextPage;
using nsPDFData::CTextWord;

namespace {

// Tables nest no deeper than a page allows; the bound keeps a damaged model
// from recursing without end.
constexpr int kDeepestNesting = 16;

// Two consecutive lines lie on one baseline when they overlap vertically by
// this share of the lower one's height.
constexpr float kSameBaseline = 0.5f;

bool HasWords(const CTextLine& line)
{
    return std::any_of(line.children.begin(), line.children.end(),
                       [](const CTextBase* child) { return dynamic_cast<const CTextWord*>(child) != nullptr; });
}

std::size_t WordCount(const CTextLine& line)
{
    return static_cast<std::size_t>(std::count_if(line.children.begin(), line.children.end(), [](const CTextBase* c) {
        return dynamic_cast<const CTextWord*>(c) != nullptr;
    }));
}

// The raw lines (lines holding words) under `object`, in the model's order.
void CollectRawLines(const CTextBase* object, std::vector<const CTextLine*>& lines, int depth)
{
    const auto* line = dynamic_cast<const CTextLine*>(object);
    if (line == nullptr || depth > kDeepestNesting)
        return;
    if (HasWords(*line)) {
        lines.push_back(line);
        return;
    }
    for (const CTextBase* child : line->childLines)
        CollectRawLines(child, lines, depth + 1);
}

struct PageLines {
    std::vector<const CTextLine*> upright;
    std::vector<const CTextLine*> vertical;  // in the page's order
    std::size_t uprightWords = 0;
    std::size_t words90 = 0;
    std::size_t words270 = 0;
};

PageLines SortPageLines(const CTextPage& page)
{
    PageLines lines;
    for (const CTextBase* block : page.blocks)
        CollectRawLines(block, lines.upright, 0);
    for (const CTextLine* line : lines.upright)
        lines.uprightWords += WordCount(*line);
    for (const OutOfFlowItem* item : page.outOfFlow) {
        const auto* line = item ? dynamic_cast<const CTextLine*>(item->item) : nullptr;
        if (line == nullptr || !HasWords(*line))
            continue;
        if (item->angle == 90 || item->angle == 270) {
            lines.vertical.push_back(line);
            (item->angle == 90 ? lines.words90 : lines.words270) += WordCount(*line);
        } else {
            lines.upright.push_back(line);
            lines.uprightWords += WordCount(*line);
        }
    }
    return lines;
}

// Turns a box of the page back upright. Text of angle 270 reads downward, its
// lines following each other leftward; text of angle 90 reads upward, its
// lines following each other rightward.
RectF TurnBox(const RectF& box, const CTextPage& page, int angle)
{
    if (angle == 270)
        return RectF{box.y - page.y, page.x + page.width - (box.x + box.width), box.height, box.width};
    return RectF{page.y + page.height - (box.y + box.height), box.x - page.x, box.height, box.width};
}

std::unique_ptr<CTextWord> TurnWord(const CTextWord& word, const CTextPage& page, int angle)
{
    auto turned = std::make_unique<CTextWord>(word);
    turned->SetBox(TurnBox(word.Box(), page, angle));
    for (RectF& box : turned->charBoxes)
        box = TurnBox(box, page, angle);
    // Fitting results belong to the word as it stood on the page.
    turned->baselineShift = 0.0f;
    return turned;
}

// The box around `parts`.
RectF UnionBox(const std::list<CTextBase*>& parts)
{
    bool first = true;
    float left = 0, top = 0, right = 0, bottom = 0;
    for (const CTextBase* child : parts) {
        left = first ? child->x : std::min(left, child->x);
        top = first ? child->y : std::min(top, child->y);
        right = first ? Right(*child) : std::max(right, Right(*child));
        bottom = first ? Bottom(*child) : std::max(bottom, Bottom(*child));
        first = false;
    }
    return RectF{left, top, right - left, bottom - top};
}

void FitLineBox(CTextLine& line)
{
    line.SetBox(UnionBox(line.children));
}

// A raw line of turned copies of the line's words, in the line's order.
std::unique_ptr<CTextLine> TurnLine(const CTextLine& line, const CTextPage& page, int angle)
{
    auto turned = std::make_unique<CTextLine>(nsPDFData::TEXT_KIND_RAW_LINE);
    turned->firstWordOrder = -1;
    for (const CTextBase* child : line.children) {
        const auto* word = dynamic_cast<const CTextWord*>(child);
        if (word == nullptr)
            continue;
        if (turned->firstWordOrder < 0)
            turned->firstWordOrder = word->order;
        turned->children.push_back(TurnWord(*word, page, angle).release());
    }
    FitLineBox(*turned);
    return turned;
}

// True when `next` continues `line` to its right on the same baseline.
bool SameBaselineAfter(const CTextLine& line, const CTextLine& next)
{
    const float overlap = std::min(Bottom(line), Bottom(next)) - std::max(line.y, next.y);
    return overlap >= kSameBaseline * std::min(line.height, next.height) && next.x >= Right(line) - 1.0f;
}

}  // namespace

int TurnedPageAngle(const CTextPage& page)
{
    const PageLines lines = SortPageLines(page);
    const std::size_t all = lines.uprightWords + lines.words90 + lines.words270;
    if (lines.words90 * 2 > all)
        return 90;
    if (lines.words270 * 2 > all)
        return 270;
    return 0;
}

std::unique_ptr<CTextPage> TurnPageUpright(const CTextPage& page)
{
    const int angle = TurnedPageAngle(page);
    if (angle == 0)
        return nullptr;
    const PageLines lines = SortPageLines(page);
    auto turned = std::make_unique<CTextPage>();
    turned->SetBox(RectF{0.0f, 0.0f, page.height, page.width});
    turned->pageNumber = page.pageNumber;
    turned->jumpLinks = page.jumpLinks;

    auto column = std::make_unique<CTextLine>(nsPDFData::TEXT_KIND_LINE);
    CTextLine* previous = nullptr;
    // Whatever the angle a line was given (a bullet before the first word
    // can mislead it), the page turns as one.
    for (const CTextLine* line : lines.vertical) {
        std::unique_ptr<CTextLine> raw = TurnLine(*line, page, angle);
        if (previous != nullptr && SameBaselineAfter(*previous, *raw)) {
            previous->children.splice(previous->children.end(), raw->children);
            FitLineBox(*previous);
            continue;
        }
        previous = raw.get();
        column->childLines.push_back(raw.release());
    }
    for (const CTextLine* line : lines.upright)
        column->childLines.push_back(TurnLine(*line, page, angle).release());

    column->SetBox(UnionBox(column->childLines));
    auto block = std::make_unique<CTextLine>(nsPDFData::TEXT_KIND_BLOCK);
    block->SetBox(column->Box());
    block->childLines.push_back(column.release());
    turned->blocks.push_back(block.release());
    return turned;
}
