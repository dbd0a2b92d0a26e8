// The pages of a PDF's page tree, as the engine numbers them: every page
// entry the tree reaches, in order, once for each place it is listed; a
// null kid is no entry, and a node met again on its own path (a loop) adds
// nothing. The walk summarises each distinct node once and reuses the
// summary wherever the node is shared, so it costs the tree's distinct nodes
// and their kids, never the pages they number: a tree of a few KB can number
// billions of pages, and is counted at once. It walks any depth the file
// holds, with a stack of its own, and measures page sizes as it goes when
// asked. Runs on the caller's thread with the caller's context; nothing
// throws.
//
// The library's lookup by number counts each node as its /Count says; where
// a count is wrong, a kid is null or the tree loops, its numbers and the
// engine's part, and the engine finds its pages through a PageTreeIndex.
#pragma once

#include "engine/devices/Fitz.h"
#include "engine/devices/PageRenderer.h"
#include "model/PageSizeRuns.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

// The most pages a conversion can reach: pages are numbered with an int.
constexpr long long kMostConvertiblePages = INT_MAX;
// The deepest page tree walked: each level a walk goes down holds its node's
// objects as the library parsed them and the walk's own record of it, some
// hundreds of bytes, and a file of a few MB can nest millions of levels. A
// tree of two kids to a node numbers every page an int counts in 31. A node
// deeper than this is refused, unread, with whatever lies below it: it takes
// one page number, a page that cannot be loaded, and the pages around it
// keep theirs.
constexpr std::size_t kMostPageTreeDepth = 10000;

// What the root of the tree declares.
struct DeclaredPages {
    // The root's /Count, when it is a whole number of at least 0.
    long long count = 0;
    // False when the root's /Count is missing, negative or no whole number.
    bool whole = false;
};

// Reads the root's /Count; a library error reads as a count that is no whole number.
DeclaredPages ReadDeclaredPages(fz_context* ctx, pdf_document* pdf);

// Finds page entries by the engine's numbering, for a tree whose numbers
// the library's lookup does not share. Borrows the document it was made
// for; the engine that owns both drops it first.
class PageTreeIndex final : public PageEntryLookup {
public:
    using NodeKey = std::uint64_t;

    PageTreeIndex(pdf_document* pdf, std::unordered_map<NodeKey, long long> entries,
                  std::set<std::pair<NodeKey, int>> skipped, std::set<std::pair<NodeKey, int>> refused,
                  long long count, std::size_t depth);
    pdf_obj* Entry(fz_context* ctx, int index) const override;

private:
    pdf_document* pdf_;
    std::unordered_map<NodeKey, long long> entries_;  // the entries under each node walked whole
    std::set<std::pair<NodeKey, int>> skipped_;       // kids (node, place) that close a loop
    std::set<std::pair<NodeKey, int>> refused_;       // kids (node, place) past the deepest level walked
    long long count_;
    std::size_t depth_;  // the longest path the walk took
};

struct PageTreeCount {
    long long numbered = 0;  // the entries numbered: as many as `entries`
    long long entries = 0;   // page entries found
    long long pages = 0;     // those of them that are page dictionaries
    long long rootNumbers = 0;  // the page numbers the root's kids take in the library's lookup, all told
    bool damaged = false;    // the library failed on the tree: the walk stopped there
    bool cancelled = false;  // `cancelled` answered true: the walk stopped there
    // Nodes deeper than kMostPageTreeDepth, each numbered as one entry that
    // is no page and cannot be loaded.
    long long refused = 0;
    // The library's lookup by number finds every entry at the engine's
    // number: each node's /Count is what it holds, no kid is null, no loop.
    bool numberedAlike = true;
    // Where the numbers part: finds the entries by the engine's numbers.
    std::shared_ptr<const PageTreeIndex> index;
};

// Walks the tree from the document's root, numbering no page past `limit`.
// `cancelled`, when set, is asked every few thousand kids.
PageTreeCount CountPageTree(fz_context* ctx, pdf_document* pdf, long long limit,
                            const std::function<bool()>& cancelled = {});

// The sizes of the first `limit` pages, as the library bounds each page
// (turned by its /Rotate), each distinct page object measured once and a
// shared node's run of sizes repeated; an entry that is no page, or has no
// size, takes `fallback`. Empty when the walk was cancelled.
struct MeasuredPages {
    PageSizeRuns sizes;
    bool damaged = false;
    bool cancelled = false;
};
// Page objects measured by MeasurePageTree in this process, for tests that
// check the measure costs the distinct pages, never the pages numbered.
long long PagesMeasuredCount();

MeasuredPages MeasurePageTree(fz_context* ctx, pdf_document* pdf, long long limit, PageSizeRuns::Size fallback,
                              const std::function<bool()>& cancelled = {});
