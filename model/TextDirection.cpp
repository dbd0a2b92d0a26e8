#include "model/TextDirection.h"

namespace {

bool IsRightToLeftLetter(wchar_t c)
{
    return (c >= 0x0590 && c <= 0x08FF) ||    // Hebrew to Arabic Extended-A
           (c >= 0xFB1D && c <= 0xFDFF) ||    // Hebrew and Arabic presentation forms A
           (c >= 0xFE70 && c <= 0xFEFE) ||    // Arabic presentation forms B
           (c >= 0x10800 && c <= 0x10FFF) ||  // historic right-to-left scripts
           (c >= 0x1E800 && c <= 0x1EFFF);    // Mende Kikakui to Arabic mathematical symbols
}

// Letters outside the right-to-left blocks read left to right. Without a
// locale the C library knows only ASCII letters, so anything from Latin-1 on
// that is no digit, space or punctuation of the general blocks counts too.
bool IsLeftToRightLetter(wchar_t c)
{
    if (c < 0x80)
        return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
    if (c < 0xC0 || (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) || c == 0xFEFF || c == 0xFFFD)
        return false;
    return !IsRightToLeftLetter(c) && !(c >= 0x0300 && c <= 0x036F);  // combining marks go with any letter
}

// Vowel points and other marks sit on a letter and are no letter of their
// own; the Arabic digits and punctuation count for no side either.
bool IsRightToLeftNonLetter(wchar_t c)
{
    if ((c >= 0x0660 && c <= 0x066D) || (c >= 0x06F0 && c <= 0x06F9) || c == 0x060C || c == 0x061B ||
        c == 0x061F || c == 0x06D4)
        return true;
    return (c >= 0x0591 && c <= 0x05C7 && c != 0x05BE && c != 0x05C0 && c != 0x05C3 && c != 0x05C6) ||
           (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
           (c >= 0x06D6 && c <= 0x06ED && c != 0x06DD && c != 0x06DE && c != 0x06E5 && c != 0x06E6 && c != 0x06E9);
}

}  // namespace

bool IsRightToLeftText(const std::wstring& text)
{
    bool rightToLeft = false;
    for (const wchar_t c : text) {
        if (IsRightToLeftLetter(c))
            rightToLeft = true;
        else if (IsLeftToRightLetter(c))
            return false;
    }
    return rightToLeft;
}

LetterDirections& LetterDirections::operator+=(const LetterDirections& other)
{
    rightToLeft += other.rightToLeft;
    leftToRight += other.leftToRight;
    return *this;
}

LetterDirections CountLetterDirections(const std::wstring& text)
{
    LetterDirections letters;
    for (const wchar_t c : text) {
        if (IsRightToLeftLetter(c)) {
            if (!IsRightToLeftNonLetter(c))
                ++letters.rightToLeft;
        } else if (IsLeftToRightLetter(c)) {
            ++letters.leftToRight;
        }
    }
    return letters;
}

bool IsMainlyRightToLeft(const LetterDirections& letters)
{
    return letters.rightToLeft > letters.leftToRight;
}

bool IsCombiningMark(wchar_t c)
{
    return (c >= 0x0300 && c <= 0x036F) ||
           (c >= 0x0591 && c <= 0x05C7 && c != 0x05BE && c != 0x05C0 && c != 0x05C3 && c != 0x05C6) ||
           (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
           (c >= 0x06D6 && c <= 0x06ED && c != 0x06DD && c != 0x06DE && c != 0x06E5 && c != 0x06E6 && c != 0x06E9) ||
           (c >= 0x08D3 && c <= 0x08FF && c != 0x08E2) || c == 0xFB1E || (c >= 0xFE20 && c <= 0xFE2F);
}

namespace {

bool IsDigitOfAnyScript(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9);
}

bool IsNumberSeparator(wchar_t c)
{
    return c == L'.' || c == L',' || c == L':' || c == L'/' || c == 0x066B || c == 0x066C;
}

// A letter with the marks that belong to it: [first, last) of the text.
struct Cluster {
    std::size_t first = 0;
    std::size_t last = 0;
};

std::vector<Cluster> ClustersOf(const std::wstring& text, const std::vector<bool>& markOfNext)
{
    std::vector<Cluster> clusters;
    bool leading = false;  // the latest cluster began with marks of the letter after them
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool mark = IsCombiningMark(text[i]);
        const bool ofNext = mark && i < markOfNext.size() && markOfNext[i] && i + 1 < text.size();
        if (mark && !ofNext && !clusters.empty() && !leading) {
            clusters.back().last = i + 1;
        } else if (!clusters.empty() && leading) {
            clusters.back().last = i + 1;
            leading = ofNext;
        } else {
            clusters.push_back({i, i + 1});
            leading = ofNext;
        }
    }
    return clusters;
}

}  // namespace

std::vector<std::size_t> RightToLeftReadingOrder(const std::wstring& text, const std::vector<bool>& markOfNext)
{
    const std::vector<Cluster> clusters = ClustersOf(text, markOfNext);
    const auto baseOf = [&](const Cluster& cluster) {
        for (std::size_t i = cluster.first; i < cluster.last; ++i)
            if (!IsCombiningMark(text[i]))
                return text[i];
        return text[cluster.first];
    };
    // Each run is [first, last) of the clusters; number runs read left to right.
    std::vector<std::size_t> order;
    order.reserve(text.size());
    std::size_t end = clusters.size();
    while (end > 0) {
        std::size_t start = end - 1;
        if (IsDigitOfAnyScript(baseOf(clusters[start]))) {
            while (start > 0 && (IsDigitOfAnyScript(baseOf(clusters[start - 1])) ||
                                 (start > 1 && IsNumberSeparator(baseOf(clusters[start - 1])) &&
                                  IsDigitOfAnyScript(baseOf(clusters[start - 2])))))
                --start;
        }
        // A letter first, then its marks, wherever they were drawn.
        for (std::size_t c = start; c < end; ++c) {
            for (std::size_t i = clusters[c].first; i < clusters[c].last; ++i)
                if (!IsCombiningMark(text[i]))
                    order.push_back(i);
            for (std::size_t i = clusters[c].first; i < clusters[c].last; ++i)
                if (IsCombiningMark(text[i]))
                    order.push_back(i);
        }
        end = start;
    }
    return order;
}
