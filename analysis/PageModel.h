// The page model of one page, made from what the engine loaded of it: a new
// empty page, the raw page's box set on it, and a page with its words and
// links only, for inspecting the word building on its own. Runs on the thread
// of the engine that loads the page.
#pragma once

#include "engine/PageLoad.h"
#include "engine/PageOptions.h"

#include <memory>
#include <string>

class CConversionEngine;
namespace nsPDFData {
class CTextPage;
}

// An empty page model for page `pageNumber` with the options' text measure
// and the user's image areas (borrowed from the options).
std::unique_ptr<nsPDFData::CTextPage> NewPageModel(int pageNumber, const PageOptions& options);

// Gives `page` the raw page's box (x, y its left and top; width and height
// its right and bottom edges) and whether its analysis was simplified.
void SetPageBox(const RawPage& raw, nsPDFData::CTextPage& page);

// A page with its words and links only: the first steps, the word building
// and the links, without graphics import, tables or layout. For inspecting
// the extraction on its own; the caller owns the page.
std::unique_ptr<nsPDFData::CTextPage> LoadPageModel(CConversionEngine& engine, int pageNumber,
                                                    const PageOptions& options, std::string* error = nullptr);
