#include "platform/TempFolder.h"

#include "engine/model/Encoding.h"
#include "engine/model/FileHelpers.h"

#include <cstdlib>
#include <system_error>

#include <stdlib.h>
#include <unistd.h>

namespace {

// Makes the folder and removes it again at exit. A child made by fork shares
// the object but not the folder's ownership: only the creating process removes.
class PrivateFolder {
public:
    PrivateFolder()
    {
        const char* base = std::getenv("TMPDIR");
        if (base && *base)
            path_ = MakeUnder(base);
        if (path_.empty())
            path_ = MakeUnder("/tmp");
        if (!path_.empty())
            owner_ = getpid();
    }
    ~PrivateFolder()
    {
        if (path_.empty() || owner_ != getpid())
            return;
        // Folders still being deleted lie inside.
        WaitForDiscardedFolders();
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    static std::filesystem::path MakeUnder(const std::string& base)
    {
        std::string pattern = base;
        if (pattern.back() != '/')
            pattern += '/';
        pattern += "pagewright-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return {};
        return pattern;
    }

    std::filesystem::path path_;
    pid_t owner_ = 0;
};

const PrivateFolder& Folder()
{
    // Constructed once, thread-safely; destroyed with the other statics at exit.
    static const PrivateFolder folder;
    return folder;
}

}  // namespace

void RemovePrivateTempFolderNow()
{
    const std::filesystem::path& path = Folder().path();
    if (path.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::filesystem::path PrivateTempFolder()
{
    return Folder().path();
}

std::wstring PrivateTempFolderW()
{
    const std::filesystem::path& path = Folder().path();
    if (path.empty())
        return {};
    return PathBytesToWide(path.native()) + L'/';
}

std::filesystem::path CreateUniqueTempFile(const std::string& prefix, const std::string& suffix)
{
    const std::filesystem::path& folder = Folder().path();
    if (folder.empty() || prefix.find('/') != std::string::npos || suffix.find('/') != std::string::npos)
        return {};
    std::string pattern = folder.native() + '/' + prefix + "XXXXXX" + suffix;
    const int fd = mkstemps(pattern.data(), static_cast<int>(suffix.size()));
    if (fd < 0)
        return {};
    close(fd);
    return pattern;
}

std::wstring CreateUniqueTempFileW(const std::wstring& prefix, const std::wstring& suffix)
{
    const std::filesystem::path path = CreateUniqueTempFile(WideToPathBytes(prefix), WideToPathBytes(suffix));
    if (path.empty())
        return {};
    return PathBytesToWide(path.native());
}
