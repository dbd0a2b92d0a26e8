// A page of the open document loaded into the page model the way the page
// conversion starts it: recorded once, replayed into the structured-text
// device and the analysis render, turned into words and given its links.
// The graphics import, tables and layout come later in the full conversion.
// Runs on the engine's thread; the caller owns the page. A page the library
// cannot load or run gives null and, when asked, the library's message.
#pragma once

#include <memory>
#include <string>

class CConversionEngine;
namespace nsPDFData {
class CTextPage;
}

std::unique_ptr<nsPDFData::CTextPage> LoadPageModel(CConversionEngine& engine, int pageNumber,
                                                    std::string* error = nullptr);
