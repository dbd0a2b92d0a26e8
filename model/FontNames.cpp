/*
 * Upper-cases a font name and searches it for style markers, so matching ignores ASCII case and
 * the locale.
 */
#include "model/FontNames.h"

namespace {

// ASCII only: font names are matched on Latin letters, whatever the locale.
std::string UpperAscii(const std::string& name)
{
    std::string upper = name;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

constexpr std::size_t kSubsetTagLength = 7;

}  // namespace

bool IsBoldFontName(const std::string& name)
{
    std::string upper = UpperAscii(name);
    if (upper.find("BOLD") != std::string::npos)
        return true;
    // Only the "+" in seventh place is tested, not the six characters before it. Without the cut,
    // the tag's own letters could match: "ABDCEF+Arial" holds "BD" but is not bold.
    if (upper.size() >= kSubsetTagLength && upper[kSubsetTagLength - 1] == '+')
        upper.erase(0, kSubsetTagLength);
    return upper.find("BD") != std::string::npos;
}

bool IsItalicFontName(const std::string& name)
{
    const std::string upper = UpperAscii(name);
    for (const char* marker : {"OBLIQUE", "ITAL", "OBLIQU"}) {
        if (upper.find(marker) != std::string::npos)
            return true;
    }
    return false;
}
