/*
 * Prepares link targets for the package writers and copies files for them. LinkTarget adds a
 * missing scheme according to the link kind, while LinkTargetPdfPage parses a decimal page index.
 * CopyFileOver checks the source before handing both paths to CopyFileBytes.
 */
#include "writers/common/LinkTargets.h"

#include "model/FileHelpers.h"
#include "writers/common/PackageRelationship.h"

#include <filesystem>
#include <system_error>

namespace {

bool StartsWith(const std::wstring& text, const std::wstring& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Targets that already carry a scheme stay as they are, so "https://x" is not
// turned into a relative reference behind "http://".
std::wstring LinkTarget(int kind, const std::wstring& target)
{
    if (kind == REL_KIND_MAIL_LINK) {
        if (target.size() < 8 || !StartsWith(target, L"mailto:"))
            return L"mailto:" + target;
        return target;
    }
    if (target.find(L"://") == std::wstring::npos && !StartsWith(target, L"mailto:"))
        return L"http://" + target;
    return target;
}

std::optional<int> LinkTargetPdfPage(const std::wstring& target)
{
    // Nine digits at most keep index + 1 at 1000000000 or less, inside a 32-bit int. An empty
    // target skips the loop and gives page 1; "4" gives 5.
    if (target.size() > 9)
        return std::nullopt;
    int index = 0;
    for (wchar_t c : target) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        index = index * 10 + (c - L'0');
    }
    return index + 1;
}

bool CopyFileOver(const std::wstring& source, const std::wstring& target)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path from = WidePathToFilesystem(source);
    if (source.empty() || !fs::is_regular_file(from, error))
        return false;
    return CopyFileBytes(from, WidePathToFilesystem(target));
}
