#include "batch/ConversionJob.h"

#include <array>

namespace {

struct FormatEntry {
    int format;
    const wchar_t* name;
    const wchar_t* extension;
};

constexpr std::array<FormatEntry, 10> kFormats{{
    {FORMAT_DOCX, L"docx", L".docx"},
    {FORMAT_PPTX, L"pptx", L".pptx"},
    {FORMAT_XLSX, L"xlsx", L".xlsx"},
    {FORMAT_CSV, L"csv", L""},
    {FORMAT_TXT, L"txt", L".txt"},
    {FORMAT_EPUB, L"epub", L".epub"},
    {FORMAT_HTML, L"Html", L""},
    {FORMAT_IMAGE, L"image", L""},
    {FORMAT_RTF, L"rtf", L".rtf"},
    {FORMAT_DOC, L"doc", L".doc"},
}};

constexpr std::array<const char*, 10> kOcrLanguages{"nld", "eng", "fra", "deu", "ita",
                                                    "pol", "por", "rus", "spa", "swe"};

const FormatEntry* FindFormat(int format)
{
    for (const FormatEntry& entry : kFormats) {
        if (entry.format == format)
            return &entry;
    }
    return nullptr;
}

}  // namespace

std::wstring OutputFormatName(int format)
{
    const FormatEntry* entry = FindFormat(format);
    return entry ? entry->name : L"";
}

std::wstring OutputFormatExtension(int format)
{
    const FormatEntry* entry = FindFormat(format);
    return entry ? entry->extension : L"";
}

bool IsFolderOutput(int format)
{
    return format == FORMAT_CSV || format == FORMAT_HTML || format == FORMAT_IMAGE;
}

std::string OcrLanguageCode(int languageIndex)
{
    if (languageIndex < 0 || languageIndex >= static_cast<int>(kOcrLanguages.size()))
        return {};
    return kOcrLanguages[languageIndex];
}

int OcrLanguageIndex(const std::string& code)
{
    for (size_t i = 0; i < kOcrLanguages.size(); ++i) {
        if (code == kOcrLanguages[i])
            return static_cast<int>(i);
    }
    return -1;
}
