/*
 * Holds the decisions behind the update check as free functions without shared state. Version
 * texts are parsed into four numbers and compared as arrays. Names taken from addresses pass one
 * strict filter before they become file names, for pictures and installers alike. A picture is
 * first written to a unique file inside the cache folder and then renamed into place, while an
 * installer is moved into the downloads folder without replacing anything. Failures come back as
 * empty values or an error text.
 */
#include "update/UpdateRules.h"

#include "model/Encoding.h"
#include "model/FolderClaim.h"
#include "update/DownloadAddress.h"
#include "update/XmlDocument.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <climits>
#include <cstdio>
#include <cwctype>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Spelled out as ASCII ranges, so the answer doesn't depend on the locale. A slash, a blank or a
// percent sign is refused.
bool IsSafeNameCharacter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'.' ||
           c == L'_' || c == L'-';
}

std::wstring LowerAscii(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

bool EndsWith(const std::wstring& text, const std::wstring& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Returns the fallback for a missing file, a folder or a symbolic link, since symlink_status
// doesn't follow links. Callers pass -1, which no real size equals.
int64_t FileSizeOr(const std::filesystem::path& path, int64_t fallback)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)))
        return fallback;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? fallback : static_cast<int64_t>(size);
}

// Copies into a name made exclusively (never an existing file), then
// removes the source. errno says why it failed.
bool CopyExclusiveThenRemove(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // O_EXCL makes open fail with EEXIST when the name is taken, so the caller can go on to its
    // next candidate.
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        // close may change errno, and the caller decides by it, so the value from open is kept and
        // put back.
        const int saved = errno;
        close(in);
        errno = saved;
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof(buffer));
        if (got == 0)
            break;
        if (got < 0) {
            ok = false;
            break;
        }
        // write may accept fewer bytes than asked, so the rest is offered again until the block is
        // done.
        for (ssize_t done = 0; done < got && ok;) {
            const ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
            if (put <= 0)
                ok = false;
            else
                done += put;
        }
        if (!ok)
            break;
    }
    const int saved = errno;
    close(in);
    if (close(out) != 0)
        ok = false;
    if (!ok) {
        // A partial copy is removed and the source kept; the source goes only after the target was
        // written and closed without error.
        unlink(to.c_str());
        errno = saved;
        return false;
    }
    unlink(from.c_str());
    return true;
}

std::wstring ErrnoText(int error)
{
    return Utf8ToWString(std::error_code(error, std::generic_category()).message());
}

}  // namespace

// ---- versions ----

std::optional<ProgramVersion> ParseProgramVersion(const std::wstring& text)
{
    // Starts with zeros, so "6.10" gives {6, 10, 0, 0}. Each pass reads one number and then needs
    // either the end of the text or a dot; "6." fails because no digit follows the dot.
    ProgramVersion version{0, 0, 0, 0};
    size_t part = 0;
    size_t i = 0;
    if (text.empty())
        return std::nullopt;
    for (;;) {
        if (part == version.size())
            return std::nullopt;
        uint64_t value = 0;
        const size_t start = i;
        while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
            value = value * 10 + static_cast<uint64_t>(text[i] - L'0');
            // Checked after each digit, so the 64-bit value can't overflow however long the number
            // is; 4294967296 is already refused.
            if (value > UINT32_MAX)
                return std::nullopt;
            ++i;
        }
        if (i == start)
            return std::nullopt;
        version[part++] = static_cast<uint32_t>(value);
        if (i == text.size())
            return version;
        if (text[i] != L'.')
            return std::nullopt;
        ++i;
    }
}

bool IsNewerThanInstalled(const std::wstring& installed, const std::wstring& offered)
{
    const auto mine = ParseProgramVersion(installed);
    const auto theirs = ParseProgramVersion(offered);
    return mine && theirs && *theirs > *mine;
}

bool IsSkippedVersion(const std::wstring& offered, const std::wstring& skipVersion)
{
    const auto skip = ParseProgramVersion(skipVersion);
    const auto theirs = ParseProgramVersion(offered);
    return skip && theirs && *theirs <= *skip;
}

// ---- the description ----

int64_t DecimalValueOf(const std::wstring& text)
{
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        const int digit = text[i] - L'0';
        // Tests before multiplying, as signed overflow is undefined. With value 922337203685477580
        // a next digit 7 still fits, while 8 saturates. Text after the digits is ignored: "12px"
        // gives 12.
        if (value > (INT64_MAX - digit) / 10)
            return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

std::wstring ReadReleaseNotes(const CXmlNode& root)
{
    // The cap limits the loop whatever count the description states. A zero, negative or missing
    // count gives empty notes.
    const int64_t count = std::min<int64_t>(DecimalValueOf(root.GetChild(L"newCount", false).GetText()),
                                            kMaxReleaseNoteLines);
    std::wstring notes;
    for (int64_t i = 1; i <= count; ++i) {
        if (i > 1)
            notes += L'\n';
        notes += root.GetChild(L"new" + std::to_wstring(i), false).GetText();
    }
    return notes;
}

// ---- addresses and names ----

std::wstring UpdateAddress(const std::wstring& webHost, const std::wstring& updateUrlSetting)
{
    if (!updateUrlSetting.empty())
        return updateUrlSetting;
    return L"https://" + webHost + L"/xml/Pagewright_Win.xml";
}

std::wstring SafeNameFromAddress(const std::wstring& url)
{
    if (!IsAllowedDownloadAddress(url))
        return {};
    // Query and fragment are cut first, since they may contain slashes:
    // "/files/setup.exe?from=/a/b" must give "setup.exe".
    std::wstring rest = url.substr(0, url.find_first_of(L"?#"));
    const size_t authority = rest.find(L"://");
    if (authority == std::wstring::npos)
        return {};
    // An address without a path is refused here; otherwise the last slash would be the one in
    // "://" and the host would pass as a file name.
    const size_t pathStart = rest.find(L'/', authority + 3);
    if (pathStart == std::wstring::npos)
        return {};
    const std::wstring name = rest.substr(rest.rfind(L'/') + 1);
    if (name.empty() || name.size() > 100 || name == L"." || name == L"..")
        return {};
    for (wchar_t c : name)
        if (!IsSafeNameCharacter(c))
            return {};
    return name;
}

std::wstring AdvertPictureName(const std::wstring& url)
{
    const std::wstring name = SafeNameFromAddress(url);
    const std::wstring lower = LowerAscii(name);
    // The size test refuses a bare ".png". The extension is compared in lower case, but the name
    // is returned with its own letters.
    for (const wchar_t* extension : {L".png", L".jpg", L".jpeg", L".gif", L".bmp"})
        if (EndsWith(lower, extension) && lower.size() > std::wcslen(extension))
            return name;
    return {};
}

// ---- the advertisement picture's cache ----

std::filesystem::path EnsurePrivateFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    // An existing entry isn't an error yet; the checks below decide whether it can be used.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link fails the folder test even when it leads
    // to a folder. The folder must also belong to the effective user.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return {};
    if ((info.st_mode & 0777) != 0700 && chmod(folder.c_str(), 0700) != 0)
        return {};
    return folder;
}

std::filesystem::path CreateUniqueFileIn(const std::filesystem::path& folder)
{
    // mkstemp replaces the X's in place, so afterwards the string holds the name of the file it
    // created.
    std::string pattern = (folder / "download-XXXXXX").native();
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return {};
    close(fd);
    return pattern;
}

AdvertAction DecideAdvertAction(const std::wstring& pictureName, int64_t pictureSize,
                                const std::wstring& storedImage, const std::wstring& showAdvertise,
                                const std::filesystem::path& cacheFolder)
{
    const bool showingAllowed = showAdvertise.empty() || showAdvertise == L"Show";
    // A different picture is downloaded even when the advertisement is hidden; hiding counts only
    // for the picture already stored.
    if (storedImage.empty() || storedImage != pictureName || pictureName.empty())
        return AdvertAction::Download;
    if (!showingAllowed)
        return AdvertAction::Nothing;
    const int64_t size = FileSizeOr(cacheFolder / WideToPathBytes(pictureName), -1);
    // A cached file whose size differs from the description's is fetched again, and a stated size
    // of 0 never matches.
    return size > 0 && size == pictureSize ? AdvertAction::UseCached : AdvertAction::Download;
}

std::optional<std::filesystem::path> CommitAdvertPicture(const std::filesystem::path& dataFile,
                                                         const std::filesystem::path& cacheFolder,
                                                         const std::wstring& name, int64_t expectedSize)
{
    std::error_code ec;
    const bool sizeMatches = expectedSize > 0 && FileSizeOr(dataFile, -1) == expectedSize;
    // The data file must lie directly in the cache folder, so that the rename stays within it. The
    // paths are compared as written, so both must use the same spelling.
    if (!sizeMatches || name.empty() || name.find(L'/') != std::wstring::npos || name == L"." || name == L".." ||
        dataFile.parent_path() != cacheFolder) {
        std::filesystem::remove(dataFile, ec);
        return std::nullopt;
    }
    const std::filesystem::path target = cacheFolder / WideToPathBytes(name);
    if (std::rename(dataFile.c_str(), target.c_str()) != 0) {
        std::filesystem::remove(dataFile, ec);
        return std::nullopt;
    }
    return target;
}

// ---- the installer ----

SavedInstaller SaveDownloadedInstaller(const std::filesystem::path& dataFile,
                                       const std::filesystem::path& downloadsFolder,
                                       const std::wstring& installerUrl)
{
    SavedInstaller result;
    std::error_code ec;
    std::filesystem::create_directories(downloadsFolder, ec);
    if (!std::filesystem::is_directory(downloadsFolder, ec)) {
        result.error = L"The downloads folder " + PathBytesToWide(downloadsFolder.native()) +
                       L" cannot be made.";
        return result;
    }
    std::wstring name = SafeNameFromAddress(installerUrl);
    if (name.empty())
        name = L"Pagewright-update";
    // The "(N)" goes before the extension, as with output files; a leading
    // dot is not an extension.
    const size_t dot = name.rfind(L'.');
    // "setup.exe" splits into "setup" and ".exe", giving "setup(1).exe"; ".setup" has no extension
    // here and gives ".setup(1)".
    const std::wstring stem = dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
    const std::wstring extension = dot == std::wstring::npos || dot == 0 ? L"" : name.substr(dot);

    int error = 0;
    // Only a taken name leads to the next number; any other error ends the loop, since another
    // name wouldn't help. If all candidates are taken, the message reports EEXIST.
    for (int n = 0; n < 10000; ++n) {
        const std::wstring candidate = n == 0 ? name : stem + L"(" + std::to_wstring(n) + L")" + extension;
        const std::filesystem::path target = downloadsFolder / WideToPathBytes(candidate);
        // Never over an existing name: EEXIST when the target is taken, EXDEV
        // across file systems.
        bool moved = RenameWithoutReplacing(AT_FDCWD, dataFile.c_str(), AT_FDCWD, target.c_str()) == 0;
        if (!moved && errno == EXDEV)
            moved = CopyExclusiveThenRemove(dataFile, target);
        if (moved) {
            // A rename keeps the data file's own mode, so the final mode is set explicitly.
            chmod(target.c_str(), 0644);
            result.saved = true;
            result.path = target;
            return result;
        }
        error = errno;
        if (error != EEXIST)
            break;
    }
    result.error = L"The new version could not be saved in " + PathBytesToWide(downloadsFolder.native()) + L": " +
                   ErrnoText(error) + L".";
    return result;
}

// ---- the installer panel's texts ----

DownloadProgressTexts FormatDownloadProgress(int64_t totalBytes, int64_t contentLength, int64_t bytesPerSecond)
{
    // Rounds up, so a single byte shows as 1 Kb; zero and negative amounts, such as an unknown
    // length, show as 0.
    const auto kb = [](int64_t bytes) { return std::to_wstring(bytes <= 0 ? 0 : (bytes + 1023) / 1024); };
    DownloadProgressTexts texts;
    texts.speed = kb(bytesPerSecond) + L" Kb / S";
    const std::wstring sizes = L"(" + kb(totalBytes) + L" Kb / " + kb(contentLength) + L" Kb)";
    if (bytesPerSecond > 0 && contentLength > 0) {
        const int64_t left = std::max<int64_t>(contentLength - totalBytes, 0);
        // Also rounded up. With 1048576 of 4194304 bytes at 51200 per second, 3145728 are left,
        // which gives 62 seconds, shown as 1 and 2, with 25 percent done.
        const int64_t seconds = (left + bytesPerSecond - 1) / bytesPerSecond;
        texts.remaining = std::to_wstring(seconds / 60) + L" minitus " + std::to_wstring(seconds % 60) +
                          L" seconds " + sizes;
    } else {
        texts.remaining = L"Unknown, " + sizes;
    }
    // Rounded down and capped at 100, in case more bytes arrive than were announced.
    if (contentLength > 0 && totalBytes > 0)
        texts.percent = static_cast<int>(std::min<int64_t>(totalBytes * 100 / contentLength, 100));
    return texts;
}
