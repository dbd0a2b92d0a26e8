// Links of a page: web and e-mail addresses and jumps to other pages of the
// same document, as the PDF library's link annotations state them; the
// analysis gives them to the words and pictures they cover.
// Called on the engine's thread with the engine's context. A page whose links
// the library cannot read simply gets none; nothing here throws.
#pragma once

#include "engine/devices/Fitz.h"
#include "model/Geometry.h"

#include <string>
#include <vector>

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
