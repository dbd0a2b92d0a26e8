// One converted page of the page model. The page owns its text tree, path
// groups, pictures, out-of-flow items and the table areas detection made for
// it; it deletes its temporary page image with itself. It belongs to the
// engine that made it and to that engine's thread; writers only read it.
#pragma once

#include "model/PageLeftOut.h"
#include "model/PageRecords.h"
#include "model/PdfData.h"
#include "model/TextMeasureCallback.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace nsPDFData {

// A page is also what its load or render left out of it, cut short or
// mended (PageLeftOut), as its message says.
class CTextPage : public CTextBase, public PageLeftOut {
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
};

// A finished raw line takes the union of its words' boxes and is appended to
// the page as a block holding one column holding it, all three with its box.
void AppendRawLineAsBlock(std::unique_ptr<CTextLine> rawLine, CTextPage& page);
// The same for a raw line whose box is already set: it keeps that box.
void WrapRawLineAsBlock(std::unique_ptr<CTextLine> rawLine, CTextPage& page);

}  // namespace nsPDFData
