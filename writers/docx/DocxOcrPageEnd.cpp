/*
 * Builds two pieces of vertical filler, each closed by section properties: a bookmarked paragraph
 * for a page without blocks, and a spacer whose offset tells the caller where the block's own
 * paragraphs take over.
 */
#include "writers/docx/DocxOcrPageEnd.h"

#include "model/PdfData.h"
#include "writers/docx/DocxOcrParagraphs.h"
#include "writers/docx/DocxOcrRuns.h"
#include "writers/docx/DocxOcrSections.h"

namespace {

// Gaps up to the height of a column-break paragraph are left to the layout.
constexpr float kNegligibleGap = 0.95f;

int ChildLineCount(const nsPDFData::CTextLine& block)
{
    int count = 0;
    for (const nsPDFData::CTextBase* child : block.childLines)
        if (dynamic_cast<const nsPDFData::CTextLine*>(child) != nullptr)
            ++count;
    return count;
}

}  // namespace

std::wstring BuildOcrPageEnd(int pageNumber, float pageWidth, float pageHeight, bool inParagraph)
{
    return L"\n\t<w:p>\n\t\t<w:pPr>\n\t\t\t<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" "
           L"w:lineRule=\"exact\"/>\n\t\t\t<w:ind w:left=\"2000\" w:right=\"0\"/>\n\t\t</w:pPr>" +
           BuildOcrPageBookmark(pageNumber, 2) + L"</w:p>" +
           BuildOcrPageSectionProperties(false, inParagraph, pageWidth, pageHeight);
}

OcrBlockGap BuildOcrBlockGap(int pageNumber, float previousBottom, const nsPDFData::CTextLine& block,
                             bool continuous, bool bookmark, float pageWidth, float pageHeight)
{
    OcrBlockGap result;
    const float gap = block.y - previousBottom;
    if (gap <= kNegligibleGap || ChildLineCount(block) == 1) {
        // With this offset block.y - offset equals previousBottom, so the block's first paragraph
        // covers the gap itself.
        result.offset = gap;
        return result;
    }
    result.emitted = true;
    const float remainder = gap - 10.0f;
    // The offset passes on the rounding of the part above 10 points and is never positive: a gap
    // of 13.02 leaves 3.02, which rounds to 3.05 and gives -0.03, so the paragraphs start at
    // block.y + 0.03.
    result.offset = remainder > 0.0f ? remainder - RoundUpToTwentieth(remainder) : 0.0f;
    result.text = BuildOcrSpacerParagraphs(gap, 1, block.x, false, bookmark, pageNumber) +
                  BuildOcrPageSectionProperties(continuous, true, pageWidth, pageHeight);
    return result;
}
