#include "writers/docx/DocxPageAnchors.h"

#include "engine/model/Numbers.h"

#include <algorithm>
#include <string_view>

namespace {

// Text never reaches the body unescaped, so a "<" there always starts an
// element of ours: this start cannot be forged by page content.
constexpr std::wstring_view kPendingStart = L"<w:hyperlink w:anchor=\"pdf-page:";
constexpr std::wstring_view kHyperlinkEnd = L"</w:hyperlink>";

// Where the line holding the element at `at` starts: the line feed and tabs
// in front of an element belong to it.
std::size_t LineStart(const std::wstring& body, std::size_t at)
{
    while (at > 0 && body[at - 1] == L'\t')
        --at;
    if (at > 0 && body[at - 1] == L'\n')
        --at;
    return at;
}

// The pending hyperlink whose start tag begins at `at`: the PDF page it
// names, where the page number ends, and where its start tag ends and its
// end tag begins. Nothing when the text there is not one of ours.
struct PendingLink {
    int pdfPage = 0;
    std::size_t numberEnd = 0;
    std::size_t startTagEnd = 0;  // one past '>'
    std::size_t endTag = 0;       // at "</w:hyperlink>"
};

std::optional<PendingLink> ParsePendingLink(const std::wstring& body, std::size_t at)
{
    PendingLink link;
    std::size_t i = at + kPendingStart.size();
    const std::size_t digitsStart = i;
    long long page = 0;
    while (i < body.size() && body[i] >= L'0' && body[i] <= L'9' && i - digitsStart < 9)
        page = page * 10 + (body[i++] - L'0');
    if (i == digitsStart || i >= body.size() || body[i] != L'"')
        return std::nullopt;
    link.pdfPage = static_cast<int>(page);
    link.numberEnd = i;
    const std::size_t close = body.find(L'>', i);
    if (close == std::wstring::npos)
        return std::nullopt;
    link.startTagEnd = close + 1;
    link.endTag = body.find(kHyperlinkEnd, link.startTagEnd);
    if (link.endTag == std::wstring::npos)
        return std::nullopt;
    return link;
}

}  // namespace

std::wstring BuildPendingPageHyperlink(int pdfPage, const std::wstring& run)
{
    return L"\n\t\t" + std::wstring(kPendingStart) + DecimalWString(pdfPage) + L"\" w:history=\"1\">" + run + L"\n\t\t" +
           std::wstring(kHyperlinkEnd);
}

void PageAnchorTable::PageWritten(int pdfPage, int position)
{
    if (pdfPage >= 1)
        positions_.emplace(pdfPage, position);
}

std::optional<int> PageAnchorTable::PositionOf(int pdfPage) const
{
    const auto found = positions_.find(pdfPage);
    if (found == positions_.end())
        return std::nullopt;
    return found->second;
}

void PageAnchorTable::Resolve(std::wstring& body) const
{
    std::size_t at = body.find(kPendingStart);
    if (at == std::wstring::npos)
        return;
    // One pass that copies the body around each pending link: bodies of long
    // documents are large and hold many links.
    std::wstring resolved;
    resolved.reserve(body.size());
    std::size_t copied = 0;
    for (; at != std::wstring::npos; at = body.find(kPendingStart, at + 1)) {
        if (at < copied)
            continue;
        const std::optional<PendingLink> link = ParsePendingLink(body, at);
        if (!link)
            continue;
        if (const std::optional<int> position = PositionOf(link->pdfPage)) {
            resolved.append(body, copied, at - copied);
            resolved += L"<w:hyperlink w:anchor=\"PageMark" + DecimalWString(*position);
            copied = link->numberEnd;
        } else {
            // The page is not in the document: the words stay, unlinked.
            resolved.append(body, copied, std::max(LineStart(body, at), copied) - copied);
            const std::size_t endLine = std::max(LineStart(body, link->endTag), link->startTagEnd);
            resolved.append(body, link->startTagEnd, endLine - link->startTagEnd);
            copied = link->endTag + kHyperlinkEnd.size();
        }
    }
    resolved.append(body, copied, std::wstring::npos);
    body.swap(resolved);
}
