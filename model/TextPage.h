// One converted page of the page model. The page owns its text tree, path
// groups, pictures, out-of-flow items and the table areas detection made for
// it; it deletes its temporary page image with itself. It belongs to the
// engine that made it and to that engine's thread; writers only read it.
#pragma once

#include "model/PageRecords.h"
#include "model/PdfData.h"
#include "model/TextMeasureCallback.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace nsPDFData {

class CTextPage : public CTextBase {
public:
    // Kind 6; the box stays 0 until the converter sets the page size.
    CTextPage() : CTextBase(TEXT_KIND_PAGE) {}
    // Deletes the file named by `imagePath` (a missing file is no error), then
    // everything the page owns, as listed at each member.
    ~CTextPage() override;
    CTextPage(const CTextPage&) = delete;
    CTextPage& operator=(const CTextPage&) = delete;

    // Owned (virtual delete): blocks after extraction and layout.
    std::list<CTextBase*> blocks;
    // Owned, each with its segments.
    std::vector<PathGroup*> pathGroups;
    // Owned, each with its pixel data.
    std::list<ImageRecord*> images;
    // Owned, each with the object it holds.
    std::vector<OutOfFlowItem*> outOfFlow;
    // Owned: the table areas detection made for this page, deleted with the
    // page together with the tables they still hold. Whoever takes an area out
    // of this vector owns it from then on (the preview detection hands its
    // areas to the document record so). Layout, which moves an area's table
    // into a block or out of the flow, detaches the table first
    // (PageArea::DetachTable) and then deletes the area itself or leaves it
    // here; it never leaves a moved table in an area.
    std::vector<PageArea*> tables;
    int pageNumber = 0;  // 1-based; set by the 72-dpi loaders
    // A temporary JPEG of the page (OCR and page-image output, a book's
    // cover); deleted with the page. Empty when there is none.
    std::wstring imagePath;
    // Not owned: the user's image areas of this page (the document record's).
    std::vector<PageArea*> userImageAreas;
    // Not owned: page rulings for the preview's table analysis; they point to
    // segments of `pathGroups` or to rulings that their creator frees.
    std::list<ShapeSegment*> horizontalRulings;
    std::list<ShapeSegment*> verticalRulings;
    bool rulingsCollected = false;
    // The page's internal links (kind 3) in the order the document lists
    // them; each numbered from 1 on this page by the first word that took it,
    // 0 when none did. A book's writer renumbers them in page order.
    std::vector<PageLink> jumpLinks;
    TextMeasureCallback measure = nullptr;
    // Set when the page was too large to analyse at the usual resolution and
    // was analysed at a lower one: its pictures and rules are coarser.
    bool simplified = false;
    // Pictures of the page too large to decode at any resolution, left out.
    int picturesLeftOut = 0;
    // Pictures of the page that cannot be decoded (damaged, or of a kind the
    // library does not draw), left out.
    int picturesUndecodable = 0;
    // Pictures of the page whose decode did not fit in memory beside the
    // rest of the page, left out.
    int picturesWithoutRoom = 0;
    // Fonts of the page whose embedded program cannot be read, replaced by a
    // substitute: their text kept, their glyph shapes lost.
    int fontsDamaged = 0;
    // Fonts of the page whose embedded program was kept but cannot give the
    // shape of its glyphs: their text kept, their glyphs drawn blank.
    int fontsUndrawn = 0;
    // Fonts of the page whose widths could not place their glyphs, given
    // widths that can.
    int fontsWidthsMended = 0;
    // Patterns of the page that paint with themselves: what each paints
    // inside itself is left out.
    int patternsSelfPainting = 0;
    // Shadings of the page whose functions would take more than a function
    // may (engine/devices/FunctionTables.h), left out.
    int shadingsLeftOut = 0;
    // Colour spaces of the page whose tint transform would take more than a
    // function may, left out with what was painted in them.
    int coloursLeftOut = 0;
    // Pictures of the page whose colours through a tint transform were too
    // many to compute each, drawn in colours interpolated from a few of
    // them: close to their own.
    int picturesApproximated = 0;
    // The page asked for more drawing than any page may take: it holds what
    // was drawn up to the bound.
    bool drawingCut = false;
    // It took longer than any page may to draw, and was cut where it was.
    bool drawingTimedOut = false;
    // Its drawing could not be held and was left out: it holds its text
    // alone.
    bool drawingLeftOut = false;
    // The page drew more text than any page may hold: it holds what was
    // drawn before the piece of text that passed the limit.
    bool textCut = false;
    // Set with textCut when the limit passed was that of the characters of
    // its text rather than of its pieces.
    bool textCutAtGlyphs = false;
};

// A finished raw line takes the union of its words' boxes and is appended to
// the page as a block holding one column holding it, all three with its box.
void AppendRawLineAsBlock(std::unique_ptr<CTextLine> rawLine, CTextPage& page);
// The same for a raw line whose box is already set: it keeps that box.
void WrapRawLineAsBlock(std::unique_ptr<CTextLine> rawLine, CTextPage& page);

}  // namespace nsPDFData
