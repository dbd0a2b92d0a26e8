#include "analysis/layout/UprightPage.h"

#include "analysis/layout/LayoutTree.h"
#include "model/PageRecords.h"
#include "model/TextDirection.h"

#include <algorithm>
#include <limits>
#include <list>
#include <vector>

using nsPDFData::CLogicTable;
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

// The raw lines (lines holding words) under `object`, in the model's order;
// with `cells`, those of table cells too, cell after cell.
void CollectRawLines(const CTextBase* object, std::vector<const CTextLine*>& lines, int depth, bool cells = false)
{
    const auto* line = dynamic_cast<const CTextLine*>(object);
    if (line == nullptr || depth > kDeepestNesting)
        return;
    if (const auto* table = dynamic_cast<const CLogicTable*>(line)) {
        if (cells)
            for (const LogicTableCell* cell : table->cells)
                if (cell != nullptr)
                    CollectRawLines(cell->content, lines, depth + 1, cells);
        return;
    }
    if (HasWords(*line)) {
        lines.push_back(line);
        return;
    }
    for (const CTextBase* child : line->childLines)
        CollectRawLines(child, lines, depth + 1, cells);
}

// Neighbouring left-to-right words along the raw lines of a page's flow:
// how many pairs were drawn in the order of their x, how many against it.
struct WordOrders {
    int rising = 0;
    int falling = 0;
    bool table = false;  // a table in the flow
};

void CountWordOrders(const CTextBase* object, WordOrders& orders, int depth)
{
    const auto* line = dynamic_cast<const CTextLine*>(object);
    if (line == nullptr || depth > kDeepestNesting)
        return;
    if (const auto* table = dynamic_cast<const CLogicTable*>(line)) {
        orders.table = true;
        for (const LogicTableCell* cell : table->cells)
            if (cell != nullptr)
                CountWordOrders(cell->content, orders, depth + 1);
        return;
    }
    if (line->kind == nsPDFData::TEXT_KIND_RAW_LINE) {
        std::vector<const CTextWord*> words;
        for (const CTextBase* child : line->children)
            if (const auto* word = dynamic_cast<const CTextWord*>(child))
                words.push_back(word);
        // Right-to-left text runs against its drawing order upright.
        if (std::any_of(words.begin(), words.end(), [](const CTextWord* w) { return IsRightToLeftText(w->text); }))
            return;
        std::sort(words.begin(), words.end(), [](const CTextWord* a, const CTextWord* b) { return a->x < b->x; });
        for (std::size_t i = 0; i + 1 < words.size(); ++i) {
            if (words[i + 1]->x <= words[i]->x)
                continue;
            if (words[i + 1]->order > words[i]->order)
                ++orders.rising;
            else if (words[i + 1]->order < words[i]->order)
                ++orders.falling;
        }
    }
    for (const CTextBase* child : line->childLines)
        CountWordOrders(child, orders, depth + 1);
}

WordOrders CountPageWordOrders(const CTextPage& page)
{
    WordOrders orders;
    for (const CTextBase* block : page.blocks)
        CountWordOrders(block, orders, 0);
    return orders;
}

bool RunsBackward(const WordOrders& orders)
{
    return orders.falling > 0 && orders.falling >= 4 * orders.rising;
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
    if (angle == 180)
        return RectF{page.x + page.width - (box.x + box.width), page.y + page.height - (box.y + box.height),
                     box.width, box.height};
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
    // Upside down, the line's words were drawn from its right end.
    if (angle == 180 && !turned->children.empty()) {
        turned->children.sort([](const CTextBase* a, const CTextBase* b) { return a->x < b->x; });
        turned->firstWordOrder = static_cast<const CTextWord*>(turned->children.front())->order;
    }
    FitLineBox(*turned);
    return turned;
}

// The drawing order of the line's first drawn word.
int FirstDrawn(const CTextLine& line)
{
    int first = std::numeric_limits<int>::max();
    for (const CTextBase* child : line.children)
        if (const auto* word = dynamic_cast<const CTextWord*>(child))
            first = std::min(first, word->order);
    return first;
}

// The raw lines of a page turned upside down, table cells included, in
// their order upright. The page's layout reads such a page bottom up and
// its columns right to left; the order its words were drawn in is its order
// upright, as it is for vertical lines. Words moved into a table's cells
// lost their drawing order: the table follows the line the layout read just
// after it (just before it upright), its cells read backward.
std::vector<const CTextLine*> UpsideDownReadingOrder(const CTextPage& page)
{
    std::vector<const CTextLine*> all;
    for (const CTextBase* block : page.blocks)
        CollectRawLines(block, all, 0, true);
    for (const OutOfFlowItem* item : page.outOfFlow)
        if (item != nullptr)
            CollectRawLines(item->item, all, 0, true);
    struct Keyed {
        const CTextLine* line;
        double key;
        std::size_t sequence;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(all.size());
    double before = -1.0;
    for (auto line = all.rbegin(); line != all.rend(); ++line) {
        const int drawn = FirstDrawn(**line);
        const bool known = drawn >= 0 && drawn != std::numeric_limits<int>::max();
        if (known)
            before = drawn;
        keyed.push_back(Keyed{*line, known ? drawn : before + 0.5, keyed.size()});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.key != b.key ? a.key < b.key : a.sequence < b.sequence;
    });
    std::vector<const CTextLine*> ordered;
    ordered.reserve(keyed.size());
    for (const Keyed& entry : keyed)
        ordered.push_back(entry.line);
    return ordered;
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
    return RunsBackward(CountPageWordOrders(page)) ? 180 : 0;
}

bool ReadsUpsideDown(const CTextPage& page)
{
    if (TurnedPageAngle(page) != 180)
        return false;
    return !CountPageWordOrders(page).table;
}

std::unique_ptr<CTextPage> TurnPageUpright(const CTextPage& page)
{
    const int angle = TurnedPageAngle(page);
    if (angle == 0)
        return nullptr;
    PageLines lines = SortPageLines(page);
    auto turned = std::make_unique<CTextPage>();
    if (angle == 180)
        turned->SetBox(RectF{0.0f, 0.0f, page.width, page.height});
    else
        turned->SetBox(RectF{0.0f, 0.0f, page.height, page.width});
    turned->pageNumber = page.pageNumber;
    turned->jumpLinks = page.jumpLinks;

    auto column = std::make_unique<CTextLine>(nsPDFData::TEXT_KIND_LINE);
    CTextLine* previous = nullptr;
    if (angle == 180) {
        // Upside down, every line of the page joins its rows as vertical
        // lines do.
        lines.vertical = UpsideDownReadingOrder(page);
        lines.upright.clear();
    }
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

namespace {

void TurnHalfWay(CTextBase& object, float pageWidth, float pageHeight)
{
    object.x = pageWidth - object.x - object.width;
    object.y = pageHeight - object.y - object.height;
}

void TurnTreeHalfWay(CTextBase* object, float pageWidth, float pageHeight)
{
    if (object == nullptr)
        return;
    TurnHalfWay(*object, pageWidth, pageHeight);
    if (auto* word = dynamic_cast<CTextWord*>(object)) {
        for (RectF& box : word->charBoxes) {
            box.x = pageWidth - box.x - box.width;
            box.y = pageHeight - box.y - box.height;
        }
        return;
    }
    if (auto* line = dynamic_cast<CTextLine*>(object)) {
        for (CTextBase* child : line->children)
            TurnTreeHalfWay(child, pageWidth, pageHeight);
        for (CTextBase* child : line->childLines)
            TurnTreeHalfWay(child, pageWidth, pageHeight);
    }
}

}  // namespace

void TurnUpsideDownPage(CTextPage& page)
{
    const float width = page.width;
    const float height = page.height;
    for (CTextBase* block : page.blocks)
        TurnTreeHalfWay(block, width, height);
    for (OutOfFlowItem* item : page.outOfFlow) {
        if (item == nullptr)
            continue;
        item->x = width - item->x - item->width;
        item->y = height - item->y - item->height;
        TurnTreeHalfWay(item->item, width, height);
    }
    for (ImageRecord* image : page.images) {
        if (image == nullptr)
            continue;
        image->x = width - image->x - image->width;
        image->y = height - image->y - image->height;
    }
    page.images.reverse();
}
