#include "writers/xlsx/XlsxPackageFolder.h"

#include "model/FileHelpers.h"
#include "writers/common/TemplateCopy.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The parts only the template supplies; a package without them is broken.
constexpr const wchar_t* kTemplateParts[] = {
    L"_rels/.rels",
    L"docProps/core.xml",
    L"xl/theme/theme1.xml",
    L"xl/printerSettings/printerSettings1.bin",
};

}  // namespace

std::wstring MakeXlsxPackageFolder(const std::wstring& tempBase, const std::wstring& programFolder,
                                   std::wstring& why)
{
    why.clear();
    // Without a base folder the package would land at the file-system root.
    if (tempBase.empty()) {
        why = L"there is no temporary folder";
        return {};
    }
    const std::wstring folder = JoinPath(tempBase, L"TempCreateDir");
    // Never a folder an earlier package left: one that cannot be emptied
    // gives way to a fresh one, or the workbook fails here. Made under the
    // temporary folder only: never the folder itself.
    if (!MakeFreshFolder(folder) || !MakeFoldersUnder(tempBase, L"TempCreateDir/xl/worksheets/_rels") ||
        !MakeFoldersUnder(tempBase, L"TempCreateDir/docProps")) {
        why = L"the package folder cannot be made in the temporary folder";
        return {};
    }
    CopyFolderTree(JoinPath(programFolder, L"Resource/XlsxRes"), folder);
    std::error_code ec;
    for (const wchar_t* part : kTemplateParts) {
        if (!fs::is_regular_file(WidePathToFilesystem(JoinPath(folder, part)), ec)) {
            why = std::wstring(L"the spreadsheet template lacks ") + part;
            DeleteFolderTree(folder);
            return {};
        }
    }
    return folder;
}
