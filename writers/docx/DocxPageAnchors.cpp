#include "writers/docx/DocxPageAnchors.h"

#include "engine/model/Numbers.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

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
std::optional<PageAnchorTable::DeferredLink> ParsePendingLink(const std::basic_string<Ch>& body, std::size_t at)
{
    PageAnchorTable::DeferredLink link;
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
std::vector<PageAnchorTable::DeferredLink> FindPendingLinks(const std::basic_string<Ch>& body)
{
    std::vector<PageAnchorTable::DeferredLink> links;
    std::size_t at = body.find(PendingStart<Ch>());
    while (at != std::basic_string<Ch>::npos) {
        const auto link = ParsePendingLink(body, at);
        if (link)
            links.push_back(*link);
        at = body.find(PendingStart<Ch>(), link ? link->endTagEnd : at + 1);
    }
    return links;
}

// The edits that resolve one link: its start names the bookmark of the
// position the page took, or, for a page not in the document, the link's
// tags go with the line feeds and tabs in front of them and the words stay.
void AppendLinkEdits(const PageAnchorTable::DeferredLink& link, std::optional<int> position,
                     std::vector<TextEdit>& edits)
{
    if (position) {
        edits.push_back({link.start, link.numberEnd - link.start,
                         "<w:hyperlink w:anchor=\"PageMark" + std::to_string(*position)});
    } else {
        edits.push_back({link.lineStart, link.startTagEnd - link.lineStart, std::string()});
        edits.push_back({link.endLineStart, link.endTagEnd - link.endLineStart, std::string()});
    }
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
    std::vector<TextEdit> edits;
    for (const DeferredLink& link : FindPendingLinks(body))
        AppendLinkEdits(link, PositionOf(link.pdfPage), edits);
    ApplyTextEdits(body, edits);
}

void PageAnchorTable::ResolveWritten(std::string& page, std::uint64_t pageOffset,
                                     std::vector<DeferredLink>& deferred) const
{
    std::vector<TextEdit> edits;
    // How far the edits before a link move it.
    std::int64_t shift = 0;
    for (DeferredLink link : FindPendingLinks(page)) {
        if (const std::optional<int> position = PositionOf(link.pdfPage)) {
            AppendLinkEdits(link, position, edits);
            shift += static_cast<std::int64_t>(edits.back().replacement.size()) -
                     static_cast<std::int64_t>(edits.back().length);
            continue;
        }
        const std::uint64_t move = pageOffset + static_cast<std::uint64_t>(shift);
        for (std::uint64_t* offset : {&link.lineStart, &link.start, &link.numberEnd, &link.startTagEnd,
                                      &link.endLineStart, &link.endTagEnd})
            *offset += move;
        deferred.push_back(link);
    }
    ApplyTextEdits(page, edits);
}

std::vector<TextEdit> PageAnchorTable::EditsFor(const DeferredLink& link, std::optional<int> position)
{
    std::vector<TextEdit> edits;
    AppendLinkEdits(link, position, edits);
    return edits;
}

std::vector<TextEdit> PageAnchorTable::EditsFor(const std::vector<DeferredLink>& deferred) const
{
    std::vector<TextEdit> edits;
    for (const DeferredLink& link : deferred)
        AppendLinkEdits(link, PositionOf(link.pdfPage), edits);
    return edits;
}
