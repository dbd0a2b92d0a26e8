#include "writers/docx/DocxFlow.h"

#include "model/Numbers.h"
#include "model/PageRecords.h"
#include "model/PdfData.h"
#include "writers/common/ReadingOrder.h"
#include "writers/docx/DocxRuns.h"
#include "writers/docx/DocxTables.h"

#include <optional>

namespace {

// A paragraph whose runs make the text held this long is handed on line by
// line: a page of a million words can be one paragraph.
constexpr std::size_t kLongParagraphChars = 1u << 20;

// Whether the last element the text closes is a table (true) or a paragraph
// (false); nothing when it closes neither.
std::optional<bool> LastClosedIsTable(std::wstring_view text)
{
    // Looking back from the end: a block's text is long and ends close after
    // its last end tag.
    for (std::size_t at = text.rfind(L"</w:"); at != std::wstring::npos;
         at = at == 0 ? std::wstring::npos : text.rfind(L"</w:", at - 1)) {
        if (text.compare(at, 8, L"</w:tbl>") == 0)
            return true;
        if (text.compare(at, 6, L"</w:p>") == 0)
            return false;
    }
    return std::nullopt;
}

std::wstring Twips(float points)
{
    std::wstring text;
    FormatInteger(text, PointsToTwips(points), 10);
    return text;
}

const std::wstring kEmptyParagraph = L"<w:p><w:pPr/></w:p>";
// A column break belongs inside a run; readers drop a bare one.
const std::wstring kColumnBreak = L"\n\t\t<w:r><w:br w:type=\"column\"/></w:r>";

std::vector<const nsPDFData::CTextLine*> ChildLines(const nsPDFData::CTextLine& line)
{
    std::vector<const nsPDFData::CTextLine*> lines;
    for (const nsPDFData::CTextBase* child : line.childLines)
        if (const auto* childLine = dynamic_cast<const nsPDFData::CTextLine*>(child))
            lines.push_back(childLine);
    return lines;
}

// The entries of a column; a lone raw line or table is its own entry.
std::vector<const nsPDFData::CTextLine*> ColumnEntries(const nsPDFData::CTextLine& column)
{
    if (column.kind == nsPDFData::TEXT_KIND_RAW_LINE || column.kind == nsPDFData::TEXT_KIND_TABLE)
        return {&column};
    return ChildLines(column);
}

// The lines of a paragraph; a raw line is a paragraph of one line.
std::vector<const nsPDFData::CTextLine*> ParagraphLines(const nsPDFData::CTextLine& paragraph)
{
    if (paragraph.kind == nsPDFData::TEXT_KIND_RAW_LINE)
        return {&paragraph};
    return ChildLines(paragraph);
}

const nsPDFData::CLogicTable* ParagraphTable(const nsPDFData::CTextLine& paragraph)
{
    if (const auto* table = dynamic_cast<const nsPDFData::CLogicTable*>(&paragraph))
        return table;
    if (paragraph.childLines.size() != 1)
        return nullptr;
    return dynamic_cast<const nsPDFData::CLogicTable*>(paragraph.childLines.front());
}

// A paragraph of one twip that only carries a column break: for a column that
// opens with a table or holds nothing that could carry the break itself.
std::wstring ColumnBreakParagraph()
{
    return L"\n\t<w:p>\n\t\t<w:pPr>" + DocxOneTwipSpacing() + L"\n\t\t</w:pPr>" + kColumnBreak + L"\n\t</w:p>";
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

std::wstring WrapInParagraph(const std::wstring& properties, bool oneTwip = false)
{
    return L"\n\t<w:p>\n\t\t<w:pPr>" + (oneTwip ? DocxOneTwipSpacing() : std::wstring()) + properties +
           L"\n\t\t</w:pPr>\n\t</w:p>";
}

std::wstring ColumnsElement(const std::vector<const nsPDFData::CTextLine*>& columns)
{
    if (columns.size() < 2)
        return std::wstring();
    std::wstring element =
        L"\n\t\t\t\t<w:cols w:num=\"" + DecimalWString(static_cast<int>(columns.size())) + L"\" w:equalWidth=\"0\">";
    for (std::size_t i = 0; i + 1 < columns.size(); ++i) {
        float space = columns[i + 1]->x - (columns[i]->x + columns[i]->width);
        // The gap is an unsigned measure: overlapping columns touch instead.
        if (space < 0.0f)
            space = 0.0f;
        element += L"\n\t\t\t\t\t<w:col w:w=\"" + Twips(columns[i]->width) + L"\" w:space=\"" + Twips(space) + L"\"/>";
    }
    element += L"<w:col w:w=\"" + Twips(columns.back()->width) + L"\"/>";
    return element + L"\n\t\t\t\t</w:cols>";
}

std::wstring SpacingElement(const nsPDFData::CTextLine& paragraph)
{
    switch (paragraph.lineSpacingMode) {
    case 1:
        return L"\n\t\t\t<w:spacing w:before=\"" + Twips(paragraph.spaceBefore) +
               L"\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>";
    case 2:
        return L"\n\t\t\t<w:spacing w:before=\"" +
               (paragraph.spaceBefore > 0.0f ? Twips(paragraph.spaceBefore) : std::wstring(L"0")) +
               L"\" w:after=\"0\" w:line=\"" + Twips(paragraph.lineHeight) + L"\" w:lineRule=\"exact\"/>";
    case 3:
        return L"\n\t\t\t<w:spacing w:before=\"" + Twips(paragraph.spaceBefore) + L"\" w:after=\"0\" w:line=\"" +
               Twips(paragraph.lineHeight) + L"\" w:lineRule=\"auto\"/>";
    default:
        return std::wstring();
    }
}

std::wstring IndentElement(const nsPDFData::CTextLine& paragraph)
{
    // The first-line measure is unsigned: a line that starts further left
    // than the others is a hanging indent.
    const std::wstring firstLine =
        paragraph.firstLineIndent < 0.0f ? L"\" w:hanging=\"" + Twips(-paragraph.firstLineIndent)
                                         : L"\" w:firstLine=\"" + Twips(paragraph.firstLineIndent);
    return L"\n\t\t\t<w:ind w:left=\"" + Twips(paragraph.leftIndent) + L"\" w:right=\"" +
           Twips(paragraph.rightIndent) + firstLine + L"\"/> ";
}

// A right-to-left paragraph's sides swap: its "left" indent is the one at
// the side where its lines start, the right, and its "right" alignment the
// left. Written so, the lines stand where the page has them, their left ends
// at the paragraph's left indent as in a left-to-right paragraph; the
// first-line offset, measured at the left, has no meaning at the start side.
std::wstring RightToLeftIndentElement(const nsPDFData::CTextLine& paragraph)
{
    return L"\n\t\t\t<w:ind w:left=\"" + Twips(paragraph.rightIndent) + L"\" w:right=\"" +
           Twips(paragraph.leftIndent) + L"\" w:firstLine=\"0\"/>\n\t\t\t<w:jc w:val=\"right\"/>";
}

// The start of a paragraph and its properties, which list the tab stops its
// runs took.
std::wstring ParagraphHead(const nsPDFData::CTextLine& paragraph, const std::vector<int>& tabStops, bool rightToLeft,
                           bool columnBreak)
{
    std::wstring head = L"\n\t<w:p>\n\t\t<w:pPr>";
    if (!tabStops.empty()) {
        head += L"\n\t\t\t<w:tabs>";
        for (int stop : tabStops) {
            head += L"\n\t\t\t\t<w:tab w:val=\"left\" w:pos=\"";
            AppendInteger(head, stop, 10);
            head += L"\"/>";
        }
        head += L"\n\t\t\t</w:tabs>";
    }
    // Laid out from the right, so that readers keep the words' order.
    if (rightToLeft)
        head += L"\n\t\t\t<w:bidi/>";
    head += SpacingElement(paragraph);
    head += rightToLeft ? RightToLeftIndentElement(paragraph) : IndentElement(paragraph);
    head += L"\n\t\t</w:pPr>";
    if (columnBreak)
        head += kColumnBreak;
    return head;
}

// The tab stops the runs of `lines` from `from` on take, after `tabStops`:
// their runs are written and dropped, and so are the links they record.
void AddRemainingTabStops(const std::vector<const nsPDFData::CTextLine*>& lines, std::size_t from,
                          std::vector<PackageRelationship>& relationships, std::vector<int>& tabStops,
                          bool rightToLeft)
{
    const std::size_t recorded = relationships.size();
    std::wstring dropped;
    for (std::size_t i = from; i < lines.size(); ++i) {
        AppendDocxLineRuns(dropped, relationships, *lines[i], tabStops, rightToLeft);
        dropped.clear();
        relationships.erase(relationships.begin() + static_cast<std::ptrdiff_t>(recorded), relationships.end());
    }
}

// The paragraph of a line list with the paragraph's layout values, appended
// to `out`. `handOn`, when set, is handed `out` after a line once the
// paragraph makes it hold kLongParagraphChars: false when it answered false,
// the paragraph then left incomplete.
bool AppendTextParagraph(std::wstring& out, const nsPDFData::CTextLine& paragraph, bool columnBreak,
                         std::vector<PackageRelationship>& relationships,
                         const std::function<bool(std::wstring&)>* handOn = nullptr)
{
    // The runs come first: they decide the tab stops the properties list.
    // They are written where they end up, and the paragraph's start and
    // properties put in before them; a paragraph too long to be held whole
    // finds the stops of its remaining lines first and hands its runs on.
    std::vector<int> tabStops;
    const std::size_t start = out.size();
    const std::vector<const nsPDFData::CTextLine*> lines = ParagraphLines(paragraph);
    const bool rightToLeft = IsRightToLeftParagraph(lines);
    bool headed = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        AppendDocxLineRuns(out, relationships, *lines[i], tabStops, rightToLeft);
        if (!handOn || out.size() < kLongParagraphChars || i + 1 == lines.size())
            continue;
        if (!headed) {
            std::vector<int> allStops = tabStops;
            AddRemainingTabStops(lines, i + 1, relationships, allStops, rightToLeft);
            out.insert(start, ParagraphHead(paragraph, allStops, rightToLeft, columnBreak));
            headed = true;
        }
        if (!(*handOn)(out))
            return false;
    }
    if (!headed)
        out.insert(start, ParagraphHead(paragraph, tabStops, rightToLeft, columnBreak));
    out += L"\n\t</w:p>";
    return true;
}

// The paragraphs of one column, appended to `out` (see BuildDocxColumnParagraphs).
// `handOn`, when set, is handed `out` after an entry once it holds
// kHandOnChars or more; false when it answered false, the column then left
// incomplete.
bool AppendColumnParagraphs(std::wstring& out, const nsPDFData::CTextLine& column, bool multiColumn,
                            bool firstColumn, int position, bool noIndent,
                            std::vector<PackageRelationship>& relationships,
                            const std::function<bool(std::wstring&)>* handOn = nullptr);

std::wstring TableXml(const nsPDFData::CLogicTable& table, int position, bool noIndent,
                      std::vector<PackageRelationship>& relationships)
{
    if (table.rowLines.size() < 2 || table.columnLines.size() < 2)
        return std::wstring();
    DocxTableBuilder builder(static_cast<int>(table.rowLines.size()) - 1,
                             static_cast<int>(table.columnLines.size()) - 1, RowsHoldingText(table));
    for (const LogicTableCell* cell : table.cells) {
        if (!cell)
            continue;
        AddDocxTableCell(*cell, builder, BuildDocxCellParagraphs(cell->content, position, relationships),
                         table.rowLines, table.columnLines);
    }
    return AssembleDocxTable(builder, noIndent, table.columnLines);
}

}  // namespace

bool AppendDocxBlock(std::wstring& out, bool notLastOfDocument, int position, const nsPDFData::CTextLine& block,
                     bool notFirstOfPage, std::vector<PackageRelationship>& relationships, float pageWidth,
                     float pageHeight, const std::function<bool(std::wstring&)>& flush)
{
    const std::vector<const nsPDFData::CTextLine*> columns = ChildLines(block);
    if (columns.empty())
        return true;
    // The section break follows the block's last element: text handed on
    // takes along what it tells of that.
    std::size_t start = out.size();
    bool afterTable = false;
    const auto noteLastClosed = [&] {
        if (const std::optional<bool> table = LastClosedIsTable(std::wstring_view(out).substr(start)))
            afterTable = *table;
    };
    const std::function<bool(std::wstring&)> handOn = [&](std::wstring& text) {
        noteLastClosed();
        const bool go = flush(text);
        start = out.size();
        return go;
    };
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (!AppendColumnParagraphs(out, *columns[i], columns.size() > 1, i == 0, position, false, relationships,
                                    flush ? &handOn : nullptr))
            return false;
    noteLastClosed();
    out += BuildDocxBlockSectionBreak(block, notFirstOfPage, notLastOfDocument, pageWidth, pageHeight, afterTable);
    return true;
}

std::wstring BuildDocxBlock(bool notLastOfDocument, int position, const nsPDFData::CTextLine& block,
                            bool notFirstOfPage, std::vector<PackageRelationship>& relationships, float pageWidth,
                            float pageHeight)
{
    std::wstring text;
    AppendDocxBlock(text, notLastOfDocument, position, block, notFirstOfPage, relationships, pageWidth, pageHeight);
    return text;
}

std::wstring BuildDocxBlockSectionBreak(const nsPDFData::CTextLine& block, bool notFirstOfPage,
                                        bool notLastOfDocument, float pageWidth, float pageHeight, bool afterTable)
{
    const std::wstring properties =
        SectionProperties(notFirstOfPage, pageWidth, pageHeight, 0.0f, ColumnsElement(ChildLines(block)));
    return notLastOfDocument ? WrapInParagraph(properties, afterTable) : properties;
}

const std::wstring& DocxOneTwipSpacing()
{
    static const std::wstring spacing =
        L"\n\t\t\t<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"1\" w:lineRule=\"exact\"/>";
    return spacing;
}

bool EndsWithDocxTable(std::wstring_view text)
{
    return LastClosedIsTable(text).value_or(false);
}

std::wstring BuildDocxSpacerSection(float lineHeight, float leftIndent, bool notFirstOfPage, float pageWidth,
                                    float pageHeight)
{
    return BuildDocxSpacerParagraph(lineHeight, 0.0f, false) +
           WrapInParagraph(SectionProperties(notFirstOfPage, pageWidth, pageHeight, leftIndent, std::wstring()));
}

namespace {

bool AppendColumnParagraphs(std::wstring& out, const nsPDFData::CTextLine& column, bool multiColumn,
                            bool firstColumn, int position, bool noIndent,
                            std::vector<PackageRelationship>& relationships,
                            const std::function<bool(std::wstring&)>* handOn)
{
    // The break stays pending until an entry can carry it: an empty paragraph
    // writes nothing and a table cannot hold one.
    bool breakPending = !firstColumn;
    for (const nsPDFData::CTextLine* entry : ColumnEntries(column)) {
        const std::size_t before = out.size();
        if (entry->isSpacer) {
            out += BuildDocxSpacerParagraph(entry->lineHeight, entry->leftIndent, breakPending);
        } else if (const nsPDFData::CLogicTable* table = ParagraphTable(*entry)) {
            const std::wstring xml = TableXml(*table, position, noIndent, relationships);
            if (!xml.empty() && breakPending)
                out += ColumnBreakParagraph();
            out += xml;
        } else if (!ParagraphLines(*entry).empty()) {
            if (!AppendTextParagraph(out, *entry, breakPending && multiColumn && !firstColumn, relationships, handOn))
                return false;
        }
        if (out.size() != before)
            breakPending = false;
        // What an entry wrote is final: nothing later looks back into it.
        if (handOn && out.size() >= kHandOnChars && !(*handOn)(out))
            return false;
    }
    if (breakPending && multiColumn)
        out += ColumnBreakParagraph();
    return true;
}

}  // namespace

std::wstring BuildDocxColumnParagraphs(const nsPDFData::CTextLine& column, bool multiColumn, bool firstColumn,
                                       int position, bool noIndent, std::vector<PackageRelationship>& relationships)
{
    std::wstring text;
    AppendColumnParagraphs(text, column, multiColumn, firstColumn, position, noIndent, relationships);
    return text;
}

std::wstring BuildDocxSpacerParagraph(float lineHeight, float leftIndent, bool columnBreak)
{
    return L"\n\t<w:p>\n\t\t<w:pPr>\n\t\t\t<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"" + Twips(lineHeight) +
           L"\" w:lineRule=\"exact\"/>\n\t\t\t<w:ind w:left=\"" + Twips(leftIndent) +
           L"\" w:right=\"0\"/>\n\t\t</w:pPr>" + (columnBreak ? kColumnBreak : std::wstring()) + L"\n\t</w:p>";
}

std::wstring BuildDocxParagraph(int position, const nsPDFData::CTextLine& paragraph, bool columnBreak,
                                bool firstColumn, bool noIndent, std::vector<PackageRelationship>& relationships)
{
    if (const nsPDFData::CLogicTable* table = ParagraphTable(paragraph))
        return TableXml(*table, position, noIndent, relationships);
    if (ParagraphLines(paragraph).empty())
        return std::wstring();
    std::wstring text;
    AppendTextParagraph(text, paragraph, columnBreak && !firstColumn, relationships);
    return text;
}

std::wstring BuildDocxCellParagraphs(const nsPDFData::CTextBase* content, int position,
                                     std::vector<PackageRelationship>& relationships)
{
    const auto* column = dynamic_cast<const nsPDFData::CTextLine*>(content);
    if (!column)
        return kEmptyParagraph;
    return EnsureEndsWithParagraph(BuildDocxColumnParagraphs(*column, false, true, position, false, relationships));
}

std::wstring EnsureEndsWithParagraph(std::wstring text)
{
    if (text.empty() || EndsWithDocxTable(text))
        text += kEmptyParagraph;
    return text;
}

std::wstring BuildDocxTextBoxParagraphs(const nsPDFData::CTextLine& container,
                                        std::vector<PackageRelationship>& relationships)
{
    std::wstring text;
    for (const nsPDFData::CTextLine* entry : ColumnEntries(container))
        text += BuildDocxTextBoxParagraph(*entry, relationships);
    return text;
}

std::wstring BuildDocxTextBoxParagraph(const nsPDFData::CTextLine& paragraph,
                                       std::vector<PackageRelationship>& relationships)
{
    if (ParagraphLines(paragraph).empty())
        return std::wstring();
    std::wstring text;
    AppendTextParagraph(text, paragraph, false, relationships);
    return text;
}

std::wstring BuildDocxPageEnd(int position, float pageWidth, float pageHeight, bool notLastPage)
{
    const std::wstring id = DecimalWString(position - 1);
    const std::wstring bookmark =
        L"\n\t<w:p>\n\t\t<w:pPr>\n\t\t\t<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\"/>"
        L"\n\t\t\t<w:ind w:left=\"2000\" w:right=\"0\"/>\n\t\t</w:pPr>\n\t\t<w:bookmarkStart w:id=\"" +
        id + L"\" w:name=\"PageMark" + DecimalWString(position) + L"\"/>\n\t\t<w:bookmarkEnd w:id=\"" + id + L"\"/></w:p>";
    const std::wstring properties = SectionProperties(false, pageWidth, pageHeight, 0.0f, std::wstring());
    return bookmark + (notLastPage ? WrapInParagraph(properties) : properties);
}
