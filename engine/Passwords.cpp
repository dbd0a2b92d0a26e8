#include "engine/Passwords.h"

#include <dlfcn.h>
#include <iconv.h>
#include <unicode/unorm2.h>
#include <unicode/uvernum.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <vector>

// The library's names carry its version ("u_strFromUTF8_72"): the headers'
// own renaming macros give them, and the version the library file's name.
#define PW_ICU_TEXT2(x) #x
#define PW_ICU_TEXT(x) PW_ICU_TEXT2(x)

namespace {

// The Unicode functions the passwords use, from the library opened at the
// first password that is not plain ASCII: most files have no password and
// most passwords are ASCII, and loading the library cost every run's start.
struct UnicodeFunctions {
    decltype(&unorm2_getNFCInstance) nfcInstance = nullptr;
    decltype(&unorm2_normalize) normalize = nullptr;
    decltype(&u_strFromUTF8) fromUtf8 = nullptr;
    decltype(&u_strToUTF8) toUtf8 = nullptr;
};

// Null when the library or one of its functions cannot be had. Thread-safe;
// the library stays loaded.
const UnicodeFunctions* Unicode()
{
    static const UnicodeFunctions functions = [] {
        UnicodeFunctions loaded;
        void* library = dlopen("libicuuc.so." PW_ICU_TEXT(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return loaded;
        loaded.nfcInstance =
            reinterpret_cast<decltype(&unorm2_getNFCInstance)>(dlsym(library, PW_ICU_TEXT(unorm2_getNFCInstance)));
        loaded.normalize = reinterpret_cast<decltype(&unorm2_normalize)>(dlsym(library, PW_ICU_TEXT(unorm2_normalize)));
        loaded.fromUtf8 = reinterpret_cast<decltype(&u_strFromUTF8)>(dlsym(library, PW_ICU_TEXT(u_strFromUTF8)));
        loaded.toUtf8 = reinterpret_cast<decltype(&u_strToUTF8)>(dlsym(library, PW_ICU_TEXT(u_strToUTF8)));
        return loaded;
    }();
    const bool complete = functions.nfcInstance && functions.normalize && functions.fromUtf8 && functions.toUtf8;
    return complete ? &functions : nullptr;
}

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

// The NFC form of UTF-8 text; empty when the text is not valid UTF-8 (or
// the Unicode library cannot be loaded).
std::string ComposedForm(const std::string& utf8)
{
    // ASCII text is its own composed form.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return utf8;
    const UnicodeFunctions* unicode = Unicode();
    if (!unicode)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unicode->nfcInstance(&status);
    if (U_FAILURE(status) || utf8.size() > 4096)
        return {};
    std::vector<UChar> wide(utf8.size() + 1);
    int32_t wideLength = 0;
    unicode->fromUtf8(wide.data(), static_cast<int32_t>(wide.size()), &wideLength, utf8.data(),
                      static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status))
        return {};
    // Composition can lengthen a text: a character that is never composed
    // (U+0958, U+0344) comes apart, at most three units for one.
    std::vector<UChar> normal(static_cast<size_t>(wideLength) * 3 + 1);
    const int32_t normalLength = unicode->normalize(nfc, wide.data(), wideLength, normal.data(),
                                                    static_cast<int32_t>(normal.size()), &status);
    if (U_FAILURE(status))
        return {};
    std::string out(static_cast<size_t>(normalLength) * 3 + 1, '\0');
    int32_t outLength = 0;
    unicode->toUtf8(out.data(), static_cast<int32_t>(out.size()), &outLength, normal.data(), normalLength, &status);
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
