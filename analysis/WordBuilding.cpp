#include "analysis/WordBuilding.h"

#include "analysis/BoxGrid.h"
#include "engine/ConversionEngine.h"
#include "engine/FontMap.h"
#include "engine/PageLoad.h"
#include "engine/devices/AnalysisState.h"
#include "engine/devices/RenderStop.h"
#include "model/Encoding.h"
#include "model/FontNames.h"
#include "model/PageRecords.h"
#include "model/TextDirection.h"
#include "model/TextPage.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <list>
#include <map>
#include <memory>

using nsPDFData::CTextLine;
using nsPDFData::CTextWord;

namespace {

RectF BoxOf(const fz_rect& r)
{
    return RectF{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
}

std::unique_ptr<CTextLine> NewRawLine()
{
    auto rawLine = std::make_unique<CTextLine>(nsPDFData::TEXT_KIND_RAW_LINE);
    rawLine->firstWordOrder = -1;
    return rawLine;
}

bool IsVerticalAngle(int angle)
{
    return std::abs(angle - 90) < 10 || std::abs(angle - 270) < 10;
}

float ClampColor(double component)
{
    return static_cast<float>(std::clamp(component, 0.0, 255.0));
}

// Per text line of the text page.
struct LineState {
    std::unique_ptr<CTextLine> rawLine = NewRawLine();
    CTextWord* previous = nullptr;       // in rawLine
    CTextLine* verticalLine = nullptr;   // owned by verticalItem
    OutOfFlowItem* verticalItem = nullptr;  // owned by the page
    int angle = 0;
    bool decided = false;
    // The span of `previous` came directly before the current one (no space,
    // nothing left out between), upright, in this style.
    bool adjacent = false;
    // `adjacent` as it stood before the latest left-out span: the jump back
    // to draw a piece again reads as a space before the repeat.
    bool resumable = false;
    const StextStyle* previousStyle = nullptr;
};

bool CoversHalfOf(const RectF& box, const RectF& target)
{
    RectF overlap;
    RectIntersection(box, target, overlap);
    return overlap.width > target.width / 2 && overlap.height > target.height / 2;
}

bool OverlapsByHalf(const RectF& box, const CTextWord& word)
{
    return CoversHalfOf(box, word.Box());
}

bool HasBoxPerCharacter(const CTextWord& word)
{
    return !word.charBoxes.empty() && word.charBoxes.size() == word.text.size();
}

// Upright (or upside-down) text keeps its letters on one top edge; the
// letters of a turned word step up or down along its line.
bool RunsAtASlant(const CTextWord& word)
{
    if (!HasBoxPerCharacter(word) || word.charBoxes.size() < 2)
        return false;
    const RectF& first = word.charBoxes.front();
    const RectF& last = word.charBoxes.back();
    return std::fabs(last.y - first.y) > 0.1f * std::max(first.height, last.height);
}

// The upright box of a turned word is far larger than its letters, and the
// lines set close beside it overlap it by more than half: a turned word
// repeats another only where each of its letters lies over the same letter
// there. `letters` are the other word's boxes of the same characters.
bool LiesOverLetterByLetter(const RectF* letters, const CTextWord& word)
{
    if (!RunsAtASlant(word))
        return true;
    for (size_t k = 0; k < word.charBoxes.size(); ++k)
        if (!CoversHalfOf(letters[k], word.charBoxes[k]))
            return false;
    return true;
}

bool RepeatsWhole(const CTextWord& other, const CTextWord& word)
{
    if (!OverlapsByHalf(other.Box(), word))
        return false;
    return !HasBoxPerCharacter(other) || other.charBoxes.size() != word.charBoxes.size() ||
           LiesOverLetterByLetter(other.charBoxes.data(), word);
}

// A word made of several text items (kerned pieces) is drawn twice piece by
// piece: the repeat of a piece matches characters inside the word.
bool RepeatsPartOf(const CTextWord& other, const CTextWord& word)
{
    const size_t n = word.text.size();
    if (n == 0 || n >= other.text.size() || other.charBoxes.size() != other.text.size())
        return false;
    for (size_t start = other.text.find(word.text); start != std::wstring::npos;
         start = other.text.find(word.text, start + 1)) {
        RectF box = other.charBoxes[start];
        for (size_t k = start + 1; k < start + n; ++k)
            RectUnion(RectF(box), other.charBoxes[k], box);
        if (OverlapsByHalf(box, word) && LiesOverLetterByLetter(&other.charBoxes[start], word))
            return true;
    }
    return false;
}

}  // namespace

bool IsDuplicateOverprint(const CTextLine& rawLine, const CTextWord& word)
{
    for (const nsPDFData::CTextBase* child : rawLine.children) {
        const auto* other = dynamic_cast<const CTextWord*>(child);
        if (!other)
            continue;
        if (other->text == word.text ? RepeatsWhole(*other, word) : RepeatsPartOf(*other, word))
            return true;
    }
    return false;
}

bool ContinuesWord(const CTextWord& word, const StextStyle& style, const CTextWord& previous,
                   const StextStyle& previousStyle)
{
    // Pieces in two fonts (a symbol set from a font of its own) still make
    // one word when they are written alike.
    if (!(word.style == previous.style) || word.red != previous.red || word.green != previous.green ||
        word.blue != previous.blue)
        return false;
    if (word.charBoxes.empty() || previous.charBoxes.empty())
        return false;
    const RectF& last = previous.charBoxes.back();
    const RectF& first = word.charBoxes.front();
    const float size = std::max(style.size, previousStyle.size);
    const float baseline = first.y + first.height + style.descender * style.size;
    const float previousBaseline = last.y + last.height + previousStyle.descender * previousStyle.size;
    if (std::fabs(baseline - previousBaseline) > 0.05f * size)
        return false;
    const float gap = first.x - (last.x + last.width);
    const float widest = WordGapOf(style) * size;
    return gap <= widest && gap >= -widest;
}

void AppendToWord(CTextWord& word, const CTextWord& piece)
{
    word.text += piece.text;
    word.charBoxes.insert(word.charBoxes.end(), piece.charBoxes.begin(), piece.charBoxes.end());
    RectF joined;
    RectUnion(word.Box(), piece.Box(), joined);
    word.SetBox(joined);
}

namespace {

bool ContainsPoint(const RectF& box, float x, float y)
{
    return x >= box.x && x <= box.x + box.width && y >= box.y && y <= box.y + box.height;
}

}  // namespace

void PutWordInReadingOrder(CTextWord& word)
{
    if (word.text.size() < 2 || !IsRightToLeftText(word.text))
        return;
    const bool boxed = word.charBoxes.size() == word.text.size();
    std::vector<bool> markOfNext(word.text.size(), false);
    for (size_t i = 1; boxed && i + 1 < word.text.size(); ++i) {
        if (!IsCombiningMark(word.text[i]))
            continue;
        const RectF& mark = word.charBoxes[i];
        const float x = mark.x + mark.width / 2;
        const float y = mark.y + mark.height / 2;
        markOfNext[i] = ContainsPoint(word.charBoxes[i + 1], x, y) && !ContainsPoint(word.charBoxes[i - 1], x, y);
    }
    if (boxed && !word.text.empty() && IsCombiningMark(word.text[0]))
        markOfNext[0] = true;  // nothing before it to belong to
    const std::vector<size_t> order = RightToLeftReadingOrder(word.text, markOfNext);
    std::wstring text;
    text.reserve(order.size());
    std::vector<RectF> boxes;
    boxes.reserve(boxed ? order.size() : 0);
    for (const size_t i : order) {
        text += word.text[i];
        if (boxed)
            boxes.push_back(word.charBoxes[i]);
    }
    word.text = std::move(text);
    if (boxed)
        word.charBoxes = std::move(boxes);
}

bool CanJoinWords(const CTextWord& word, const CTextWord& previous, TextMeasureCallback measure)
{
    const float gap = word.x - (previous.x + previous.width);
    if (gap > previous.style.size)
        return false;
    if (previous.height > 1.8f * word.height || word.height > 1.8f * previous.height)
        return false;
    if (!measure)
        return false;
    float spaceWidth = 0.0f;
    float spaceHeight = 0.0f;
    if (!measure(L" ", previous.style.fontName, previous.style.size, previous.style.bold, previous.style.italic,
                 spaceWidth, spaceHeight))
        return false;
    return 2 * spaceWidth > gap;
}

bool IsSpanHiddenByGraphics(const RectF& spanBox, const std::vector<PathGroup*>& pathGroups,
                            const nsPDFData::CTextPage& page, int nodeIndex)
{
    for (const ImageRecord* image : page.images) {
        // A picture under a clip hides text only where the clip leaves all of
        // its box and the picture lets nothing through.
        if (image->nodeIndex > nodeIndex && (image->areaFlag == 0 || image->opaque) &&
            RectCoveredBy(spanBox, RectF{image->x, image->y, image->width, image->height}))
            return true;
    }
    // A rectangle painted partly lets the text under it show.
    for (const PathGroup* group : pathGroups) {
        if (group->nodeIndex > nodeIndex && !group->hasClip && !group->seeThrough &&
            RectCoveredBy(spanBox, RectF{group->x, group->y, group->width, group->height}))
            return true;
    }
    return false;
}

bool IsSpanInsideAreas(const RectF& spanBox, const std::vector<PageArea*>& areas)
{
    for (const PageArea* area : areas) {
        if (area && RectCoveredBy(spanBox, RectF{area->x, area->y, area->width, area->height}))
            return true;
    }
    return false;
}

int MatrixToAngle(float a, float b, float c, float d, float /*e*/, float /*f*/)
{
    const float s1 = std::sqrt(a * a + c * c);
    const float s2 = std::sqrt(b * b + d * d);
    if (s1 == 0.0f || s2 == 0.0f)
        return 0;  // a degenerate matrix has no direction
    const float cosine = std::clamp(a / s1, -1.0f, 1.0f);
    float t = std::acos(cosine);
    if (b / s2 < 0.0f)
        t = 6.2831855f - t;
    int angle = static_cast<int>(360.0f - t / 6.2831855f * 360.0f);
    if (angle >= 360)
        angle = 0;
    return std::clamp(angle, 0, 359);
}

float RoundFontSize(float size)
{
    const float whole = std::floor(size);
    const float fraction = size - whole;
    if (fraction < 0.3f)
        return whole;
    if (fraction < 0.8f)
        return whole + 0.5f;
    return whole + 1.0f;
}

namespace {

// The pictures and rectangles that may hide text (IsSpanHiddenByGraphics),
// filed by place: a page of many filled cells asks each of its many spans
// about the few rectangles around it only.
class HidingGraphics {
public:
    HidingGraphics(const std::vector<PathGroup*>& pathGroups, const nsPDFData::CTextPage& page)
    {
        for (const ImageRecord* image : page.images)
            if (image->areaFlag == 0 || image->opaque)
                File(RectF{image->x, image->y, image->width, image->height}, image->nodeIndex);
        for (const PathGroup* group : pathGroups)
            if (!group->hasClip && !group->seeThrough)
                File(RectF{group->x, group->y, group->width, group->height}, group->nodeIndex);
    }

    // IsSpanHiddenByGraphics over the same pictures and rectangles.
    bool Hides(const RectF& spanBox, int nodeIndex)
    {
        return grid_.ForEachNear(spanBox, [&](std::size_t id) {
            const Entry& entry = entries_[id];
            return entry.nodeIndex > nodeIndex && RectCoveredBy(spanBox, entry.box);
        });
    }

private:
    struct Entry {
        RectF box;
        int nodeIndex;
    };
    void File(const RectF& box, int nodeIndex)
    {
        entries_.push_back(Entry{box, nodeIndex});
        grid_.Add(box);
    }
    std::vector<Entry> entries_;
    BoxGrid grid_;
};

bool SpanIsSkipped(const StextSpan& span, const RectF& box, HidingGraphics& hiding, const nsPDFData::CTextPage& page)
{
    if (span.wordId < 0 || span.invisible > 0)
        return true;
    if (span.bbox.x1 < 0 || span.bbox.y1 < 0)
        return true;
    if (span.bbox.x0 > page.width || span.bbox.y0 > page.height)
        return true;
    if (std::fabs(span.bbox.x1 - span.bbox.x0) < 0.1f)
        return true;
    return IsSpanInsideAreas(box, page.userImageAreas) || hiding.Hides(box, span.nodeIndex);
}

// The characters the analysis render left visible, as text and boxes; null
// when the clip took every one.
std::unique_ptr<CTextWord> WordFromCharacters(const StextSpan& span, const std::vector<ClippedGlyphEntry>& clipped)
{
    auto word = std::make_unique<CTextWord>();
    word->width = -1.0f;
    std::string utf8;
    utf8.reserve(span.chars.size() * 2);
    for (const StextChar& ch : span.chars) {
        if (IsClippedGlyph(clipped, static_cast<std::uint16_t>(ch.glyphIndex), span.nodeIndex))
            continue;
        char bytes[FZ_UTFMAX];
        const int n = fz_runetochar(bytes, ch.c);
        utf8.append(bytes, static_cast<size_t>(n));
        const RectF box = BoxOf(ch.bbox);
        word->charBoxes.push_back(box);
        if (word->width < 0)
            word->SetBox(box);
        else {
            RectF joined;
            RectUnion(word->Box(), box, joined);
            word->SetBox(joined);
        }
    }
    if (word->charBoxes.empty())
        return nullptr;
    word->text = Utf8ToWString(utf8);
    std::replace(word->text.begin(), word->text.end(), L'\u00AD', L'-');
    return word;
}

// A style's font as the output names it; made once per style of a text page
// (and script: East Asian text may take another default font).
struct MappedFont {
    std::wstring fontName;
    std::wstring familyName;
    bool bold = false;
    bool italic = false;
};
using MappedFonts = std::map<std::pair<const StextStyle*, bool>, MappedFont>;

// Fonts are mapped with `fontMap` (none in preview engines), or replaced by
// the options' userFont, and measured with the options' measure.
void StyleWordFromSpan(CTextWord& word, const StextSpan& span, int& angle, bool& decided, MappedFonts& fonts,
                       CFontMap* fontMap, const PageOptions& options)
{
    const std::wstring& userFont = options.userFont;
    const TextMeasureCallback measure = options.measure;
    const StextStyle& style = *span.style;
    const bool eastAsian = std::any_of(word.text.begin(), word.text.end(), [](wchar_t c) { return c >= 0x3000; });
    const auto [found, added] = fonts.try_emplace({&style, eastAsian});
    MappedFont& mapped = found->second;
    if (added) {
        const std::string& pdfName = style.baseFontName.empty() ? style.fontName : style.baseFontName;
        NarrowToWStringUserLocale(pdfName, mapped.fontName);
        mapped.bold = style.fontBold || IsBoldFontName(style.fontName) || IsBoldFontName(style.baseFontName);
        mapped.italic = style.fontItalic || IsItalicFontName(style.fontName) || IsItalicFontName(style.baseFontName);
        if (fontMap && !userFont.empty()) {
            mapped.fontName = userFont;
            mapped.familyName = userFont;
            mapped.bold = false;
            mapped.italic = false;
        } else if (fontMap) {
            const std::wstring pdfFontName = mapped.fontName;
            mapped.fontName = fontMap->MapFontName(pdfFontName, mapped.familyName, mapped.bold, mapped.italic,
                                                   word.text, style.fontClass);
        }
    }
    word.style.fontName = mapped.fontName;
    if (fontMap)
        word.style.familyName = mapped.familyName;
    word.style.bold = mapped.bold;
    word.style.italic = mapped.italic;

    const fz_matrix& m = span.matrix;
    angle = MatrixToAngle(m.a, -m.b, -m.c, m.d, m.e, m.f);
    float size = 0.0f;
    if (IsVerticalAngle(angle)) {
        if (!decided && span.chars.size() > 1) {
            angle = span.chars[1].bbox.y0 < span.chars[0].bbox.y0 ? 90 : 270;
            decided = true;
        }
        size = std::fabs(style.matrix.c);
    } else {
        size = std::fabs(style.matrix.d);
    }
    if (size < 5.0f || size > 100.0f)
        size = style.size;
    word.style.size = RoundFontSize(size);

    word.red = ClampColor(style.red);
    word.green = ClampColor(style.green);
    word.blue = ClampColor(style.blue);
    word.alpha = 255;
    word.order = span.wordId;

    if (word.height < 0.1f && measure) {
        float width = 0.0f;
        float height = 0.0f;
        if (measure(word.text, word.style.fontName, word.style.size, word.style.bold, word.style.italic, width, height))
            word.height = height;
    }
}


void PlaceVerticalWord(std::unique_ptr<CTextWord> word, LineState& state, nsPDFData::CTextPage& page)
{
    if (state.verticalLine) {
        if (!state.decided) {
            const nsPDFData::CTextBase* first = state.verticalLine->children.front();
            state.verticalItem->angle = first->y > word->y ? 90 : 270;
            state.decided = true;
        }
        state.verticalLine->children.push_back(word.release());
        return;
    }
    auto item = std::make_unique<OutOfFlowItem>();
    auto line = std::make_unique<CTextLine>(nsPDFData::TEXT_KIND_RAW_LINE);
    line->children.push_back(word.release());
    item->angle = state.angle;
    state.verticalLine = line.get();
    item->item = line.release();
    state.verticalItem = item.get();
    page.outOfFlow.push_back(item.release());
}

// The page's blocks filed by place as they are added, so that a line's first
// word is compared with the blocks around it only.
class EarlierBlocks {
public:
    explicit EarlierBlocks(const nsPDFData::CTextPage& page) : page_(page) {}

    // An overprint drawn as a text object of its own (a shadow, fake bold)
    // lands in a line of its own; the raw lines already on the page are asked
    // too.
    bool HoldOverprintOf(const CTextWord& word)
    {
        FileNewBlocks();
        const RectF box = word.Box();
        return grid_.ForEachNear(box, [&](std::size_t id) {
            const nsPDFData::CTextBase* block = blocks_[id];
            RectF overlap;
            RectIntersection(block->Box(), box, overlap);
            if (overlap.width <= 0 || overlap.height <= 0)
                return false;
            const auto* blockLine = static_cast<const CTextLine*>(block);
            for (const nsPDFData::CTextBase* line : blockLine->childLines)
                for (const nsPDFData::CTextBase* raw : static_cast<const CTextLine*>(line)->childLines)
                    if (IsDuplicateOverprint(*static_cast<const CTextLine*>(raw), word))
                        return true;
            return false;
        });
    }

private:
    void FileNewBlocks()
    {
        while (blocks_.size() < page_.blocks.size()) {
            next_ = blocks_.empty() ? page_.blocks.begin() : std::next(next_);
            blocks_.push_back(*next_);
            grid_.Add((*next_)->Box());
        }
    }

    const nsPDFData::CTextPage& page_;
    std::vector<const nsPDFData::CTextBase*> blocks_;
    std::list<nsPDFData::CTextBase*>::const_iterator next_;  // the block filed last
    BoxGrid grid_;
};

// What became of a placed word.
enum class Placement { Previous, Dropped, Elsewhere };

Placement PlaceWord(std::unique_ptr<CTextWord> word, bool vertical, LineState& state, nsPDFData::CTextPage& page,
                    EarlierBlocks& earlier, TextMeasureCallback measure)
{
    if (vertical) {
        PlaceVerticalWord(std::move(word), state, page);
        return Placement::Elsewhere;
    }
    if (state.verticalLine) {
        state.verticalLine->children.push_back(word.release());
        return Placement::Elsewhere;
    }
    if (state.rawLine->children.empty()) {
        // The text device starts a new line where an overprint jumps back.
        if (earlier.HoldOverprintOf(*word))
            return Placement::Dropped;
        state.previous = word.get();
        state.rawLine->children.push_back(word.release());
        return Placement::Previous;
    }
    if (IsDuplicateOverprint(*state.rawLine, *word)) {
        // Shadow or fake-bold overprint: the first drawing stands.
        return Placement::Dropped;
    }
    if (CanJoinWords(*word, *state.previous, measure)) {
        state.previous = word.get();
        state.rawLine->children.push_back(word.release());
        return Placement::Previous;
    }
    AppendRawLineAsBlock(std::move(state.rawLine), page);
    state.rawLine = NewRawLine();
    state.rawLine->firstWordOrder = word->order;
    state.previous = word.get();
    state.rawLine->children.push_back(word.release());
    return Placement::Previous;
}

// Places the word of `span`, or adds it to the word before it when the two
// are pieces of one word (text items parted by kerning only).
void TakeWord(std::unique_ptr<CTextWord> word, const StextSpan& span, LineState& state, nsPDFData::CTextPage& page,
              EarlierBlocks& earlier, TextMeasureCallback measure)
{
    const bool vertical = IsVerticalAngle(state.angle);
    const bool upright = !vertical && state.angle == 0;
    if (upright && state.adjacent && state.previous && !state.verticalLine &&
        ContinuesWord(*word, *span.style, *state.previous, *state.previousStyle)) {
        AppendToWord(*state.previous, *word);
        state.resumable = false;
        return;
    }
    const Placement placement = PlaceWord(std::move(word), vertical, state, page, earlier, measure);
    const bool resumable = state.resumable;
    state.resumable = false;
    switch (placement) {
    case Placement::Previous:
        state.adjacent = upright;
        state.previousStyle = span.style;
        break;
    case Placement::Dropped:
        // A repeat drawn over the text: what follows may still continue the
        // word before it.
        state.adjacent = state.adjacent || resumable;
        break;
    case Placement::Elsewhere:
        state.adjacent = false;
        break;
    }
}

void FinishLine(LineState& state, nsPDFData::CTextPage& page)
{
    if (state.verticalLine) {
        const RectF box = UnionOfChildBoxes(*state.verticalLine);
        state.verticalLine->SetBox(box);
        state.verticalItem->x = box.x;
        state.verticalItem->y = box.y;
        state.verticalItem->width = box.width;
        state.verticalItem->height = box.height;
    }
    if (!state.rawLine->children.empty())
        AppendRawLineAsBlock(std::move(state.rawLine), page);
}

}  // namespace

void CConversionEngine::BuildWordsFromTextPage(const RawPage& raw, std::vector<PathGroup*>& pathGroups,
                                               nsPDFData::CTextPage& page, const PageOptions& options)
{
    const StextPage& textPage = *raw.text;
    std::stable_sort(pathGroups.begin(), pathGroups.end(), ComparePathGroupsByNodeIndex);
    page.images.sort(CompareImageRecordsByNodeIndex);

    const size_t blocksBefore = page.blocks.size();
    const size_t outOfFlowBefore = page.outOfFlow.size();
    MappedFonts fonts;
    HidingGraphics hiding(pathGroups, page);
    EarlierBlocks earlier(page);
    // A page of very many spans is long work: the cancel is asked now and
    // then, and a stopped page keeps the words made so far (its caller drops
    // it).
    constexpr unsigned kSpansBetweenStopQuestions = 512;
    unsigned spansToQuestion = kSpansBetweenStopQuestions;
    for (const StextBlock& block : textPage.blocks) {
        for (const StextLine& line : block.lines) {
            LineState state;
            for (const StextSpan& span : line.spans) {
                if (--spansToQuestion == 0) {
                    spansToQuestion = kSpansBetweenStopQuestions;
                    if (RenderStop::Asked(options.stopped)) {
                        FinishLine(state, page);
                        return;
                    }
                }
                if (!span.style)
                    continue;
                const RectF spanBox = BoxOf(span.bbox);
                std::unique_ptr<CTextWord> word;
                if (!SpanIsSkipped(span, spanBox, hiding, page))
                    word = WordFromCharacters(span, raw.clippedGlyphs);
                if (!word) {
                    // A space, or text left out, parts the words around it.
                    state.resumable = state.adjacent;
                    state.adjacent = false;
                    continue;
                }
                StyleWordFromSpan(*word, span, state.angle, state.decided, fonts, raw.fonts, options);
                if (state.rawLine->firstWordOrder < 0)
                    state.rawLine->firstWordOrder = word->order;
                TakeWord(std::move(word), span, state, page, earlier, options.measure);
            }
            FinishLine(state, page);
        }
    }
    // Words are joined and repeats found in page order; readers get them in
    // reading order.
    const auto reorder = [](CTextLine& rawLine) {
        for (nsPDFData::CTextBase* child : rawLine.children)
            if (auto* word = dynamic_cast<CTextWord*>(child))
                PutWordInReadingOrder(*word);
    };
    for (auto block = std::next(page.blocks.begin(), static_cast<std::ptrdiff_t>(blocksBefore));
         block != page.blocks.end(); ++block)
        for (nsPDFData::CTextBase* line : static_cast<CTextLine*>(*block)->childLines)
            for (nsPDFData::CTextBase* raw : static_cast<CTextLine*>(line)->childLines)
                reorder(*static_cast<CTextLine*>(raw));
    for (size_t i = outOfFlowBefore; i < page.outOfFlow.size(); ++i)
        if (auto* rawLine = dynamic_cast<CTextLine*>(page.outOfFlow[i]->item))
            reorder(*rawLine);
}
