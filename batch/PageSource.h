// The step that turns one page of the engine's open document into the page
// model, with the page's settings the driver passes in. The driver
// calls it on the worker thread only, unless the source says it converts
// concurrently: then on several threads at once, each with its own engine.
#pragma once

#include "engine/PageOptions.h"

#include <memory>
#include <string>

class CConversionEngine;
namespace nsPDFData {
class CTextPage;
}

class PageSource {
public:
    virtual ~PageSource() = default;
    // The page (1-based `pageNumber`), the caller's; it may point at the
    // user's areas in `options` and name a page image that lives until the
    // engine's document closes. Null when the page cannot be converted.
    // `error` gets the reason a page is null, or came out empty, and is empty
    // otherwise.
    virtual std::unique_ptr<nsPDFData::CTextPage> ConvertPage(CConversionEngine& engine, int pageNumber,
                                                              const PageOptions& options, std::string& error) = 0;
    // True when ConvertPage may run on several threads at once, each with an
    // engine of its own.
    virtual bool ConvertsConcurrently() const { return false; }
};

// The engine's own page pipeline; null in a build that has none yet.
std::unique_ptr<PageSource> MakeEnginePageSource();
