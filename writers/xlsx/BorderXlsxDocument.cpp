/*
 * Drives the workbook from pages to the zipped file. The constructor prepares a package folder,
 * AddPage turns text blocks into rows, and EndDocument writes the shared parts, packs the folder
 * and removes it. Rows, merges, widths and links gather in the current sheet state, which either
 * grows over all pages, its row text moving to a spool, or is written and renewed after each page.
 * Styles and shared strings run on through the whole workbook. BuildLineRuns works on members for
 * cell reference, row height and text width, so its callers set or reset them around the call.
 */
#include "writers/xlsx/BorderXlsxDocument.h"

#include "analysis/layout/UprightPage.h"
#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/TextPage.h"
#include "writers/common/LinkTargets.h"
#include "writers/common/PackageRelationship.h"
#include "writers/common/ZipPackager.h"
#include "writers/xlsx/BorderLineItems.h"
#include "writers/xlsx/SpreadsheetText.h"
#include "writers/xlsx/XlsxPackageFolder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

bool CopyXlsxTemplate(XlsxTemplatePaths& paths, const std::wstring& tempFolder, const std::wstring& programFolder)
{
    std::wstring why;
    paths.packageFolder = MakeXlsxPackageFolder(tempFolder, programFolder, why);
    if (paths.packageFolder.empty())
        return false;
    paths.templateFolder = JoinPath(programFolder, L"Resource/XlsxRes");
    // The workbook's own relationships go beside the parts the template brings.
    return MakeFoldersUnder(paths.packageFolder, L"xl/_rels");
}

bool ZipPackageAndDelete(const std::wstring& packageFolder, const std::wstring& outputPath, std::wstring* placedAt)
{
    const int result = PackFolderToZip(outputPath, packageFolder, placedAt);
    DeleteFolderTree(packageFolder);
    return result == 0;
}

CBorderXlsxDocument::CBorderXlsxDocument(const BorderXlsxSettings& settings)
    : settings_(settings), holder_{settings.measure, settings.breakAfterLines, settings.leadingBlanks}
{
    // A failure is not reported here: ready_ holds it and EndDocument returns false. The package
    // object is made all the same, since adding pages uses it without asking.
    ready_ = CopyXlsxTemplate(paths_, settings.tempFolder, settings.programFolder);
    package_ = std::make_unique<CBorderXlsxPackage>(paths_.packageFolder, settings.oneSheet);
}

bool CBorderXlsxDocument::AddPage(const nsPDFData::CTextPage& page, int /*position*/)
{
    // Sheets are numbered by the pages that reach the writer, not by their
    // place in the page list: a page that could not be converted leaves no
    // gap in the workbook. A page turned on its side is read upright, so
    // that its lines become rows.
    const std::unique_ptr<nsPDFData::CTextPage> upright = TurnPageUpright(page);
    for (const nsPDFData::CTextBase* block : (upright ? *upright : page).blocks) {
        if (const auto* line = dynamic_cast<const nsPDFData::CTextLine*>(block))
            AddBlock(*line);
        // Numbers are looked up only while their cell is being built, so the lists can go after
        // each block; this keeps the search in FindNumberText short.
        numberIndexes_.clear();
        numberTexts_.clear();
    }
    if (!settings_.perPageSheets) {
        // A failed spool write is seen when the sheet is written.
        rows_.AppendWide(sheet_.rowsText);
        // Only the row text is cleared. Row count, merges, widths and links stay, so the next
        // page's rows go on below and their numbers stay unique.
        sheet_.rowsText.clear();
        return true;
    }
    const bool written = WriteSheet();
    sheet_ = BorderSheetState{};
    return written;
}

std::wstring CBorderXlsxDocument::RowsText() const
{
    return Utf8ToWString(rows_.ReadAll()) + sheet_.rowsText;
}

bool CBorderXlsxDocument::WriteSheet()
{
    const int number = package_->SheetCount() + 1;
    bool written = false;
    if (rows_.Empty()) {
        written = package_->WriteBorderSheetXml(number, MakeBorderSheetXml(sheet_, number == 1));
    } else {
        // Rows hold numbers and indexes only, never this character: it
        // marks where the spooled rows go.
        const std::wstring marker(1, L'\x01');
        // Rows still in memory follow the spooled ones, and only then does the marker take their
        // place. Being non-empty, it also lets MakeSheetViewsXml see a sheet with rows.
        rows_.AppendWide(sheet_.rowsText);
        sheet_.rowsText = marker;
        written = package_->WriteBorderSheetXml(number, MakeBorderSheetXml(sheet_, number == 1), marker, rows_);
        sheet_.rowsText.clear();
        rows_.Reset();
    }
    return written && package_->WriteBorderSheetRels(number, BuildSheetRels());
}

bool CBorderXlsxDocument::EndDocument()
{
    // The steps stop at the first failure. Where pages have written their own sheets the count is
    // already above 0; with one running sheet, or no pages at all, the sheet is written here. The
    // style tables come last, when the cells have added their formats.
    const bool complete = ready_ && (package_->SheetCount() > 0 || WriteSheet()) &&
                          package_->WriteBorderPackageParts(styleSheet_.GetStyleTablesXml(), sharedStringCount_);
    if (!complete) {
        DeleteFolderTree(paths_.packageFolder);
        return false;
    }
    return ZipPackageAndDelete(paths_.packageFolder, settings_.outputPath, &placedPath_);
}

std::wstring CBorderXlsxDocument::BuildSheetXml() const
{
    return MakeBorderSheetXml(sheet_, package_->SheetCount() == 0);
}

std::wstring CBorderXlsxDocument::BuildSheetRels() const
{
    return MakeSheetRelsXml(sheet_.hyperlinks);
}

void CBorderXlsxDocument::AddBlock(const nsPDFData::CTextLine& block)
{
    for (const nsPDFData::CTextLine* group : BlockLineGroups(block)) {
        int fontIndex = 0;
        AddLineGroup(*group, false, group->x, false, fontIndex);
    }
}

std::wstring CBorderXlsxDocument::AddLineGroup(const nsPDFData::CTextLine& group, bool inCell, float leftX,
                                               bool breakAfter, int& fontIndex)
{
    std::wstring result;
    // Two uses: for a cell the runs of its lines are returned; outside a cell rows are added to
    // the sheet and the result stays empty.
    if (inCell) {
        const std::vector<const nsPDFData::CTextLine*> lines = CellLines(group);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const bool last = i + 1 == lines.size();
            result += BuildLineRuns(*lines[i], true, breakAfter && !last, leftX, lines.size() == 1, i == 0, fontIndex);
        }
        return result;
    }
    bool tableSeen = false;
    for (const BorderLineItem& item : LineGroupItems(group)) {
        // A table brings its own blank row, so a group with a table gets none at the end.
        if (item.table) {
            AddTable(*item.table);
            AddBlankRow();
            tableSeen = true;
        } else if (settings_.textOutsideTables) {
            AddTextRow(*item.line, leftX, fontIndex);
        }
    }
    if (!tableSeen && settings_.textOutsideTables)
        AddBlankRow();
    return result;
}

void CBorderXlsxDocument::AddBlankRow()
{
    sheet_.rowsText += MakeRowXml(1, sheet_.rowCount + 1, 13.0f);
    ++sheet_.rowCount;
}

int CBorderXlsxDocument::AddSharedString(const std::wstring& runs)
{
    package_->AddSharedStringItem(runs);
    // Returns the count before raising it, so the first item is 0. BuildLineRuns counts on this
    // when it files a number under the current count.
    return sharedStringCount_++;
}

void CBorderXlsxDocument::AddTextRow(const nsPDFData::CTextLine& line, float leftX, int& fontIndex)
{
    const int row = sheet_.rowCount + 1;
    cellReference_ = CellReference(row, 1);
    // Reference and height are set before the runs are built, because BuildLineRuns files links
    // under the one and raises the other; the row element waits until the height is known.
    rowHeight_ = 0.0f;
    const std::wstring runs = BuildLineRuns(line, false, false, leftX, false, false, fontIndex);
    const int index = AddSharedString(runs);
    const int format = styleSheet_.AddCellFormat(0, 0, L"center", L"left", fontIndex, false);
    const auto [isNumber, numberText] = FindNumberText(index);
    sheet_.rowsText += AppendCellsToRow(MakeRowXml(1, row, rowHeight_),
                                        MakeCellXml(row, 1, format, index, isNumber, numberText));
    ++sheet_.rowCount;
    rowHeight_ = 0.0f;
}

std::wstring CBorderXlsxDocument::HyperlinkTarget(const nsPDFData::CTextWord& word)
{
    if (word.linkTarget.empty() || !IsExternalLink(word.linkKind))
        return std::wstring();
    return LinkTarget(word.linkKind, word.linkTarget);
}

std::wstring CBorderXlsxDocument::BuildLineRuns(const nsPDFData::CTextLine& line, bool inCell, bool breakAfter,
                                                float leftX, bool singleItem, bool firstItem, int& fontIndex)
{
    const std::vector<const nsPDFData::CTextWord*> words = LineWords(line);
    std::wstring runs;
    // The first word counts as its own predecessor, so the pointer is null only when there are no
    // words and the loop does not run.
    const nsPDFData::CTextWord* previous = words.empty() ? nullptr : words.front();
    float previousEnd = leftX;
    bool hyperlinkTaken = false;
    const std::vector<bool> joined = JoinedWords(words, holder_);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const nsPDFData::CTextWord& word = *words[i];
        const bool first = i == 0;
        std::wstring text = word.text;
        // A number must stand alone: the only word of its line and, in a cell, the only line. It
        // is filed under the index that the next AddSharedString will return, so no other string
        // may be added in between.
        if ((!inCell || singleItem) && words.size() == 1) {
            std::wstring number = text;
            if (ParseNumberText(number)) {
                numberIndexes_.push_back(sharedStringCount_);
                numberTexts_.push_back(number);
                text = number;
            }
        }

        float gap = 0.0f;
        runs += MakeWordRun(word, text, holder_, *previous, previousEnd, false, gap, settings_.keepFormatting, first,
                            breakAfter, i + 1 == words.size(), joined[i]);

        const float size = settings_.keepFormatting ? word.style.size : 10.0f;
        if (first && (!inCell || firstItem))
            fontIndex = styleSheet_.AddFont(static_cast<int>(size), word.style.fontName);

        float width = 0.0f;
        float height = 0.0f;
        if (holder_.callback)
            holder_.callback(text, word.style.fontName, size, word.style.bold, word.style.italic, width, height);
        rowHeight_ = std::max(rowHeight_, std::max(height, line.height));

        const std::wstring target = HyperlinkTarget(word);
        // A cell gets one link at most: the flag stops further words of this line, the list check
        // stops later lines of the same cell.
        if (!target.empty() && !hyperlinkTaken && settings_.keepFormatting) {
            if (!IsPairKeyListed(cellReference_, sheet_.hyperlinks))
                sheet_.hyperlinks.emplace_back(cellReference_, target);
            hyperlinkTaken = true;
        }
        // The sum runs over all lines of a cell; AddTable compares it with the column width to
        // decide on wrapping and resets it for the next cell.
        if (inCell)
            cellTextWidth_ += width + gap;
        // The next gap is a distance on the page: it starts where this word
        // ends there, not where it would end at the cell's size.
        previousEnd = word.x + word.width;
        previous = &word;
    }
    return runs;
}

std::pair<bool, std::wstring> CBorderXlsxDocument::FindNumberText(int index) const
{
    if (index == -1)
        return {false, std::wstring()};
    // The two lists run in parallel, so the position found in one gives the text in the other.
    const auto found = std::find(numberIndexes_.begin(), numberIndexes_.end(), index);
    if (found == numberIndexes_.end())
        return {false, std::wstring()};
    return {true, numberTexts_[static_cast<std::size_t>(found - numberIndexes_.begin())]};
}
