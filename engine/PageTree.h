// How many pages a PDF's page tree holds, as the library's page lookup
// numbers them: each kid node takes as many numbers as its /Count says, any
// other kid one. The walk summarises each distinct node once and reuses the
// summary wherever the node is shared, so it costs the tree's distinct nodes
// and their kids, never the pages they number: a tree of a few KB can number
// billions of pages, and is counted at once. It keeps nothing beyond its own
// call. Runs on the caller's thread with the caller's context; nothing throws.
#pragma once

#include "engine/devices/Fitz.h"

#include <climits>
#include <functional>

// The most pages a conversion can reach: the library numbers pages with an int.
constexpr long long kMostConvertiblePages = INT_MAX;

// What the root of the tree declares.
struct DeclaredPages {
    // The root's /Count, when it is a whole number of at least 0.
    long long count = 0;
    // False when the root's /Count is missing, negative or no whole number.
    bool whole = false;
};

// Reads the root's /Count; a library error reads as a count that is no whole number.
DeclaredPages ReadDeclaredPages(fz_context* ctx, pdf_document* pdf);

struct PageTreeCount {
    long long numbered = 0;  // one past the last page entry found
    long long entries = 0;   // page entries found
    long long pages = 0;     // those of them that are page dictionaries
    long long rootNumbers = 0;  // the page numbers the root's kids take, all told
    bool damaged = false;    // the library failed on the tree: the walk stopped there
    bool cancelled = false;  // `cancelled` answered true: the walk stopped there
};

// Walks the tree from the document's root, numbering no page past `limit`.
// `cancelled`, when set, is asked every few thousand kids.
PageTreeCount CountPageTree(fz_context* ctx, pdf_document* pdf, long long limit,
                            const std::function<bool()>& cancelled = {});
