// Pictures of a converted page as JPEG data, and whole-page bitmaps for the
// preview. The picture savers crop the renders of the page conversion into the
// page's ImageRecords (for EPUB also into numbered files in the engine's image
// folder); the preview render makes a new bitmap record. All run on the
// thread of the engine they are given, with that engine's library context. A
// crop that fails leaves its record without data; a preview that cannot be
// made is null, never an abort.
#pragma once

#include <memory>
#include <string>

struct fz_context;
struct fz_pixmap;
struct ImageRecord;
class CConversionEngine;
namespace nsPDFData {
class CTextPage;
}

// A whole-page RGB copy of a render (three bytes a pixel, top row first) whose
// pixel size and box size are the render's; null when the render is empty or
// too large to copy.
std::unique_ptr<ImageRecord> MakeRgbCopy(fz_context* ctx, fz_pixmap* render);

// The next EPUB picture file of the engine: its image folder and the running
// number; the counter moves on. Empty (no file is written) when the path would
// be longer than 512 characters.
std::wstring NextEpubImagePath(CConversionEngine& engine, int& number);

// Crops every picture region of the page from the analysis render; with
// `epub` each also becomes a numbered file in the engine's image folder.
void SaveImageRecords(nsPDFData::CTextPage& page, const ImageRecord& raster, CConversionEngine& engine, bool epub);
void SaveImageRecords(nsPDFData::CTextPage& page, fz_context* ctx, fz_pixmap* render, CConversionEngine& engine,
                      bool epub);

// A new cropped picture per user image area, appended to the page's images
// (with `epub` also as a numbered file).
void SaveUserImageAreas(nsPDFData::CTextPage& page, const ImageRecord& raster, CConversionEngine& engine, bool epub);
void SaveUserImageAreas(nsPDFData::CTextPage& page, fz_context* ctx, fz_pixmap* render, CConversionEngine& engine,
                        bool epub);

// A new cropped EPUB picture per table area of the page, appended to its images.
void SaveTablesAsImages(nsPDFData::CTextPage& page, const ImageRecord& raster, CConversionEngine& engine);
void SaveTablesAsImages(nsPDFData::CTextPage& page, fz_context* ctx, fz_pixmap* render, CConversionEngine& engine);

// Writes the whole render as "cover.jpg" in the engine's image folder; false
// when it cannot be encoded.
bool SaveCoverImage(nsPDFData::CTextPage& page, const ImageRecord& raster, CConversionEngine& engine);
bool SaveCoverImage(nsPDFData::CTextPage& page, fz_context* ctx, fz_pixmap* render, CConversionEngine& engine);

// Page `pageNumber` (1-based) of the engine's open document at `zoom` dots per
// inch as a bottom-up 32-bit bitmap (blue, green, red, alpha; the page's top
// row stored last). Null when no document is open or the page cannot be
// loaded or drawn.
std::unique_ptr<ImageRecord> RenderPagePreview(CConversionEngine& engine, int pageNumber, float zoom);
