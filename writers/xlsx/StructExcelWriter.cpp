#include "model/OutputFormat.h"
#include "writers/xlsx/StructExcelWriter.h"

#include "model/FileHelpers.h"
#include "writers/common/ZipPackager.h"
#include "writers/common/WriteFailureText.h"
#include "writers/xlsx/XlsxPackageFolder.h"

#include <filesystem>
#include <system_error>

bool CStructExcelWriter::Fail(std::wstring why)
{
    error_ = std::move(why);
    return false;
}

bool CStructExcelWriter::BeginDocument(const std::wstring& programFolder, const std::wstring& tempFolder,
                                       int pageCount, int format, const std::wstring& outputPath, int oneSheet,
                                       int keepFormatting)
{
    pageCount_ = pageCount;

    settings_.format = format;
    settings_.oneSheet = oneSheet != 0 ? 1 : 0;
    settings_.perPageSheets = oneSheet != 0 ? 0 : 1;
    settings_.keepFormatting = keepFormatting != 0 ? 1 : 0;
    settings_.outputPath = outputPath;
    outputPath_ = outputPath;
    placedPath_.clear();

    sharedStrings_.Reset();
    sharedStringCount_ = 0;
    formats_.clear();
    sheets_.clear();
    pageTables_.Reset();
    emptySheetWritten_ = false;
    error_.clear();
    programFolder_ = programFolder;

    if (!packageFolder_.empty())
        DeleteFolderTree(packageFolder_);
    packageFolder_.clear();
    if (format == FORMAT_XLSX) {
        std::wstring why;
        packageFolder_ = MakeXlsxPackageFolder(tempFolder, programFolder, why);
        if (packageFolder_.empty())
            return Fail(why);
        return true;
    }
    // The job's folder, opened now: its files go there whatever its path
    // names later.
    csvFolder_ = OutputFolder(outputPath);
    if (!csvFolder_.IsOpen())
        return Fail(L"the output folder " + outputPath + L" does not exist");
    return true;
}

bool CStructExcelWriter::AddPage(const nsPDFData::CTextPage& page, int ordinal)
{
    // The page's tables and pieces go with it once it is written or spooled.
    return AddPageTables(*BuildStructPageTables(page), ordinal);
}

bool CStructExcelWriter::AddPageTables(const StructPageTables& page, int ordinal)
{
    // Once written or spooled, nothing points into the page any more, and the
    // driver may drop it.
    if (settings_.oneSheet != 1)
        return AddPageSheets(page, ordinal);
    // Written at the end: the last page of the list may never arrive.
    for (const auto& table : page.tables)
        pageTables_.Add(*table);
    return true;
}

bool CStructExcelWriter::AddPageSheets(const StructPageTables& page, int ordinal)
{
    const TableList& tables = page.tables;
    for (std::size_t m = 0; m < tables.size(); ++m) {
        if (settings_.format == FORMAT_XLSX) {
            sheets_.emplace_back(ordinal, static_cast<int>(m) + 1);
            if (!WriteWorksheet(static_cast<int>(sheets_.size()), *tables[m]))
                return false;
        } else if (!WriteCsv(static_cast<int>(m) + 1, *tables[m], ordinal)) {
            return false;
        }
    }
    return true;
}

bool CStructExcelWriter::EndDocument()
{
    bool written = true;
    if (settings_.oneSheet == 1) {
        written = WriteOneSheet();
    } else if (settings_.format == FORMAT_XLSX && sheets_.empty()) {
        // A workbook needs a sheet to open at all.
        written = WriteWorksheet(1, nsPDFData::CTable());
        emptySheetWritten_ = written;
    }

    if (written && settings_.format == FORMAT_XLSX) {
        written = WritePackageParts();
        if (written) {
            const int zipped = PackFolderToZip(outputPath_, packageFolder_, &placedPath_);
            if (zipped != 0)
                written = Fail(CannotBeWritten(L"the workbook", outputPath_));
        }
    }
    if (!packageFolder_.empty())
        DeleteFolderTree(packageFolder_);
    packageFolder_.clear();
    pageTables_.Reset();
    return written;
}

void CStructExcelWriter::Abandon()
{
    // A sheet a page leaves a long job thousands of files to delete: the
    // folder is gone from its name at once, deleted on a thread of its own,
    // so a cancel does not wait for them.
    if (!packageFolder_.empty())
        DiscardFolderTree(packageFolder_);
    packageFolder_.clear();
    pageTables_.Reset();
    sheets_.clear();
    formats_.clear();
    sharedStrings_.Reset();
    sharedStringCount_ = 0;
}
