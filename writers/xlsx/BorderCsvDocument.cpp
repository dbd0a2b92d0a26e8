/*
 * Turns laid-out pages into comma-ended records and holds their bytes in a spool until the files
 * are written. AddPage walks down from block to line group to item, and each level returns a
 * string that the level above appends. A table is first clipped to its grid and then laid out in a
 * CsvTableGrid, so that merged and missing cells keep the column count. The text builders change
 * nothing; AddPage alone grows the spool and the page spans, and EndDocument turns them into
 * files, so it has to come after the last page. Whether there is one file or one per page is
 * settled in the constructor and decides how the spool is filled and read back.
 */
#include "writers/xlsx/BorderCsvDocument.h"

#include "analysis/layout/UprightPage.h"
#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/Numbers.h"
#include "model/TextPage.h"
#include "writers/xlsx/BorderLineItems.h"
#include "writers/xlsx/SpreadsheetText.h"

#include <algorithm>

namespace {

// One table's fields while it is written; slot (r, c), both from 1, at
// (r - 1) x columns + (c - 1). A slot no cell covers is an empty field, so
// the fields after it stay in their columns.
struct CsvTableGrid {
    // Both counts are widened before they are multiplied, so a large grid cannot overflow an int.
    // The slots start as empty strings, which RowsText takes as not covered.
    CsvTableGrid(int rows, int columns)
        : columns(columns), slots(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns))
    {
    }

    std::size_t Slot(int row, int column) const
    {
        // With 4 columns, slot (2, 3) is 1 x 4 + 2 = 6. A row or column of 0 would wrap round to a
        // huge index, so callers must count from 1.
        return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns) +
               static_cast<std::size_t>(column - 1);
    }

    // The cell must already be clipped to the grid, as ClippedGrid does, since the indexes are not
    // checked here. `field` brings its own comma: a cell over columns 1 and 2 with the field "A",
    // fills the slots with "A", and a bare comma. Where two cells overlap, the later one wins.
    void PlaceCell(const BorderGridCell& cell, const std::wstring& field)
    {
        for (int r = cell.firstRow; r <= cell.lastRow; ++r)
            for (int c = cell.firstColumn; c <= cell.lastColumn; ++c)
                slots[Slot(r, c)] = r == cell.firstRow && c == cell.firstColumn ? field : std::wstring(L",");
    }

    std::wstring RowsText(int rows) const
    {
        std::wstring text;
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= columns; ++c) {
                const std::wstring& slot = slots[Slot(r, c)];
                // Slots carry their own commas, so nothing is put between them and a row of 3
                // columns has 3 field-ending commas.
                text += slot.empty() ? std::wstring(L",") : slot;
            }
            text += L"\n";
        }
        return text;
    }

    int columns = 0;
    std::vector<std::wstring> slots;
};

}  // namespace

std::wstring CsvField(const std::wstring& text)
{
    // An empty text gets no quotes, so it looks the same as a slot that a merged cell covers.
    return text.empty() ? std::wstring(L",") : CsvQuoted(text) + L",";
}

std::wstring CsvBlankRecord()
{
    return L",\n";
}

float CsvMeasureBlank(const nsPDFData::CTextWord& word, const CsvMeasureHolder& holder)
{
    return BlankWidth(word, holder);
}

std::wstring CsvGapBlanks(float x, float previousEnd, float blankWidth)
{
    // SpacesForGap insists on handing back the gap; the CSV has no use for it.
    float gap = 0.0f;
    return SpacesForGap(x, previousEnd, blankWidth, gap);
}

std::wstring CsvWordText(const nsPDFData::CTextWord& firstWord, const CsvMeasureHolder& holder,
                         const nsPDFData::CTextWord& word, float previousEnd, bool isFirst, bool joined)
{
    if (isFirst || joined)
        return word.text;
    // The blank is measured in the line's first word, so one width holds for the whole line. With
    // a blank of 3, a word at 57 after an end at 50 has a gap of 7 and gets 2 blanks.
    return CsvGapBlanks(word.x, previousEnd, CsvMeasureBlank(firstWord, holder)) + word.text;
}

CBorderCsvDocument::CBorderCsvDocument(const std::wstring& outputFolder, TextMeasureCallback measure, bool oneSheet,
                                       bool perPageFiles, bool textOutsideTables, bool leadingBlanks)
    : outputFolder_(outputFolder), folder_(outputFolder), holder_{{measure, true, leadingBlanks}},
      perPageFiles_(perPageFiles && !oneSheet),
      textOutsideTables_(textOutsideTables)
{
}

void CBorderCsvDocument::AddPage(const nsPDFData::CTextPage& page)
{
    std::wstring text;
    // A page turned on its side is read upright, so that its lines become
    // records.
    const std::unique_ptr<nsPDFData::CTextPage> upright = TurnPageUpright(page);
    // `upright` owns the turned copy and must outlive this loop; when it is null the page itself
    // is walked.
    for (const nsPDFData::CTextBase* block : (upright ? *upright : page).blocks)
        if (const auto* line = dynamic_cast<const nsPDFData::CTextLine*>(block))
            text += BlockText(*line);
    // A failed spool write is seen by the end step.
    if (perPageFiles_) {
        // Each page's file is encoded on its own, ending at a NUL as ever.
        const std::string bytes = WStringToChsNarrow(text);
        // The span is noted before the append, while the spool's size is still this page's start:
        // pages of 120 and 80 bytes get the offsets 0 and 120. A page without text needs its span
        // too, or the later files would take the wrong numbers.
        pages_.push_back(PageSpan{text_.Size(), bytes.size(), text.empty()});
        text_.Append(bytes);
    } else {
        // No span is noted here, so PageCount stays 0 for a single file.
        text_.AppendWide(text);
    }
}

std::wstring CBorderCsvDocument::DocumentText() const
{
    return perPageFiles_ ? std::wstring() : Utf8ToWString(text_.ReadAll());
}

std::wstring CBorderCsvDocument::PageText(std::size_t index) const
{
    std::string bytes;
    if (index < pages_.size())
        text_.Read(pages_[index].offset, pages_[index].size, bytes);
    return Utf8ToWString(bytes);
}

std::wstring CBorderCsvDocument::BlockText(const nsPDFData::CTextLine& block) const
{
    std::wstring text;
    for (const nsPDFData::CTextLine* group : BlockLineGroups(block))
        text += LineGroupText(*group);
    return text;
}

std::wstring CBorderCsvDocument::LineGroupText(const nsPDFData::CTextLine& group) const
{
    std::wstring text;
    for (const BorderLineItem& item : LineGroupItems(group)) {
        // A table is closed by a blank record even when the text outside tables is left out. With
        // that text on, a group ending in a table gets two: the table's and the group's own.
        if (item.table)
            text += TableText(*item.table) + CsvBlankRecord();
        else if (textOutsideTables_)
            text += CsvField(LineText(*item.line, group.x)) + L"\n";
    }
    if (textOutsideTables_)
        text += CsvBlankRecord();
    return text;
}

std::wstring CBorderCsvDocument::CellField(const nsPDFData::CTextLine& content) const
{
    // The lines are joined before quoting, so an empty first or last line
    // cannot unbalance the quotes and the cell stays one field.
    std::wstring joined;
    // Two empty lines join to a line feed, which is not an empty text and would be quoted. The
    // flag makes such a cell a plain empty field.
    bool anyText = false;
    const std::vector<const nsPDFData::CTextLine*> lines = CellLines(content);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::wstring line = LineText(*lines[i], content.x);
        anyText = anyText || !line.empty();
        joined += (i == 0 ? std::wstring() : std::wstring(L"\n")) + line;
    }
    return anyText ? CsvField(joined) : CsvField(std::wstring());
}

std::wstring CBorderCsvDocument::LineText(const nsPDFData::CTextLine& line, float leftX) const
{
    const std::vector<const nsPDFData::CTextWord*> words = LineWords(line);
    std::wstring text;
    float previousEnd = leftX;
    const std::vector<bool> joined = JoinedWords(words, holder_);
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The first word is looked up inside the loop, so a line without words never asks for it
        // and gives an empty text.
        text += CsvWordText(*words.front(), holder_, *words[i], previousEnd, i == 0, joined[i]);
        previousEnd = words[i]->x + words[i]->width;
    }
    return text;
}

std::wstring CBorderCsvDocument::TableText(const nsPDFData::CLogicTable& table) const
{
    const BorderGrid grid = ClippedGrid(table);
    // A table without a grid gives no rows, yet LineGroupText still adds its blank record.
    if (grid.Empty())
        return std::wstring();
    CsvTableGrid fields(grid.rows, grid.columns);
    for (const BorderGridCell& cell : grid.cells) {
        const auto* content = dynamic_cast<const nsPDFData::CTextLine*>(cell.cell->content);
        // Content that is not a text line still places an empty field, so the cell's slots are
        // filled.
        fields.PlaceCell(cell, content ? CellField(*content) : CsvField(std::wstring()));
    }
    return fields.RowsText(grid.rows);
}

// After a spool failure no file is written at all, since the text would have gaps. A single file
// is copied from the spool without building the text in memory.
bool CBorderCsvDocument::EndDocument()
{
    if (text_.Failed())
        return false;
    // A document without text still gets a file of one empty field.
    if (!perPageFiles_)
        return text_.Empty() && !text_.Cut() ? WriteCsvFile(0, std::wstring())
                                             : folder_.WriteFile(CsvFileName(0), text_);
    bool written = true;
    std::string bytes;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        const PageSpan& page = pages_[i];
        if (page.empty) {
            written = WriteCsvFile(static_cast<int>(i) + 1, std::wstring()) && written;
            continue;
        }
        bytes.clear();
        // `written` stands last so that an earlier failure does not keep the later pages from
        // being written; a page that cannot be read back gets no file.
        written = text_.Read(page.offset, page.size, bytes) &&
                  folder_.WriteFile(CsvFileName(static_cast<int>(i) + 1), bytes) && written;
    }
    return written;
}

std::wstring CBorderCsvDocument::CsvFileName(int number) const
{
    // Page numbers count from 1, so the span at index 0 goes to Page1.csv; for a single file the
    // number is ignored.
    return perPageFiles_ ? L"Page" + DecimalWString(number) + L".csv" : std::wstring(L"sheet.csv");
}

bool CBorderCsvDocument::WriteCsvFile(int number, const std::wstring& text) const
{
    // An empty text becomes a lone comma without a line feed, one empty field.
    return folder_.WriteFile(CsvFileName(number), WStringToChsNarrow(text.empty() ? std::wstring(L",") : text));
}
