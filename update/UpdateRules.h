// The update check's rules, without windows: versions and the version to
// skip, the update address, names taken from addresses, the advertisement
// picture's cache, where a downloaded installer is saved, and the texts of
// the installer panel. Pure functions or plain file operations; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class CXmlNode;

// ---- versions ----
// Up to four dot-separated decimal numbers, missing numbers 0 ("6" is
// 6.0.0.0); anything else (blanks, letters, empty parts, a fifth number) is
// not a version.
using ProgramVersion = std::array<uint32_t, 4>;
std::optional<ProgramVersion> ParseProgramVersion(const std::wstring& text);

// True when `offered` is a version above `installed`; an offered text that is
// not a version is never newer, nor is anything when `installed` is not one.
bool IsNewerThanInstalled(const std::wstring& installed, const std::wstring& offered);

// True when the stored "Skip Version" is a version and `offered` is equal to
// or below it; a stored text that is not a version skips nothing.
bool IsSkippedVersion(const std::wstring& offered, const std::wstring& skipVersion);

// ---- the description ----
constexpr int kMaxReleaseNoteLines = 100;

// The texts of "new1" .. "newN", N the decimal value of "newCount" (at most
// kMaxReleaseNoteLines), one per line; a missing element gives an empty line.
std::wstring ReadReleaseNotes(const CXmlNode& root);

// The decimal value of a text as the description's numbers are read: leading
// blanks, an optional sign and digits; 0 for no digits; saturated.
int64_t DecimalValueOf(const std::wstring& text);

// ---- addresses and names ----
// The "Update URL" setting, when present, replaces the whole address;
// otherwise "https://" + host + "/xml/Pagewright_Win.xml".
std::wstring UpdateAddress(const std::wstring& webHost, const std::wstring& updateUrlSetting);

// The last segment of an address's path (query and fragment dropped, no
// percent-decoding) when it is 1 to 100 of [A-Za-z0-9._-] and neither "."
// nor ".."; empty otherwise, and for an address outside the download rule.
std::wstring SafeNameFromAddress(const std::wstring& url);

// As SafeNameFromAddress, and ending in .png, .jpg, .jpeg, .gif or .bmp in
// any letter case.
std::wstring AdvertPictureName(const std::wstring& url);

// ---- the advertisement picture's cache ----
// The cache folder, made with mode 0700 when missing; empty on failure.
std::filesystem::path EnsurePrivateFolder(const std::filesystem::path& folder);

// A new empty file of its own in the folder (mode 0600), for a picture that
// is still downloading; empty on failure.
std::filesystem::path CreateUniqueFileIn(const std::filesystem::path& folder);

enum class AdvertAction {
    Download,   // fetch the picture
    UseCached,  // hand the cached file to the start screen, no download
    Nothing,    // the user hid the advertisement
};

// What the first check of a session does with the description's picture,
// given the stored "Advertise Image" and "Show Advertise" values.
AdvertAction DecideAdvertAction(const std::wstring& pictureName, int64_t pictureSize,
                                const std::wstring& storedImage, const std::wstring& showAdvertise,
                                const std::filesystem::path& cacheFolder);

// Renames the downloaded file over cacheFolder/name when its size is
// expectedSize (> 0); the target is replaced only by that atomic rename, and
// only within the folder. Returns the final path, or nothing (the data file
// is then removed).
std::optional<std::filesystem::path> CommitAdvertPicture(const std::filesystem::path& dataFile,
                                                         const std::filesystem::path& cacheFolder,
                                                         const std::wstring& name, int64_t expectedSize);

// ---- the installer ----
struct SavedInstaller {
    bool saved = false;
    std::filesystem::path path;  // where it went
    std::wstring error;          // why not, for the "Download Status" box
};

// Moves the downloaded installer into the downloads folder (made when
// missing) under the address's safe name, else "Pagewright-update"; an
// existing name gets "(1)", "(2)" ... before its extension and is never
// replaced. Across file systems it copies and removes. Mode 0644; never run.
SavedInstaller SaveDownloadedInstaller(const std::filesystem::path& dataFile,
                                       const std::filesystem::path& downloadsFolder,
                                       const std::wstring& installerUrl);

// ---- the installer panel's texts ----
struct DownloadProgressTexts {
    std::wstring speed;        // "%d Kb / S"
    std::wstring remaining;    // "%d minitus %d seconds (%d Kb / %d Kb)" or "Unknown, (%d Kb / %d Kb)"
    std::optional<int> percent;  // only with a known length and bytes received
};
DownloadProgressTexts FormatDownloadProgress(int64_t totalBytes, int64_t contentLength, int64_t bytesPerSecond);
