// Internal links of a Word document. A link knows the PDF page it jumps to,
// while each page's bookmark is named by the page's position in the job's
// page list ("PageMark<position>"), and the position of a later page is not
// known while an earlier page is written. So a page link is written with a
// pending anchor that names the PDF page, and the writer's end step resolves
// every pending anchor: to the bookmark of the position the page took, or,
// for a page that was not written, by dropping the hyperlink and keeping its
// runs as plain text. A link to a page already written is resolved as its
// page body comes in; the others are kept as small records and resolved while
// the document part is copied into the package, so the body itself is never
// held. Plain values and pure string work; a table is used by one thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "writers/common/LinkTargets.h"
#include "writers/common/TextEdits.h"

// `run` inside a hyperlink (at depth 2, as every run) to the bookmark of PDF
// page `pdfPage`, pending until PageAnchorTable::Resolve names the bookmark.
std::wstring BuildPendingPageHyperlink(int pdfPage, const std::wstring& run);

// False when `page` (UTF-8) holds no pending hyperlink, so that it needs no
// resolving.
bool HasPendingPageLinks(const std::string& page);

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

    // A pending link left for the end step: where its parts stand in the
    // document (byte offsets) and the PDF page it names.
    struct DeferredLink {
        std::uint64_t lineStart = 0;     // the line feed and tabs before it
        std::uint64_t start = 0;         // its start tag
        std::uint64_t numberEnd = 0;     // past the PDF page's number
        std::uint64_t startTagEnd = 0;   // past its start tag
        std::uint64_t endLineStart = 0;  // the line feed and tabs before its end tag
        std::uint64_t endTagEnd = 0;     // past its end tag
        int pdfPage = 0;
    };
    // Resolves the pending links of one page body (UTF-8) that go to pages
    // already written, and adds the others to `deferred` with their offsets
    // in the document, where the page (as it is after this call) starts at
    // `pageOffset`.
    void ResolveWritten(std::string& page, std::uint64_t pageOffset, std::vector<DeferredLink>& deferred) const;
    // The edits, in document order, that resolve the deferred links now.
    std::vector<TextEdit> EditsFor(const std::vector<DeferredLink>& deferred) const;
    // The edits that resolve `link` to the bookmark of `position`, or that
    // unlink its words when the page has none.
    static std::vector<TextEdit> EditsFor(const DeferredLink& link, std::optional<int> position);

private:
    std::map<int, int> positions_;
};
