// Internal links of a Word document. A link knows the PDF page it jumps to,
// while each page's bookmark is named by the page's position in the job's
// page list ("PageMark<position>"), and the position of a later page is not
// known while an earlier page is written. So a page link is written with a
// pending anchor that names the PDF page, and the writer's end step resolves
// every pending anchor: to the bookmark of the position the page took, or,
// for a page that was not written, by dropping the hyperlink and keeping its
// runs as plain text. A link to a page already written is resolved as its
// page body comes in; the others become held links of the streamed document
// part (HeldPageLinks.h, StreamedPart.h), so the body itself is never held.
// Plain values and pure string work; a table is used by one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers/common/HeldPageLinks.h"
#include "writers/common/LinkTargets.h"

// `run` inside a hyperlink (at depth 2, as every run) to the bookmark of PDF
// page `pdfPage`, pending until PageAnchorTable::Resolve names the bookmark.
std::wstring BuildPendingPageHyperlink(int pdfPage, const std::wstring& run);

// False when `page` (UTF-8) holds no pending hyperlink, so that it needs no
// resolving.
bool HasPendingPageLinks(const std::string& page);

// Where each written PDF page stands in the document, and the markup of the
// links to them.
class PageAnchorTable : public PagePositions {
public:
    // Rewrites every pending hyperlink of `body` (see the file comment).
    void Resolve(std::wstring& body) const;
    // Resolves the pending links of one page body (UTF-8) that go to pages
    // already written, and adds the others to `held` with their offsets in
    // the document, where the page (as it is after this call) starts at
    // `pageOffset`.
    void ResolveWritten(std::string& page, std::uint64_t pageOffset, std::vector<HeldPageLink>& held) const;
};
