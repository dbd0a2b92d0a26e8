// The XHTML of one EPUB page: the paragraphs that reflow layout left on the
// page as running text with bold, italic and links, the page's pictures
// inline before the paragraphs they precede, and the anchors that internal
// links jump to. The page is only read. Jumps to other pages cannot be
// written while the page is built (which file holds the target, and whether
// the target's anchor was placed, is known only once the book is complete),
// so the text carries markers for them that ResolveEpubPageText turns into
// the final XHTML. Pure functions; used by the writer's thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace nsPDFData {
class CTextPage;
}

// A place that internal links jump to, on the page that shows it: the
// anchor's id and its position (points from the page's top).
struct EpubAnchor {
    unsigned id = 0;
    float targetY = 0.0f;

    bool operator==(const EpubAnchor&) const = default;
};

// An internal link as the page wrote it: the PDF page it jumps to (1-based;
// 0 when the link names none) and the anchor id it names.
struct EpubJump {
    int pdfPage = 0;
    unsigned anchorId = 0;

    bool operator==(const EpubJump&) const = default;
};

// Where a page's own numbers start in the book. Pages number their pictures
// and jump targets from 1 each, whatever order they convert in; the book's
// picture n of a page is pictureBase + n, its jump target n is anchorBase + n
// (0 stays "none").
struct EpubNumbering {
    int pictureBase = 0;
    unsigned anchorBase = 0;

    bool operator==(const EpubNumbering&) const = default;
};

struct EpubPageXhtml {
    std::string text;                    // UTF-8, with markers (below)
    std::vector<EpubJump> jumps;         // in the order they were written
    std::vector<unsigned> placedAnchors; // ids written as <a id="C<id>"></a>
    std::vector<int> pictures;           // the numbers n of the pictures placed, as "../Images/<n>.jpg"
};

// The file head: XML declaration, doctype, html start, head and body start.
const std::string& EpubXhtmlHead();
// The file end: body end and html end (no final line end).
const std::string& EpubXhtmlTail();

// Builds the page. `anchors` are the anchors whose target lies on this page;
// each one placed before the first paragraph whose bottom lies below it is
// removed from the vector, the rest stay. `imageCount` is raised to the
// number of every picture placed when that is higher. With `head` the text
// starts with EpubXhtmlHead(), with `tail` it ends with EpubXhtmlTail(); the
// page's own content is one div. `blankLine` ends each paragraph with two
// line breaks instead of one. Picture and jump numbers are the book's, after
// `numbering`; `anchors` already hold the book's ids.
EpubPageXhtml BuildEpubPageXhtml(const nsPDFData::CTextPage& page, std::vector<EpubAnchor>& anchors,
                                 int& imageCount, bool head, bool tail, bool blankLine,
                                 const EpubNumbering& numbering = {});

// The page's text with its markers replaced: each jump by a link to
// `href(jump)` (already escaped for an attribute), or by nothing around its
// text when `href` gives an empty text; the page's top by `topAnchor` (an
// element, or empty).
std::string ResolveEpubPageText(const EpubPageXhtml& page, const std::function<std::string(const EpubJump&)>& href,
                                const std::string& topAnchor);

// A wide text as UTF-8 XML: `attribute` escapes it for an attribute value
// (quotation marks and apostrophes too), otherwise for element text; a
// bullet stays a bullet. Characters XML forbids are dropped.
std::string EscapeXmlNarrow(const std::wstring& text, bool attribute);
