#include "writers/common/TemplateCopy.h"

#include "model/FileHelpers.h"
#include "model/WriteFailure.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

void CopyTemplateFolder(const fs::path& source, const fs::path& target)
{
    std::error_code ec;
    fs::directory_iterator it(source, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& from = it->path();
        const fs::path name = from.filename();
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            std::error_code folderError;
            fs::create_directory(target / name, folderError);
            // What is missing then fails the package later, which says where.
            if (folderError)
                NoteWriteFailure(target / name, folderError.value());
            CopyTemplateFolder(from, target / name);
            continue;
        }
        // Installed templates may be read-only; the package copy is made
        // writable, as the writer rewrites some parts.
        CopyFileBytes(from, target / (name == "temp.rels" ? fs::path(".rels") : name));
    }
}

}  // namespace

void CopyTemplateTree(const std::wstring& source, const std::wstring& target)
{
    CopyTemplateFolder(WidePathToFilesystem(source), WidePathToFilesystem(target));
}

void CopyFolderTree(const std::wstring& source, const std::wstring& destination)
{
    CopyTemplateTree(source, destination);
}
