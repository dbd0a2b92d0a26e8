#include "writers/docx/DocxPageAnchors.h"

#include "model/Numbers.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A pending link: where its parts stand in the text and the PDF page it names.
struct PendingLink {
    std::uint64_t lineStart = 0;     // the line feed and tabs before it
    std::uint64_t start = 0;         // its start tag
    std::uint64_t numberEnd = 0;     // past the PDF page's number
    std::uint64_t startTagEnd = 0;   // past its start tag
    std::uint64_t endLineStart = 0;  // the line feed and tabs before its end tag
    std::uint64_t endTagEnd = 0;     // past its end tag
    int pdfPage = 0;
};

// Text never reaches the body unescaped, so a "<" there always starts an
// element of ours: this start cannot be forged by page content.
constexpr std::wstring_view kPendingStart = L"<w:hyperlink w:anchor=\"pdf-page:";
constexpr std::wstring_view kHyperlinkEnd = L"</w:hyperlink>";
constexpr std::string_view kPendingStartUtf8 = "<w:hyperlink w:anchor=\"pdf-page:";
constexpr std::string_view kHyperlinkEndUtf8 = "</w:hyperlink>";

template <class Ch>
constexpr std::basic_string_view<Ch> PendingStart()
{
    if constexpr (sizeof(Ch) == 1)
        return kPendingStartUtf8;
    else
        return kPendingStart;
}

template <class Ch>
constexpr std::basic_string_view<Ch> HyperlinkEnd()
{
    if constexpr (sizeof(Ch) == 1)
        return kHyperlinkEndUtf8;
    else
        return kHyperlinkEnd;
}

// Where the line holding the element at `at` starts: the line feed and tabs
// in front of an element belong to it.
template <class Ch>
std::size_t LineStart(const std::basic_string<Ch>& body, std::size_t at)
{
    while (at > 0 && body[at - 1] == Ch('\t'))
        --at;
    if (at > 0 && body[at - 1] == Ch('\n'))
        --at;
    return at;
}

// The pending hyperlink whose start tag begins at `at`, its offsets within
// `body`. Nothing when the text there is not one of ours.
template <class Ch>
std::optional<PendingLink> ParsePendingLink(const std::basic_string<Ch>& body, std::size_t at)
{
    PendingLink link;
    std::size_t i = at + PendingStart<Ch>().size();
    const std::size_t digitsStart = i;
    long long page = 0;
    while (i < body.size() && body[i] >= Ch('0') && body[i] <= Ch('9') && i - digitsStart < 9)
        page = page * 10 + (body[i++] - Ch('0'));
    if (i == digitsStart || i >= body.size() || body[i] != Ch('"'))
        return std::nullopt;
    link.pdfPage = static_cast<int>(page);
    link.start = at;
    link.lineStart = LineStart(body, at);
    link.numberEnd = i;
    const std::size_t close = body.find(Ch('>'), i);
    if (close == std::basic_string<Ch>::npos)
        return std::nullopt;
    link.startTagEnd = close + 1;
    const std::size_t endTag = body.find(HyperlinkEnd<Ch>(), link.startTagEnd);
    if (endTag == std::basic_string<Ch>::npos)
        return std::nullopt;
    link.endLineStart = std::max<std::size_t>(LineStart(body, endTag), link.startTagEnd);
    link.endTagEnd = endTag + HyperlinkEnd<Ch>().size();
    return link;
}

// Every pending link of `body`, in order; a start inside a link already
// found is page text, not a link.
template <class Ch>
std::vector<PendingLink> FindPendingLinks(const std::basic_string<Ch>& body)
{
    std::vector<PendingLink> links;
    std::size_t at = body.find(PendingStart<Ch>());
    while (at != std::basic_string<Ch>::npos) {
        const auto link = ParsePendingLink(body, at);
        if (link)
            links.push_back(*link);
        at = body.find(PendingStart<Ch>(), link ? link->endTagEnd : at + 1);
    }
    return links;
}

// The link held at `offset` more than where it stands: its start names the
// bookmark of the position the page took, or, for a page not in the
// document, the link's tags go with the line feeds and tabs in front of them
// and the words stay.
HeldPageLink Held(const PendingLink& link, std::uint64_t offset)
{
    HeldPageLink held;
    held.start = link.lineStart + offset;
    held.end = link.endTagEnd + offset;
    held.pdfPage = link.pdfPage;
    held.toPosition = {link.start + offset, link.numberEnd - link.start, "<w:hyperlink w:anchor=\"PageMark"};
    held.toNowhere = {{link.lineStart + offset, link.startTagEnd - link.lineStart, std::string()},
                      {link.endLineStart + offset, link.endTagEnd - link.endLineStart, std::string()}};
    return held;
}

void AppendLinkEdits(const PendingLink& link, std::optional<int> position, std::vector<TextEdit>& edits)
{
    for (TextEdit& edit : EditsFor(Held(link, 0), position))
        edits.push_back(std::move(edit));
}

}  // namespace

std::wstring BuildPendingPageHyperlink(int pdfPage, const std::wstring& run)
{
    return L"\n\t\t" + std::wstring(kPendingStart) + DecimalWString(pdfPage) + L"\" w:history=\"1\">" + run + L"\n\t\t" +
           std::wstring(kHyperlinkEnd);
}

bool HasPendingPageLinks(const std::string& page)
{
    return page.find(kPendingStartUtf8) != std::string::npos;
}

void PageAnchorTable::Resolve(std::wstring& body) const
{
    std::vector<TextEdit> edits;
    for (const PendingLink& link : FindPendingLinks(body))
        AppendLinkEdits(link, PositionOf(link.pdfPage), edits);
    ApplyTextEdits(body, edits);
}

void PageAnchorTable::ResolveWritten(std::string& page, std::uint64_t pageOffset,
                                     std::vector<HeldPageLink>& held) const
{
    std::vector<TextEdit> edits;
    // How far the edits before a link move it.
    std::int64_t shift = 0;
    for (const PendingLink& link : FindPendingLinks(page)) {
        if (const std::optional<int> position = PositionOf(link.pdfPage)) {
            AppendLinkEdits(link, position, edits);
            shift += static_cast<std::int64_t>(edits.back().replacement.size()) -
                     static_cast<std::int64_t>(edits.back().length);
            continue;
        }
        held.push_back(Held(link, pageOffset + static_cast<std::uint64_t>(shift)));
    }
    ApplyTextEdits(page, edits);
}
