/*
 * Resolves the /proc/self/exe link on the first request and keeps its parent folder in a
 * function-local static, so a failed read stays an empty path for good.
 */
#include "platform/ProgramFolder.h"

#include "model/Encoding.h"

#include <system_error>

namespace {

std::filesystem::path ReadProgramFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return {};
    return exe.parent_path();
}

}  // namespace

std::filesystem::path ProgramFolder()
{
    static const std::filesystem::path folder = ReadProgramFolder();
    return folder;
}

std::wstring ProgramFolderW()
{
    return PathBytesToWide(ProgramFolder().native());
}
