#include "writers/docx/DocxFlow.h"

#include "engine/model/Numbers.h"
#include "engine/model/PdfData.h"
#include "writers/docx/DocxRuns.h"

namespace {

std::wstring Twips(float points)
{
    std::wstring text;
    FormatInteger(text, PointsToTwips(points), 10);
    return text;
}

std::wstring Decimal(int value)
{
    std::wstring text;
    FormatInteger(text, value, 10);
    return text;
}

std::vector<const nsPDFData::CTextLine*> ChildLines(const nsPDFData::CTextLine& line)
{
    std::vector<const nsPDFData::CTextLine*> lines;
    for (const nsPDFData::CTextBase* child : line.childLines)
        if (const auto* childLine = dynamic_cast<const nsPDFData::CTextLine*>(child))
            lines.push_back(childLine);
    return lines;
}

std::wstring WrapInParagraph(const std::wstring& properties)
{
    return L"\n\t<w:p>\n\t\t<w:pPr>" + properties + L"\n\t\t</w:pPr>\n\t</w:p>";
}

std::wstring SectionProperties(bool continuous, float pageWidth, float pageHeight, float leftMargin,
                               const std::wstring& columns)
{
    std::wstring properties = L"\n\t\t\t<w:sectPr>";
    if (continuous)
        properties += L"\n\t\t\t\t<w:type w:val=\"continuous\"/>";
    properties += L"\n\t\t\t\t\t<w:pgSz w:w=\"" + Twips(pageWidth) + L"\" w:h=\"" + Twips(pageHeight) + L"\"/>";
    properties += L"\n\t\t\t\t\t<w:pgMar w:header=\"0\" w:footer=\"0\" w:top=\"0\" w:bottom=\"0\" w:left=\"" +
                  Twips(leftMargin) + L"\" w:right=\"0\"/>";
    return properties + columns + L"\n\t\t\t</w:sectPr>";
}

std::wstring ColumnsElement(const std::vector<const nsPDFData::CTextLine*>& columns)
{
    if (columns.size() < 2)
        return std::wstring();
    std::wstring element =
        L"\n\t\t\t\t<w:cols w:num=\"" + Decimal(static_cast<int>(columns.size())) + L"\" w:equalWidth=\"0\">";
    for (std::size_t i = 0; i + 1 < columns.size(); ++i) {
        const float space = columns[i + 1]->x - (columns[i]->x + columns[i]->width);
        element += L"\n\t\t\t\t\t<w:col w:w=\"" + Twips(columns[i]->width) + L"\" w:space=\"" + Twips(space) + L"\"/>";
    }
    element += L"<w:col w:w=\"" + Twips(columns.back()->width) + L"\"/>";
    return element + L"\n\t\t\t\t</w:cols>";
}

// The flow-layout step brings paragraph spacing, indents and tables; until
// then every raw line is one plain paragraph of runs.
std::wstring PlainLineParagraph(const nsPDFData::CTextLine& line, bool columnBreak,
                                std::vector<PackageRelationship>& relationships)
{
    std::vector<int> tabStops;
    const std::wstring runs = BuildDocxLineRuns(relationships, line, tabStops);
    std::wstring paragraph = L"\n\t<w:p>";
    if (!tabStops.empty()) {
        paragraph += L"\n\t\t<w:pPr>\n\t\t\t<w:tabs>";
        for (int stop : tabStops)
            paragraph += L"\n\t\t\t\t<w:tab w:val=\"left\" w:pos=\"" + Decimal(stop) + L"\"/>";
        paragraph += L"\n\t\t\t</w:tabs>\n\t\t</w:pPr>";
    }
    if (columnBreak)
        paragraph += L"\n\t\t<w:br w:type=\"column\"/>";
    return paragraph + runs + L"\n\t</w:p>";
}

std::wstring PlainColumnParagraphs(const nsPDFData::CTextLine& column, bool firstColumn,
                                   std::vector<PackageRelationship>& relationships)
{
    std::wstring paragraphs;
    bool columnBreak = !firstColumn;
    for (const nsPDFData::CTextLine* child : ChildLines(column)) {
        std::vector<const nsPDFData::CTextLine*> rawLines;
        if (child->kind == nsPDFData::TEXT_KIND_RAW_LINE)
            rawLines.push_back(child);
        else if (child->kind != nsPDFData::TEXT_KIND_TABLE)
            for (const nsPDFData::CTextLine* line : ChildLines(*child))
                if (line->kind == nsPDFData::TEXT_KIND_RAW_LINE)
                    rawLines.push_back(line);
        for (const nsPDFData::CTextLine* line : rawLines) {
            paragraphs += PlainLineParagraph(*line, columnBreak, relationships);
            columnBreak = false;
        }
    }
    return paragraphs;
}

}  // namespace

std::wstring BuildDocxBlock(bool notLastOfDocument, int /*position*/, const nsPDFData::CTextLine& block,
                            bool notFirstOfPage, std::vector<PackageRelationship>& relationships, float pageWidth,
                            float pageHeight)
{
    // The full paragraph layout (spacing, indents, tables) comes with the flow-layout step.
    const std::vector<const nsPDFData::CTextLine*> columns = ChildLines(block);
    if (columns.empty())
        return std::wstring();
    std::wstring text;
    for (std::size_t i = 0; i < columns.size(); ++i)
        text += PlainColumnParagraphs(*columns[i], i == 0, relationships);
    return text + BuildDocxBlockSectionBreak(block, notFirstOfPage, notLastOfDocument, pageWidth, pageHeight);
}

std::wstring BuildDocxBlockSectionBreak(const nsPDFData::CTextLine& block, bool notFirstOfPage,
                                        bool notLastOfDocument, float pageWidth, float pageHeight)
{
    const std::wstring properties =
        SectionProperties(notFirstOfPage, pageWidth, pageHeight, 0.0f, ColumnsElement(ChildLines(block)));
    return notLastOfDocument ? WrapInParagraph(properties) : properties;
}

std::wstring BuildDocxSpacerSection(float lineHeight, float leftIndent, bool notFirstOfPage, float pageWidth,
                                    float pageHeight)
{
    // The spacer paragraph's own builder comes with the flow-layout step.
    const std::wstring spacer = L"\n\t<w:p>\n\t\t<w:pPr>\n\t\t\t<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"" +
                                Twips(lineHeight) +
                                L"\" w:lineRule=\"exact\"/>\n\t\t\t<w:ind w:left=\"0\" w:right=\"0\"/>\n\t\t</w:pPr>"
                                L"\n\t</w:p>";
    return spacer +
           WrapInParagraph(SectionProperties(notFirstOfPage, pageWidth, pageHeight, leftIndent, std::wstring()));
}

std::wstring BuildDocxPageEnd(int position, float pageWidth, float pageHeight, bool notLastPage)
{
    const std::wstring id = Decimal(position - 1);
    const std::wstring bookmark =
        L"\n\t<w:p>\n\t\t<w:pPr>\n\t\t\t<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\"/>"
        L"\n\t\t\t<w:ind w:left=\"2000\" w:right=\"0\"/>\n\t\t</w:pPr>\n\t\t<w:bookmarkStart w:id=\"" +
        id + L"\" w:name=\"PageMark" + Decimal(position) + L"\"/>\n\t\t<w:bookmarkEnd w:id=\"" + id + L"\"/></w:p>";
    const std::wstring properties = SectionProperties(false, pageWidth, pageHeight, 0.0f, std::wstring());
    return bookmark + (notLastPage ? WrapInParagraph(properties) : properties);
}
