// The page pipeline over an open engine: the engine loads one page once into
// a raw page (LoadRawPage), the analysis carries it in one pass through
// graphics, words, tables, links and the format's layout, and the pictures
// are cut from the load's renders; a scanned page takes the recognition road
// instead. It sits above the layout and table analysis, so it lives here
// rather than in the engine, and reaches the engine only through its public
// interface. Every setting of a page comes in the PageOptions argument.
// Threads: whoever uses the engine (one thread at a time per engine). Failures
// give a null page, with the reason in `error` when the caller asks for it,
// and leave the engine usable for the next page; nothing is printed.
#pragma once

#include "engine/PageOptions.h"

#include <memory>
#include <string>

class CConversionEngine;
namespace nsPDFData {
class CTextPage;
}

// Converts page `pageNumber` (1-based) of the engine's open document into a
// page ready for the writer of the options' format: words, graphics,
// pictures, tables, links and the format's layout. The caller owns the page;
// it may point at the user's areas in the options and, for page-image
// output, names an image the engine deletes when the document closes. Null
// when the page cannot be loaded or run. `error`, when given, gets the
// reason a page is null, or a recognised page came out empty, and is emptied
// otherwise.
std::unique_ptr<nsPDFData::CTextPage> ConvertPage(CConversionEngine& engine, int pageNumber,
                                                  const PageOptions& options, std::string* error = nullptr);

// A page of words, graphics and rules at 72 dpi, without tables, links or
// layout, for the analysis of one table area; the engine keeps nothing of
// it. Null (the library's message in `error` when given) when the page
// cannot be loaded or run. Of the options, the measure, the user font and
// the image areas count.
std::unique_ptr<nsPDFData::CTextPage> LoadPageForAreaAnalysis(CConversionEngine& engine, int pageNumber,
                                                              const PageOptions& options,
                                                              std::string* error = nullptr);
// The same page with the ruled tables the preview shows in its `tables`
// (each area with its page number and table); the caller takes them out.
std::unique_ptr<nsPDFData::CTextPage> LoadPageWithTables(CConversionEngine& engine, int pageNumber,
                                                         const PageOptions& options, std::string* error = nullptr);
