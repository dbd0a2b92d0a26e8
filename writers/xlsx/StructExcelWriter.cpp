#include "model/OutputFormat.h"
#include "writers/xlsx/StructExcelWriter.h"

#include "model/FileHelpers.h"
#include "model/TextMeasure.h"
#include "platform/TextMeasure.h"
#include "writers/common/TextMeasureHook.h"
#include "writers/common/ZipPackager.h"
#include "writers/xlsx/XlsxPackageFolder.h"

#include <filesystem>
#include <system_error>

namespace {

StructExcelSettings* g_structExcelSettings = nullptr;

std::vector<RegionBox> PageRegion(const nsPDFData::CTextPage& page)
{
    RegionBox region;
    region.x = page.x;
    region.y = page.y;
    region.width = page.width;
    region.height = page.height;
    return {region};
}

}  // namespace

StructExcelSettings& GetStructExcelSettings()
{
    if (!g_structExcelSettings)
        g_structExcelSettings = new StructExcelSettings();
    return *g_structExcelSettings;
}

bool CStructExcelWriter::Fail(std::wstring why)
{
    error_ = std::move(why);
    return false;
}

bool CStructExcelWriter::BeginDocument(const std::wstring& programFolder, const std::wstring& tempFolder,
                                       int pageCount, int format, const std::wstring& outputPath, int oneSheet,
                                       int keepFormatting)
{
    EnsureTextMeasureHook().measure = MeasureTextExtent;
    pageCount_ = pageCount;

    StructExcelSettings& settings = GetStructExcelSettings();
    settings.format = format;
    settings.oneSheet = oneSheet != 0 ? 1 : 0;
    settings.perPageSheets = oneSheet != 0 ? 0 : 1;
    settings.keepFormatting = keepFormatting != 0 ? 1 : 0;
    // A document that never reached its end (a cancel) leaves its tables.
    settings.store.Clear();
    settings.outputPath = outputPath;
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
    StructExcelSettings& settings = GetStructExcelSettings();
    TableList tables;
    BuildRegionTables(PageRegion(page), page, tables, settings.store);
    // A scanned page's ruled tables, found on its image, follow the page's
    // own table: their cells are known, not rebuilt from the text.
    BuildFoundTables(page, tables, settings.store);
    for (std::size_t m = 0; m < tables.size(); ++m) {
        if (settings.oneSheet == 1) {
            // Written at the end: the last page of the list may never arrive.
            pageTables_.Add(*tables[m]);
        } else if (settings.format == FORMAT_XLSX) {
            sheets_.emplace_back(ordinal, static_cast<int>(m) + 1);
            if (!WriteWorksheet(static_cast<int>(sheets_.size()), *tables[m]))
                return false;
        } else if (!WriteCsv(static_cast<int>(m) + 1, *tables[m], ordinal)) {
            return false;
        }
    }
    // The page's tables are written or spooled: nothing points into the page
    // any more, and the driver may drop it.
    settings.store.Clear();
    return true;
}

bool CStructExcelWriter::EndDocument()
{
    StructExcelSettings& settings = GetStructExcelSettings();
    bool written = true;
    if (settings.oneSheet == 1) {
        written = WriteOneSheet();
    } else if (settings.format == FORMAT_XLSX && sheets_.empty()) {
        // A workbook needs a sheet to open at all.
        written = WriteWorksheet(1, nsPDFData::CTable());
        emptySheetWritten_ = written;
    }

    if (written && settings.format == FORMAT_XLSX) {
        written = WritePackageParts();
        if (written) {
            const int zipped = PackFolderToZip(outputPath_, packageFolder_, &placedPath_);
            if (zipped != 0)
                written = Fail(L"the workbook cannot be written to " + outputPath_ + L" (error " +
                               std::to_wstring(zipped) + L")");
        }
    }
    if (!packageFolder_.empty())
        DeleteFolderTree(packageFolder_);
    packageFolder_.clear();
    pageTables_.Reset();
    settings.store.Clear();
    return written;
}

void CStructExcelWriter::Abandon()
{
    if (!packageFolder_.empty())
        DeleteFolderTree(packageFolder_);
    packageFolder_.clear();
    pageTables_.Reset();
    sheets_.clear();
    formats_.clear();
    sharedStrings_.Reset();
    sharedStringCount_ = 0;
    GetStructExcelSettings().store.Clear();
}
