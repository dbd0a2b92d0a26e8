#include "writers/txt/TxtPageText.h"

#include "model/Numbers.h"
#include "model/TextPage.h"

#include <algorithm>

namespace {

const nsPDFData::CTextLine* AsLine(const nsPDFData::CTextBase* object)
{
    return dynamic_cast<const nsPDFData::CTextLine*>(object);
}

// A word of its own font's common space when layout measured none.
constexpr float kCommonSpace = 0.25f;
// As in the Word output: a gap up to this part of a space is no space.
constexpr float kNoSpaceGap = 0.3f;

// Two words of a line with (almost) no gap between them are pieces of one
// word in different styles: the Word output writes them without a space, and
// so does the text. Words without character boxes (recognised on a scanned
// page) were made whole by the recogniser and are always parted.
bool SpaceBetween(const nsPDFData::CTextWord& word, const nsPDFData::CTextWord& next)
{
    if (word.charBoxes.empty() || next.charBoxes.empty())
        return true;
    const float space = word.spaceWidth > 0 ? word.spaceWidth : kCommonSpace * word.style.size;
    const float gap = next.x - (word.x + word.width);
    // Words that only share a line (one jumps back, or sits higher) stay apart.
    const float top = std::max(word.y, next.y);
    const float bottom = std::min(word.y + word.height, next.y + next.height);
    if (gap < -space || bottom - top < 0.5f * std::min(word.height, next.height))
        return true;
    return gap > kNoSpaceGap * space;
}

// The words' texts with one blank between two words; a table line has no
// words and gives nothing.
void AppendWords(const nsPDFData::CTextLine& line, std::wstring& text)
{
    const nsPDFData::CTextWord* previous = nullptr;
    for (const nsPDFData::CTextBase* child : line.children) {
        const auto* word = dynamic_cast<const nsPDFData::CTextWord*>(child);
        if (!word)
            continue;
        if (previous && SpaceBetween(*previous, *word))
            text += L' ';
        text += word->text;
        previous = word;
    }
}

}  // namespace

std::wstring BuildOcrTxtPageText(const nsPDFData::CTextPage& page, int position, bool pageHeader)
{
    return BuildTxtPageText(page, position, pageHeader);
}

std::wstring BuildTxtPageText(const nsPDFData::CTextPage& page, int n, bool pageHeader)
{
    static const std::wstring kStars(28, L'*');
    std::wstring text;
    if (pageHeader) {
        std::wstring number;
        FormatInteger(number, n, 10);
        text += kStars + L" Page " + number + kStars + L"\r\n";
    }
    for (const nsPDFData::CTextBase* blockObject : page.blocks) {
        const nsPDFData::CTextLine* block = AsLine(blockObject);
        if (!block)
            continue;
        for (const nsPDFData::CTextBase* columnObject : block->childLines) {
            const nsPDFData::CTextLine* column = AsLine(columnObject);
            if (!column)
                continue;
            std::size_t index = 0;
            for (const nsPDFData::CTextBase* lineObject : column->childLines) {
                ++index;
                if (const nsPDFData::CTextLine* line = AsLine(lineObject))
                    AppendWords(*line, text);
                if (index < column->childLines.size())
                    text += L' ';
            }
            text += L"\r\n";
        }
        text += L"\r\n";
    }
    for (const OutOfFlowItem* item : page.outOfFlow) {
        if (!item)
            continue;
        if (const nsPDFData::CTextLine* line = AsLine(item->item))
            AppendWords(*line, text);
        text += L"\r\n";
    }
    return text;
}
