// Links to pages of the document itself, for writers that stream their body:
// a link names a PDF page, while the place that page takes in the output is
// known only once the page is written (or, ahead, from the job's page list).
// PagePositions says where the written pages stand; a HeldPageLink says which
// bytes of a streamed part a link still has to change once its page is
// settled. Plain values and pure functions; a table is used by one thread.
#pragma once

#include "writers/common/TextEdits.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where each written PDF page stands in the output (its 1-based position).
// Pages that follow each other in the document and in the output share one
// entry, so a job of a whole document or of a few ranges costs a few entries
// however many pages it has.
class PagePositions {
public:
    void Clear();
    // A page listed twice keeps its first position, so links go to its first
    // copy. Page numbers below 1 (pages not made from a PDF page) are ignored.
    void PageWritten(int pdfPage, int position);
    // As PageWritten for each of `count` pages from `firstPage` at positions
    // from `firstPosition`; a stretch past every page held costs one entry
    // and no walk of its pages.
    void PagesWritten(int firstPage, int firstPosition, int count);
    std::optional<int> PositionOf(int pdfPage) const;

private:
    struct Run {
        int firstPage = 0;
        int firstPosition = 0;
        int count = 0;
    };
    std::vector<Run> runs_;
    // Each run's pages come after every page of the runs before it: a page
    // is then found by halving, else by looking at each run.
    bool ascending_ = true;
};

// A link whose page has no place yet, by its offsets in the part.
struct HeldPageLink {
    std::uint64_t start = 0;  // the first byte it may change
    std::uint64_t end = 0;    // past the last
    int pdfPage = 0;          // the page it names
    // Resolves it to its page: the position's decimal digits are appended to
    // the replacement.
    TextEdit toPosition;
    // Resolves it when its page is never written (the link goes, its words stay).
    std::vector<TextEdit> toNowhere;
};

// The edits, in order, that resolve `link` to `position` (none: its page is
// not in the output).
std::vector<TextEdit> EditsFor(const HeldPageLink& link, std::optional<int> position);
// The edits, in document order, that resolve every link to where its page
// stands now.
std::vector<TextEdit> EditsFor(const std::vector<HeldPageLink>& links, const PagePositions& positions);
