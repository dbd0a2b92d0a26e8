#include "writers/common/ReadingOrder.h"

#include "model/PdfData.h"
#include "model/TextDirection.h"


namespace {

// A word that readers show left to right inside a right-to-left paragraph:
// one with a left-to-right letter, or a number.
bool KeepsLeftToRight(const nsPDFData::CTextWord& word)
{
    if (IsRightToLeftText(word.text))
        return false;
    if (CountLetterDirections(word.text).leftToRight > 0)
        return true;
    for (const wchar_t c : word.text)
        if (c >= L'0' && c <= L'9')
            return true;
    return false;
}

}  // namespace

std::vector<const nsPDFData::CTextWord*> WordsOfLine(const nsPDFData::CTextLine& line)
{
    std::vector<const nsPDFData::CTextWord*> words;
    for (const nsPDFData::CTextBase* child : line.children)
        if (const auto* word = dynamic_cast<const nsPDFData::CTextWord*>(child))
            words.push_back(word);
    return words;
}

bool IsRightToLeftParagraph(const std::vector<const nsPDFData::CTextLine*>& lines)
{
    LetterDirections letters;
    for (const nsPDFData::CTextLine* line : lines)
        for (const nsPDFData::CTextWord* word : WordsOfLine(*line))
            letters += CountLetterDirections(word->text);
    return IsMainlyRightToLeft(letters);
}

LineWordOrder MakeLineWordOrder(const std::vector<const nsPDFData::CTextWord*>& words, bool rightToLeft)
{
    LineWordOrder order;
    const std::size_t count = words.size();
    if (!rightToLeft) {
        for (std::size_t i = 0; i < count; ++i) {
            order.words.push_back(i);
            order.gaps.push_back(i);
        }
        return order;
    }
    std::vector<bool> leftToRight(count);
    for (std::size_t i = 0; i < count; ++i)
        leftToRight[i] = KeepsLeftToRight(*words[i]);
    // Stretches [first, last] taken from the right: a left-to-right stretch
    // runs from its rightmost such word back to the leftmost one that only
    // neutral words part from it; any other word is a stretch of its own.
    for (std::size_t end = count; end > 0;) {
        const std::size_t last = end - 1;
        std::size_t first = last;
        if (leftToRight[last]) {
            for (std::size_t i = last; i > 0 && !IsRightToLeftText(words[i - 1]->text); --i)
                if (leftToRight[i - 1])
                    first = i - 1;
        }
        if (!order.words.empty())
            order.gaps.push_back(last);
        for (std::size_t i = first; i <= last; ++i) {
            order.words.push_back(i);
            if (i < last)
                order.gaps.push_back(i);
        }
        end = first;
    }
    if (count > 0)
        order.gaps.push_back(count - 1);
    return order;
}
