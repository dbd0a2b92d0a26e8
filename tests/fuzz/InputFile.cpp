/*
 * Each call truncates one per-process file, destroying the previous input.
 */
#include "tests/fuzz/InputFile.h"

#include "model/FileHelpers.h"
#include "platform/TempFolder.h"

#include <cstdio>

std::wstring WriteInputFile(const std::uint8_t* data, size_t size, const wchar_t* suffix)
{
    // A failed creation also sticks: later calls return empty.
    static const std::wstring path = CreateUniqueTempFileW(L"fuzz", suffix);
    if (path.empty())
        return path;
    FILE* out = std::fopen(WidePathToFilesystem(path).c_str(), "wb");
    if (!out)
        return {};
    const bool written = std::fwrite(data, 1, size, out) == size;
    // Closing comes first, so a short write leaks no handle; its flush can fail too.
    return std::fclose(out) == 0 && written ? path : std::wstring();
}
