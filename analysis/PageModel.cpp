/*
 * Builds a page model in steps that callers can also run singly: an empty page, then the raw
 * page's box, then words, then the links laid over them.
 */
#include "analysis/PageModel.h"

#include "analysis/LinkAttachment.h"
#include "analysis/WordBuilding.h"
#include "engine/ConversionEngine.h"
#include "model/TextPage.h"

#include <optional>
#include <vector>

std::unique_ptr<nsPDFData::CTextPage> NewPageModel(int pageNumber, const PageOptions& options)
{
    auto page = std::make_unique<nsPDFData::CTextPage>();
    page->measure = options.measure;
    page->pageNumber = pageNumber;
    for (PageArea* area : options.imageAreas)
        page->userImageAreas.push_back(area);
    return page;
}

void SetPageBox(const RawPage& raw, nsPDFData::CTextPage& page)
{
    page.x = raw.left;
    page.y = raw.top;
    page.width = raw.right;
    page.height = raw.bottom;
    page.simplified = raw.simplified;
    // Assigns through the base reference, so only the PageLeftOut part changes and the box set
    // above stays.
    static_cast<PageLeftOut&>(page) = raw;
}

std::unique_ptr<nsPDFData::CTextPage> LoadPageModel(CConversionEngine& engine, int pageNumber,
                                                    const PageOptions& options, std::string* error)
{
    std::unique_ptr<nsPDFData::CTextPage> page = NewPageModel(pageNumber, options);
    const std::optional<RawPage> raw = LoadRawPage(engine, pageNumber, kConversionAnalysisDpi, false, error);
    if (!raw)
        return nullptr;
    SetPageBox(*raw, *page);
    // Stays empty because no graphics are imported here, so no text is left out as hidden by a
    // filled rectangle.
    std::vector<PathGroup*> hidingRectangles;
    CConversionEngine::BuildWordsFromTextPage(*raw, hidingRectangles, *page, options);
    // Must follow the word building: links are given to words already on the page.
    AttachPageLinks(raw->links, *page);
    return page;
}
