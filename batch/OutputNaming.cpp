#include "batch/OutputNaming.h"

#include "batch/ConversionJob.h"
#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/WorkLocks.h"


std::wstring FileNameOfPath(const std::wstring& path)
{
    // On Linux a backslash is an ordinary character of a file name.
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring TitleOfFileName(const std::wstring& fileName)
{
    if (fileName.size() < 4)
        return fileName;
    std::wstring ending = fileName.substr(fileName.size() - 4);
    for (wchar_t& c : ending) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return ending == L".pdf" ? fileName.substr(0, fileName.size() - 4) : fileName;
}

std::wstring MakeUniqueOutputPath(const std::wstring& outputFolder, const std::wstring& fileName, int format)
{
    std::wstring folder = outputFolder;
    if (folder.empty() || folder.back() != L'/')
        folder += L'/';
    // A file named only ".pdf" has no title: its output is named "pdf", not
    // a hidden ".docx" or a bare "(1)".
    std::wstring title = TitleOfFileName(fileName);
    if (title.empty())
        title = fileName.size() > 1 && fileName[0] == L'.' ? fileName.substr(1) : L"document";
    const std::wstring stem = folder + title;
    const std::wstring extension = OutputFormatExtension(format);

    // A file of the name blocks a folder output too. So does a name of the
    // hidden work of a conversion (".pw-PID-ahead-N.docx" from an input of
    // that name): a later run's sweep would take such an output for what a
    // killed run left and delete it. Every work name is refused whole, and a
    // number in brackets makes none.
    std::wstring candidate = stem + extension;
    for (int n = 1; FileExists(candidate) || LeftoverProcessId(WideToPathBytes(FileNameOfPath(candidate))) > 0; ++n)
        candidate = stem + L"(" + std::to_wstring(n) + L")" + extension;
    return candidate;
}
