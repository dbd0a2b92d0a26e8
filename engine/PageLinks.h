// Links of a page: web and e-mail addresses and jumps to other pages of the
// same document. They are read from the PDF library's link annotations, given
// to the words and pictures they cover, and the page keeps its jumps.
// Called on the engine's thread with the engine's context. A page whose links
// the library cannot read simply gets none; nothing here throws.
#pragma once

#include "engine/devices/Fitz.h"
#include "model/Geometry.h"
#include "model/PageRecords.h"

#include <memory>
#include <string>
#include <vector>

namespace nsPDFData {
class CTextPage;
}

// One link as the document states it, before it becomes a PageLink.
struct SourceLink {
    enum Kind { Jump, Address };
    Kind kind = Address;
    RectF rect;             // clickable area, page points from the top left
    int targetPage = -1;    // Jump: 0-based page index, -1 when not in the page tree
    float targetY = 0.0f;   // Jump: top of the destination on its page
    std::string address;    // Address: the URI as the document gives it

    bool operator==(const SourceLink&) const = default;
};

// The page's links in annotation order. A URI action is an address, with or
// without its scheme, unless it begins with "#". Launch actions, jumps into
// other files ("file:" links) and named actions (next page, last page...)
// are left out. Empty when the library fails.
std::vector<SourceLink> LoadSourceLinks(fz_context* ctx, fz_page* page);

// The record for one link, or null when the link makes none (a jump to the
// first page, an address with a space, an address whose scheme is not http,
// https, ftp or mailto: its words stay plain text in every output). An
// address loses its control characters and has its direction marks
// percent-encoded; one without a scheme is a web address.
std::unique_ptr<PageLink> MakePageLink(const SourceLink& link);

// Gives `links` to the words and pictures of `page` they cover and keeps the
// page's jumps in its jumpLinks. Jump targets are numbered from 1 on each
// page, so a page converts alike whichever pages converted before it; the
// book's writer numbers them across the pages in page order. Records no word
// or picture took are dropped, except jumps.
void AttachLinksToPage(const std::vector<SourceLink>& links, nsPDFData::CTextPage& page);

