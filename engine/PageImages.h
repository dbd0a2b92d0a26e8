// Pictures of a converted page as JPEG data, and whole-page bitmaps for the
// preview. The picture savers crop the renders of the page conversion into the
// page's ImageRecords (EPUB's cover into a temporary file of the page); the
// preview render makes a new bitmap record. All run on the
// thread of the engine they are given, with that engine's library context. A
// crop that fails leaves its record without data; a preview that cannot be
// made is null, never an abort.
#pragma once

#include <memory>
#include <string>

struct fz_context;
struct fz_pixmap;
struct ImageRecord;
struct PageOptions;
struct PageRender;
class CConversionEngine;
namespace nsPDFData {
class CTextPage;
}

// A whole-page RGB copy of a render (three bytes a pixel, top row first) whose
// pixel size and box size are the render's; null when the render is empty or
// too large to copy.
std::unique_ptr<ImageRecord> MakeRgbCopy(fz_context* ctx, fz_pixmap* render);

// Crops every picture region of the page from the analysis render into JPEG
// bytes; with `epub` each is numbered by its place among the page's pictures,
// from 1, so that a page's numbers never depend on the pages converted
// before it (the book's writer numbers and writes the files in page order).
void SaveImageRecords(nsPDFData::CTextPage& page, const ImageRecord& raster, bool epub);
void SaveImageRecords(nsPDFData::CTextPage& page, fz_context* ctx, fz_pixmap* render, bool epub);

// A new cropped picture per user image area, appended to the page's images
// (with `epub` numbered on as above).
void SaveUserImageAreas(nsPDFData::CTextPage& page, const ImageRecord& raster, bool epub);
void SaveUserImageAreas(nsPDFData::CTextPage& page, fz_context* ctx, fz_pixmap* render, bool epub);

// A new cropped EPUB picture per table area of the page, appended to its
// images and numbered on as above.
void SaveTablesAsImages(nsPDFData::CTextPage& page, const ImageRecord& raster);
void SaveTablesAsImages(nsPDFData::CTextPage& page, fz_context* ctx, fz_pixmap* render);

// Encodes the whole render as the page's temporary JPEG (its imagePath,
// deleted with the page), which a book's writer takes as its cover; false
// when it cannot be encoded or written.
bool SaveCoverImage(nsPDFData::CTextPage& page, const ImageRecord& raster);
bool SaveCoverImage(nsPDFData::CTextPage& page, fz_context* ctx, fz_pixmap* render);

// Every picture of a converted page for the options' format: its picture
// regions cropped from the load's analysis render and, from a second render
// that paints everything, the user's image areas, a book's tables as
// pictures (when the options ask) and a book's cover (on its first page).
// The second render is made only when one of those is wanted, and stops
// when the engine's conversion is cancelled. It is painted over the analysis
// render, which holds it afterwards: a page as large as its raster bound
// must not hold two rasters of it beside its model.
void CutPagePictures(CConversionEngine& engine, const PageOptions& options, PageRender& render,
                     nsPDFData::CTextPage& page);
// Whether CutPagePictures may make its second render of the page, for which
// the render's recording must still be there; a page that will not lets its
// recording go once its analysis has read what it needs.
bool MayPaintPagePictures(const PageOptions& options, const nsPDFData::CTextPage& page);

