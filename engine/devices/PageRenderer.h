// Whole pages rendered into temporary JPEG files, for OCR and page-image
// output. A renderer belongs to one conversion engine and is used on that
// engine's thread with that engine's library context. A page that cannot be
// loaded or rendered, or a JPEG that cannot be written, gives an empty path
// and leaves no file behind; the renderer's writeFailure tells the last.
#pragma once

#include "engine/devices/Fitz.h"
#include "engine/devices/RasterBounds.h"
#include "model/PageLeftOut.h"

#include <functional>
#include <optional>
#include <string>

namespace nsPDFData {
class CTextPage;
}

// A rectangle on the rotated page, points.
struct MappedRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    bool operator==(const MappedRect&) const = default;
};

// Where the engine finds a document's page entries by its own numbering of
// them (engine/PageTree), for a page tree whose numbers the library's
// lookup does not share: a node's /Count that is not what it holds, a null
// kid, a loop. Used on the engine's thread, inside the caller's fz_try.
class PageEntryLookup {
public:
    virtual ~PageEntryLookup() = default;
    // The entry of the page numbered `index` (from 0); throws the library's
    // way when the tree holds none.
    virtual pdf_obj* Entry(fz_context* ctx, int index) const = 0;
};

// A renderer is also what its last render left out of its page, cut short
// or mended (PageLeftOut): a drawing cut is one cut at DrawWork's bound, the
// page drawn up to it and its text after the cut drawn over it, read as a
// converted page reads it after its cut (textKept where all of it was read
// and drawn). A render draws the page itself, never a recording,
// but for a page that saves its graphics state deeper than the library can
// hold (kMostSavedStates): that page shows its text alone, read as a
// converted page reads it (RecordPageText), and its drawing is left out
// (drawingLeftOut), its text cut where that reading cut it.
class CPageRenderer : public PageLeftOut {
public:
    CPageRenderer() = default;
    CPageRenderer(const CPageRenderer&) = delete;
    CPageRenderer& operator=(const CPageRenderer&) = delete;

    // Renders page `pageNumber` (1-based) of `doc` at `dpi`, turned clockwise
    // by `rotation`, into a new JPEG file in the private temporary folder
    // (named "pgw", six unique characters, ".tmp.jpg") and returns its path.
    // The raster's size goes to pixelWidth and pixelHeight. A page whose
    // render, with the library's buffers for its groups, masks and pictures,
    // would need more than the largest share of the raster budget renders at
    // the lower resolution that does not. When `page` is
    // given, each of its user image areas is first cut out of the raster as a
    // new picture record appended to page->images, and then painted black in
    // the raster, so that OCR does not read the text inside it.
    std::wstring RenderPageToJpeg(int pageNumber, float dpi, fz_context* ctx, fz_document* doc,
                                  int& pixelWidth, int& pixelHeight, nsPDFData::CTextPage* page);

    // Maps a rectangle in page points onto the page turned by `rotation`
    // (0, 90, 180 or 270); pageWidth and pageHeight are those of the turned
    // page. Nothing for any other rotation.
    static std::optional<MappedRect> MapRectForRotation(float x, float y, float width, float height,
                                                        int rotation, float pageWidth, float pageHeight);

    int rotation = 0;  // degrees clockwise; set by the engine before each render
    // Asked while a render waits for its share of the raster budget and
    // while it runs: true stops it, and the render gives no file. Borrowed;
    // null: never stops. Set by the engine before each render.
    const std::function<bool()>* stopped = nullptr;
    // The most pixels a render may have: kMaxRenderPixels, or kMaxOcrPixels
    // for a page to recognise. Set by the engine before each render.
    double maxPixels = kMaxRenderPixels;
    // Where the pages are found by the engine's numbering (LoadConvertedPage);
    // borrowed from the engine, null where the library's lookup numbers alike.
    const PageEntryLookup* pageEntries = nullptr;
    // The resolution of the last render: the one asked for, or lower for a
    // page too large to render at it.
    float renderedDpi = 0.0f;
    // Why the last render gave no file although the page was rendered: its
    // JPEG could not be written into the temporary folder (a full disk, a
    // file-size limit), a message that starts with kPageImageNotWritten.
    // Empty otherwise.
    std::string writeFailure;
    // Why the last render had no page to draw: "the page cannot be loaded: "
    // and the library's reason, as a page that the conversion cannot load
    // says it. Empty otherwise.
    std::string loadFailure;
    // Why the last render drew no page although it was loaded: the library's
    // reason, as a page whose content cannot be run gives it to a conversion
    // of its text, or RenderStop::kStoppedMessage for a render stopped.
    // Empty otherwise.
    std::string drawFailure;
};

// The start of a page's message when the library cannot load the page.
inline constexpr const char* kPageNotLoaded = "the page cannot be loaded: ";

// The start of a page's message when its image was rendered but could not be
// written: nothing is wrong with the page or its file.
inline constexpr const char* kPageImageNotWritten = "the page image cannot be written into the temporary folder";

// Whether `reason`, a page's message, is a writeFailure.
bool IsPageImageWriteFailure(const std::string& reason);

// Deletes a renderer the engine made; null is allowed.
void FreePageRenderer(CPageRenderer* renderer);

// Loads page `index` of `doc` for a conversion, inside the caller's fz_try:
// throws the library's way where the library throws, and where the page's
// entry in the page tree is no page dictionary (a null or broken object, an
// annotation or any other dictionary, which the library loads as a blank
// page): that is a page that cannot be read, not an empty page of the
// document. A page past the count the document's root declares is looked up
// in the tree all the same, where that count is no whole number of pages or
// more than the library counts. With `entries`, the page is the entry they
// find, loaded from its object, wherever the library's lookup would look.
// The caller drops the page.
fz_page* LoadConvertedPage(fz_context* ctx, fz_document* doc, int index, const PageEntryLookup* entries = nullptr);

// The library finds a page's inherited items (media and crop boxes,
// rotation, resources) through at most a hundred parents and fails the page
// past them: a page deeper than that takes them as its own, found through
// all its parents, before the library reads it. Throws the library's way,
// inside the caller's fz_try.
void SettleInheritedPageItems(fz_context* ctx, pdf_obj* page);

// Whether `entry`, a page entry of a page tree, is a page dictionary: a
// dictionary typed /Page, or untyped as many a page is. Throws the library's
// way, inside the caller's fz_try.
bool IsPageDictionary(fz_context* ctx, pdf_obj* entry);

// The message of a page whose entry in the page tree is no page dictionary.
inline constexpr const char* kNotAPageMessage = "its entry in the page tree is not a page";
