/*
 * Checks and expands page-range texts, and gathers page numbers back into such a text. The check
 * and the walk both cut the text at commas and dashes and read each piece with ReadNumber, keeping
 * only the number before and the state of the separators between steps. The walk hands over
 * stretches of pages rather than single ones, so the run-based list takes a long range in one call
 * while the vector overload spells it out. Checking and walking are separate: the walk does not
 * reject a malformed text, it only clips what it yields to the document's pages.
 */
#include "batch/PageRanges.h"

#include <algorithm>
#include <climits>

namespace {

// Only ASCII letters are folded and the length must match, so "all pages" passes but a second
// space or a trailing one does not.
bool IsAllPages(const std::wstring& range)
{
    static const std::wstring keyword = L"ALL PAGES";
    if (range.size() != keyword.size())
        return false;
    for (size_t i = 0; i < range.size(); ++i) {
        wchar_t c = range[i];
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
        if (c != keyword[i])
            return false;
    }
    return true;
}

// The number that starts at `start`, read as the C library reads an integer
// (leading white space, a sign, digits): 0 when there are no digits,
// saturated so that a long run of digits stays out of range.
int ReadNumber(const std::wstring& text, size_t start)
{
    size_t i = start;
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Tested after every digit, so `value` never grows far past INT_MAX and cannot overflow
        // however long the run of digits is.
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

bool IsSeparator(wchar_t c)
{
    return c == L',' || c == L'-';
}

}  // namespace

bool IsPageRangeValid(const std::wstring& range, int pageCount)
{
    if (range.empty() || IsAllPages(range))
        return true;

    // Starting from 0 makes page 1 the lowest number accepted, and makes an empty piece fail,
    // since it reads as 0: "1,,2" and "3," are both refused.
    int previous = 0;
    int dashesInGroup = 0;
    size_t numberStart = 0;
    auto passes = [&](int number) {
        if (number <= previous || number > pageCount)
            return false;
        previous = number;
        return true;
    };
    for (size_t i = 0; i < range.size(); ++i) {
        const wchar_t c = range[i];
        if (c >= L'0' && c <= L'9')
            continue;
        if (!IsSeparator(c))
            return false;
        if (c == L',') {
            dashesInGroup = 0;
        } else if (++dashesInGroup >= 2) {
            return false;
        }
        if (!passes(ReadNumber(range, numberStart)))
            return false;
        numberStart = i + 1;
    }
    // The last number has no separator after it, so the loop never tests it.
    return passes(ReadNumber(range, numberStart));
}

namespace {

// Walks the text as ParsePageRange reads it and hands each stretch of pages
// to `emit` (first, last, both within 1..pageCount), in order.
template <typename Emit>
void WalkPageRange(int pageCount, const std::wstring& range, Emit emit)
{
    if (range.empty() || IsAllPages(range)) {
        if (pageCount >= 1)
            emit(1, pageCount);
        return;
    }

    // Only pages the document has are listed, so a range such as
    // "1-2000000000" costs what the document holds, not what it names.
    int previous = 0;
    // The separator before the number being taken; 0 until the first one is met.
    wchar_t previousSeparator = 0;
    auto push = [&](int page) {
        if (page >= 1 && page <= pageCount)
            emit(page, page);
    };
    auto take = [&](int number) {
        if (previousSeparator == L',') {
            push(previous);
        } else if (previousSeparator == L'-') {
            const int first = std::max(previous, 1);
            // A dash emits up to the page before its end, which the next step pushes: "3-5,8"
            // gives 3-4, then 5, then 8. The subtraction is done in long long because a saturated
            // INT_MIN would overflow an int.
            const long long last = std::min<long long>(static_cast<long long>(number) - 1, pageCount);
            if (first <= last)
                emit(first, static_cast<int>(last));
        }
        previous = number;
    };
    size_t numberStart = 0;
    for (size_t i = 0; i < range.size(); ++i) {
        if (!IsSeparator(range[i]))
            continue;
        take(ReadNumber(range, numberStart));
        previousSeparator = range[i];
        numberStart = i + 1;
    }
    take(ReadNumber(range, numberStart));
    push(previous);
}

}  // namespace

void ParsePageRange(int pageCount, const std::wstring& range, std::vector<int>& pages)
{
    pages.clear();
    WalkPageRange(pageCount, range, [&pages](int first, int last) {
        for (int page = first; page <= last; ++page)
            pages.push_back(page);
    });
}

void ParsePageRange(int pageCount, const std::wstring& range, PageList& pages)
{
    pages.clear();
    WalkPageRange(pageCount, range, [&pages](int first, int last) { pages.AppendRun(first, last); });
}

void PageRuns::Add(int page)
{
    const std::vector<PageList::Run>& runs = kept_.Runs();
    const bool extendsLast = !runs.empty() && static_cast<long long>(runs.back().last) + 1 == page;
    // Once a page has been counted in `more_`, later ones are too, even one that would extend the
    // last kept run, so the kept runs stay the first pages noted.
    if (more_ == 0 && (extendsLast || runs.size() < kShownRuns))
        kept_.push_back(page);
    else
        ++more_;
}

std::wstring PageRuns::Text() const
{
    std::wstring text;
    for (const auto& [first, last] : kept_.Runs()) {
        if (!text.empty())
            text += L',';
        text += std::to_wstring(first);
        if (last != first)
            text += L'-' + std::to_wstring(last);
    }
    if (more_ > 0)
        text += L" and " + std::to_wstring(more_) + L" more";
    return text;
}
