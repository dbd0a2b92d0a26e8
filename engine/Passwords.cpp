#include "engine/Passwords.h"

#include <iconv.h>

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

}  // namespace

std::vector<std::string> PasswordCandidates(const std::string& utf8)
{
    std::vector<std::string> candidates;
    const std::string legacy = ToCodePage936(utf8);
    if (!legacy.empty())
        candidates.push_back(legacy);
    if (candidates.empty() || legacy != utf8)
        candidates.push_back(utf8);
    return candidates;
}
