// Internal links of a Word document. A link knows the PDF page it jumps to,
// while each page's bookmark is named by the page's position in the job's
// page list ("PageMark<position>"), and the position of a later page is not
// known while an earlier page is written. So a page link is written with a
// pending anchor that names the PDF page, and the writer's end step resolves
// every pending anchor once all pages are in: to the bookmark of the position
// the page took, or, for a page that was not written, by dropping the
// hyperlink and keeping its runs as plain text. Plain values and pure string
// work; used by the writer's thread only.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "writers/common/LinkTargets.h"

// `run` inside a hyperlink (at depth 2, as every run) to the bookmark of PDF
// page `pdfPage`, pending until PageAnchorTable::Resolve names the bookmark.
std::wstring BuildPendingPageHyperlink(int pdfPage, const std::wstring& run);

// Where each written PDF page stands in the document.
class PageAnchorTable {
public:
    void Clear() { positions_.clear(); }
    // A page listed twice keeps its first position, so links go to its first
    // copy. Page numbers below 1 (pages not made from a PDF page) are ignored.
    void PageWritten(int pdfPage, int position);
    std::optional<int> PositionOf(int pdfPage) const;
    // Rewrites every pending hyperlink of `body` (see the file comment).
    void Resolve(std::wstring& body) const;

private:
    std::map<int, int> positions_;
};
