#include "engine/Passwords.h"

#include <iconv.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <vector>

namespace {

// UTF-8 to code page 936; nothing when a character has no form there.
std::string ToCodePage936(const std::string& utf8)
{
    iconv_t cd = iconv_open("CP936", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string in = utf8;
    std::string out(in.size() * 2 + 4, '\0');
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || inLeft != 0)
        return {};
    out.resize(out.size() - outLeft);
    return out;
}

// The NFC form of UTF-8 text; empty when the text is not valid UTF-8.
std::string ComposedForm(const std::string& utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status) || utf8.size() > 4096)
        return {};
    std::vector<UChar> wide(utf8.size() + 1);
    int32_t wideLength = 0;
    u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &wideLength, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status))
        return {};
    // Composition never lengthens a text.
    std::vector<UChar> normal(static_cast<size_t>(wideLength) + 1);
    const int32_t normalLength =
        unorm2_normalize(nfc, wide.data(), wideLength, normal.data(), static_cast<int32_t>(normal.size()), &status);
    if (U_FAILURE(status))
        return {};
    std::string out(static_cast<size_t>(normalLength) * 3 + 1, '\0');
    int32_t outLength = 0;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &outLength, normal.data(), normalLength, &status);
    if (U_FAILURE(status))
        return {};
    out.resize(static_cast<size_t>(outLength));
    return out;
}

}  // namespace

std::vector<std::string> PasswordCandidates(const std::string& utf8)
{
    std::vector<std::string> candidates;
    const auto add = [&](const std::string& bytes) {
        if (!bytes.empty() && std::find(candidates.begin(), candidates.end(), bytes) == candidates.end())
            candidates.push_back(bytes);
    };
    add(ToCodePage936(utf8));
    add(utf8);
    const std::string composed = ComposedForm(utf8);
    add(ToCodePage936(composed));
    add(composed);
    if (candidates.empty())
        candidates.emplace_back();
    return candidates;
}
