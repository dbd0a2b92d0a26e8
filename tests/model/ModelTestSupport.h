// Small builders for the page-model tests: words that count their own
// destruction, so a test sees how many were deleted, not just that none leaked.
#pragma once

#include "model/PdfData.h"

#include <string>

namespace modeltest {

class CountedWord : public nsPDFData::CTextWord {
public:
    explicit CountedWord(const std::wstring& wordText) { text = wordText; ++alive; }
    ~CountedWord() override { --alive; }

    static inline int alive = 0;
};

// A raw line holding `count` counted words "w0", "w1"...
inline nsPDFData::CTextLine* MakeRawLine(int count, float top = 0.0f)
{
    auto* line = new nsPDFData::CTextLine(nsPDFData::TEXT_KIND_RAW_LINE);
    line->y = top;
    for (int i = 0; i < count; ++i)
        line->children.push_back(new CountedWord(L"w" + std::to_wstring(i)));
    return line;
}

// A block of one column holding the given raw lines.
template <typename... Lines>
nsPDFData::CTextLine* MakeBlock(Lines*... rawLines)
{
    auto* column = new nsPDFData::CTextLine(nsPDFData::TEXT_KIND_LINE);
    (column->childLines.push_back(rawLines), ...);
    auto* block = new nsPDFData::CTextLine(nsPDFData::TEXT_KIND_BLOCK);
    block->childLines.push_back(column);
    return block;
}

}  // namespace modeltest
