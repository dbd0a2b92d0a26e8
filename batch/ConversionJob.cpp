/*
 * Looks format properties up in the format's traits and translates OCR languages both ways through
 * one array, so index and code agree.
 */
#include "batch/ConversionJob.h"

#include <array>

namespace {

// An entry's position is its language index, so reordering changes what existing indexes select.
constexpr std::array<const char*, 10> kOcrLanguages{"nld", "eng", "fra", "deu", "ita",
                                                    "pol", "por", "rus", "spa", "swe"};

}  // namespace

std::wstring OutputFormatName(int format)
{
    return FormatTraitsOf(format).name;
}

std::wstring OutputFormatExtension(int format)
{
    return FormatTraitsOf(format).extension;
}

bool IsFolderOutput(int format)
{
    return FormatTraitsOf(format).folderOutput;
}

std::string OcrLanguageCode(int languageIndex)
{
    // Guards the unchecked subscript below: 9 gives "swe", 10 gives empty.
    if (languageIndex < 0 || languageIndex >= static_cast<int>(kOcrLanguages.size()))
        return {};
    return kOcrLanguages[languageIndex];
}

int OcrLanguageIndex(const std::string& code)
{
    for (size_t i = 0; i < kOcrLanguages.size(); ++i) {
        // The match is exact and case-sensitive: "ENG" gives -1.
        if (code == kOcrLanguages[i])
            return static_cast<int>(i);
    }
    return -1;
}
