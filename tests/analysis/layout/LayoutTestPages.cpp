/*
 * Builds page trees for the layout tests by hand or from the glyphs of a PDF, and reads them back
 * as texts, index paths and word lists. The builders nest from the inside out: words go into a raw
 * line, lines into a column, columns into a block, and each level computes its box once its
 * children are in. AllWords is the base for the loss and repeat checks, where WordLedger compares
 * a page after layout with what it held before. Text is measured with FakeMeasure throughout.
 */
#include "tests/analysis/layout/LayoutTestPages.h"

#include "analysis/layout/LineAssembly.h"
#include "model/Encoding.h"
#include "tests/support/FakeMeasure.h"
#include "tests/support/PdfFixtures.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace layouttest {

// The word's box comes from FakeMeasure, while the character boxes are set side by side at half
// the size each. At size 12 and x 50, "line" gets boxes starting at 50, 56, 62 and 68. There is
// one box per character of the text.
CTextWord* Word(const std::wstring& text, float x, float y, int order, float size)
{
    auto* word = new CTextWord;
    word->text = text;
    word->style.fontName = L"Arial";
    word->style.size = size;
    word->order = order;
    float width = 0;
    float height = 0;
    pwtest::FakeMeasure(text, L"Arial", size, false, false, width, height);
    word->SetBox(RectF{x, y, width, height});
    float cursor = x;
    for (size_t i = 0; i < text.size(); ++i) {
        word->charBoxes.push_back(RectF{cursor, y, 0.5f * size, height});
        cursor += 0.5f * size;
    }
    return word;
}

CTextLine* RawLine(const std::vector<CTextWord*>& words)
{
    auto* line = new CTextLine(nsPDFData::TEXT_KIND_RAW_LINE);
    // A line takes its order from its first word; -1 marks a line without words.
    line->firstWordOrder = words.empty() ? -1 : words.front()->order;
    for (CTextWord* word : words)
        line->children.push_back(word);
    RecomputeLineBox(*line);
    return line;
}

// Takes any CTextBase, so a column can hold tables as well as raw lines.
CTextLine* Column(const std::vector<CTextBase*>& lines)
{
    auto* column = new CTextLine(nsPDFData::TEXT_KIND_LINE);
    for (CTextBase* line : lines)
        column->childLines.push_back(line);
    RecomputeLineBox(*column);
    return column;
}

CTextLine* Block(const std::vector<CTextLine*>& columns)
{
    auto* block = new CTextLine(nsPDFData::TEXT_KIND_BLOCK);
    for (CTextLine* column : columns)
        block->childLines.push_back(column);
    RecomputeLineBox(*block);
    return block;
}

CTextLine* LineBlock(const std::vector<CTextWord*>& words)
{
    return Block({Column({RawLine(words)})});
}

// Splits at spaces and sets the words in a row with a gap of a quarter of the size, 3 at size 12.
// The order counter is the caller's and goes up by one per word, so successive calls continue the
// drawing order. Repeated spaces make no empty words and add no extra gap.
std::vector<CTextWord*> Words(const std::wstring& text, float x, float y, int& order, float size)
{
    std::vector<CTextWord*> words;
    size_t start = 0;
    // For "first line" the pieces end at 5 and 10, and start then becomes 11, past the length,
    // which ends the loop. Empty text passes through once and yields no word.
    while (start <= text.size()) {
        size_t end = text.find(L' ', start);
        if (end == std::wstring::npos)
            end = text.size();
        if (end > start) {
            CTextWord* word = Word(text.substr(start, end - start), x, y, order++, size);
            x += word->width + 0.25f * size;
            words.push_back(word);
        }
        start = end + 1;
    }
    return words;
}

CTextLine* TextBlock(const std::wstring& text, float x, float y, int& order, float size)
{
    return LineBlock(Words(text, x, y, order, size));
}

CLogicTable* Table(float x, float y, float width, float height)
{
    auto* table = new CLogicTable;
    table->rowLines = {y, y + height};
    table->columnLines = {x, x + width};
    auto* cell = new LogicTableCell;
    cell->firstRow = cell->lastRow = 1;
    cell->firstColumn = cell->lastColumn = 1;
    table->cells.push_back(cell);
    table->SetBox(RectF{x, y, width, height});
    return table;
}

PageArea* TableArea(CLogicTable* table)
{
    auto* area = new PageArea;
    // The box is copied as it is now, so the table must have its final place before this call.
    area->x = table->x;
    area->y = table->y;
    area->width = table->width;
    area->height = table->height;
    area->table = table;
    return area;
}

std::unique_ptr<CTextPage> NewPage(float width, float height)
{
    auto page = std::make_unique<CTextPage>();
    page->width = width;
    page->height = height;
    // Layout then measures text on this page the same way Word did, so widths agree and no
    // installed font matters.
    page->measure = pwtest::FakeMeasure;
    return page;
}

// Joins only the words held directly by the line, with one space between them. Nested lines are
// not entered, so a paragraph gives an empty text here.
std::wstring TextOf(const CTextBase& object)
{
    std::wstring text;
    const auto* line = dynamic_cast<const CTextLine*>(&object);
    if (line == nullptr)
        return text;
    for (const CTextBase* child : line->children) {
        if (const auto* word = dynamic_cast<const CTextWord*>(child)) {
            if (!text.empty())
                text += L' ';
            text += word->text;
        }
    }
    return text;
}

std::vector<std::wstring> LineTexts(const CTextBase& object)
{
    std::vector<std::wstring> texts;
    const auto* column = dynamic_cast<const CTextLine*>(&object);
    if (column == nullptr)
        return texts;
    for (const CTextBase* line : column->childLines)
        texts.push_back(line->kind == nsPDFData::TEXT_KIND_TABLE ? L"[table]" : TextOf(*line));
    return texts;
}

// Like LineTexts, but a container is replaced by the texts of its own lines. Columns with and
// without paragraphs can therefore be compared with the same list.
std::vector<std::wstring> FlowLineTexts(const CTextBase& object)
{
    std::vector<std::wstring> texts;
    const auto* column = dynamic_cast<const CTextLine*>(&object);
    if (column == nullptr)
        return texts;
    for (const CTextBase* line : column->childLines) {
        if (line->kind == nsPDFData::TEXT_KIND_CONTAINER) {
            for (const std::wstring& text : FlowLineTexts(*line))
                texts.push_back(text);
        } else {
            texts.push_back(line->kind == nsPDFData::TEXT_KIND_TABLE ? L"[table]" : TextOf(*line));
        }
    }
    return texts;
}

std::list<CTextBase*> ContentBlocks(const CTextPage& page)
{
    std::list<CTextBase*> blocks;
    for (CTextBase* object : page.blocks) {
        const auto* line = dynamic_cast<const CTextLine*>(object);
        // Objects that are not lines are kept too; only lines marked as spacers are left out.
        if (line == nullptr || !line->isSpacer)
            blocks.push_back(object);
    }
    return blocks;
}

// Each index picks a child one level further down, so {1, 0} is the first column of the second
// block. The result is null if an index is too large, if the path goes on below something that is
// not a line, or if the path is empty.
CTextBase* At(const std::list<CTextBase*>& blocks, std::initializer_list<size_t> path)
{
    const std::list<CTextBase*>* list = &blocks;
    CTextBase* found = nullptr;
    for (size_t index : path) {
        if (list == nullptr || index >= list->size())
            return nullptr;
        found = *std::next(list->begin(), static_cast<long>(index));
        const auto* line = dynamic_cast<const CTextLine*>(found);
        list = line != nullptr ? &line->childLines : nullptr;
    }
    return found;
}

namespace {

// Visits a line's own words before its nested lines. Objects that are neither words nor lines add
// nothing.
void CollectWords(const CTextBase* object, std::vector<const CTextWord*>& out)
{
    if (object == nullptr)
        return;
    if (const auto* word = dynamic_cast<const CTextWord*>(object)) {
        out.push_back(word);
        return;
    }
    if (const auto* line = dynamic_cast<const CTextLine*>(object)) {
        for (const CTextBase* child : line->children)
            CollectWords(child, out);
        for (const CTextBase* child : line->childLines)
            CollectWords(child, out);
    }
}

}  // namespace

// Words in the flow come first, then those out of it. A word reached by two routes is listed
// twice, which DuplicatedWords relies on.
std::vector<const CTextWord*> AllWords(const CTextPage& page)
{
    std::vector<const CTextWord*> words;
    for (const CTextBase* block : page.blocks)
        CollectWords(block, words);
    for (const OutOfFlowItem* item : page.outOfFlow)
        CollectWords(item->item, words);
    return words;
}

WordLedger::WordLedger(const CTextPage& page)
{
    for (const CTextWord* word : AllWords(page))
        entries_.push_back({word, word->text, word->Box()});
}

// A word is kept if its pointer is still on the page. A missing one counts as lost only if the
// surviving words around its old place do not contain its text.
std::vector<std::wstring> WordLedger::LostWords(const CTextPage& page) const
{
    const std::vector<const CTextWord*> after = AllWords(page);
    const std::set<const CTextWord*> alive(after.begin(), after.end());
    std::vector<const Entry*> survivors;
    for (const Entry& entry : entries_)
        if (alive.count(entry.word) != 0)
            survivors.push_back(&entry);
    std::vector<std::wstring> lost;
    for (const Entry& entry : entries_) {
        if (alive.count(entry.word) != 0 || entry.text.empty())
            continue;
        // A repeat may only go when the same text stays on the same line
        // nearby (as one word or spread over several).
        std::vector<const Entry*> near;
        for (const Entry* survivor : survivors) {
            RectF overlap;
            RectIntersection(survivor->box, entry.box, overlap);
            // Both boxes are from before layout. The heights must really overlap, while a negative
            // width is a gap, so words less than 50 away to the side still count as near.
            if (overlap.height > 0 && overlap.width > -50)
                near.push_back(survivor);
        }
        // Survivors are put in their old order from left to right, so that their joined text reads
        // as the line did. A missing "abcd" is then found in the neighbours "ab" and "cd".
        std::stable_sort(near.begin(), near.end(), [](const Entry* a, const Entry* b) { return a->box.x < b->box.x; });
        std::wstring joined;
        for (const Entry* survivor : near)
            joined += survivor->text;
        if (joined.find(entry.text) == std::wstring::npos)
            lost.push_back(entry.text);
    }
    return lost;
}

// Repeats are judged by pointer, so two separate words with equal text are fine. A word reached
// three times is listed twice.
std::vector<std::wstring> WordLedger::DuplicatedWords(const CTextPage& page)
{
    std::set<const CTextWord*> seen;
    std::vector<std::wstring> twice;
    for (const CTextWord* word : AllWords(page))
        if (!seen.insert(word).second)
            twice.push_back(word->text);
    return twice;
}

namespace {

// Collects glyphs into an open word, words into a pending line, and lines into blocks on the page.
// Nothing reaches the page until EndLine is called.
struct PageBuilder {
    CTextPage& page;
    int order = 0;
    std::vector<CTextWord*> lineWords;
    CTextWord* word = nullptr;

    // Does nothing when no word is open, so several spaces in a row are harmless.
    void EndWord()
    {
        if (word != nullptr)
            lineWords.push_back(word);
        word = nullptr;
    }
    void EndLine()
    {
        // The open word has to be closed first, or it would slip into the next line.
        EndWord();
        if (!lineWords.empty())
            page.blocks.push_back(LineBlock(lineWords));
        lineWords.clear();
    }
    void Add(const pwtest::ReadGlyph& glyph)
    {
        const RectF box{static_cast<float>(glyph.box.x), static_cast<float>(glyph.box.y),
                        static_cast<float>(glyph.box.width), static_cast<float>(glyph.box.height)};
        // The first glyph decides the word's order, font and size; later glyphs only add text and
        // widen the box.
        if (word == nullptr) {
            word = new CTextWord;
            word->order = order++;
            word->style.fontName = Utf8ToWString(glyph.fontName);
            // Rounds to the nearest half point, so a size read as 11.96 becomes 12.
            word->style.size = static_cast<float>(std::round(glyph.size * 2) / 2);
            word->SetBox(box);
        }
        word->text += static_cast<wchar_t>(glyph.c);
        word->charBoxes.push_back(box);
        RectF grown;
        RectUnion(word->Box(), box, grown);
        word->SetBox(grown);
    }
};

}  // namespace

std::vector<pwtest::ReadPage> ReadPdfPages(const std::filesystem::path& path, size_t maxPages)
{
    pwtest::ReadBack read = pwtest::ReadBackPdf(path);
    if (read.pages.size() > maxPages)
        read.pages.resize(maxPages);
    // A member of a local object is not moved on return by itself; without the move all pages
    // would be copied.
    return std::move(read.pages);
}

// Cuts the glyph stream into words and lines by position, in the order of the file. Each line
// becomes a block of its own, so joining lines and columns is left to the layout under test.
std::unique_ptr<CTextPage> PageFromGlyphs(const pwtest::ReadPage& read)
{
    auto page = NewPage(static_cast<float>(read.width), static_cast<float>(read.height));
    PageBuilder builder{*page, 0, {}, nullptr};
    const pwtest::ReadGlyph* previous = nullptr;
    for (const pwtest::ReadGlyph& glyph : read.glyphs) {
        if (previous != nullptr) {
            // The slack grows with the glyph's size but is at least 1: 3.6 at size 12, 2.4 at size
            // 8. An 8-point glyph raised by 4.5 therefore starts a new line, and layout has to
            // bring it back.
            const double tolerance = std::max(1.0, 0.3 * glyph.size);
            // A new line starts when the baseline moves, when the text jumps back to the left, or
            // when the gap is over three times the size, which is 36 at size 12.
            const bool newLine = std::fabs(glyph.originY - previous->originY) > tolerance ||
                                 glyph.originX < previous->originX - tolerance ||
                                 glyph.originX > previous->box.x + previous->box.width + 3 * glyph.size;
            if (newLine)
                builder.EndLine();
            else if (glyph.size != previous->size)
                builder.EndWord();  // as extraction, a word holds text of one style
        }
        if (glyph.c == U' ' || glyph.c == U'\t' || glyph.c == U'\n')
            builder.EndWord();
        else
            builder.Add(glyph);
        // Spaces count as the previous glyph too, so the next gap is measured from the end of the
        // space.
        previous = &glyph;
    }
    // Writes out the last line, which no later glyph would close.
    builder.EndLine();
    return page;
}

}  // namespace layouttest
