// Fuzz target of the update description the update check downloads: any
// bytes as the description file, loaded and read as the check reads it (the
// advertisement's picture and link, the offered version, the installer's
// address and the release notes).
#include "tests/fuzz/InputFile.h"
#include "update/DownloadAddress.h"
#include "update/UpdateRules.h"
#include "update/XmlDocument.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::wstring path = WriteInputFile(data, size, L".xml");
    CXmlDocument document;
    if (path.empty() || !document.Load(path))
        return 0;
    const CXmlNode root = document.GetRoot();
    AdvertPictureName(root.GetChild(L"PictureR", false).GetText());
    IsAllowedDownloadAddress(root.GetChild(L"WebURLR", false).GetText());
    DecimalValueOf(root.GetChild(L"imagesizeR", false).GetText());
    const std::wstring offered = root.GetChild(L"Version", false).GetText();
    IsNewerThanInstalled(L"5.2.0.0", offered);
    IsSkippedVersion(offered, L"5.2.0.0");
    SafeNameFromAddress(root.GetChild(L"url", false).GetText());
    ReadReleaseNotes(root);
    return 0;
}
