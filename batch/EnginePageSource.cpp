/*
 * Forwards each page request to the engine the caller passes in, behind the PageSource interface
 * that the factory returns.
 */
#include "batch/PageSource.h"

#include "engine/ConversionEngine.h"
#include "model/TextPage.h"

namespace {

class EnginePageSource final : public PageSource {
public:
    std::unique_ptr<nsPDFData::CTextPage> ConvertPage(CConversionEngine& engine, int pageNumber,
                                                      const PageOptions& options, std::string& error) override
    {
        return CConversionEngine::ConvertPage(engine, pageNumber, options, &error);
    }
    // The object has no fields, so simultaneous calls share no state through it; a field added
    // here would be shared between them.
    bool ConvertsConcurrently() const override { return true; }
};

}  // namespace

std::unique_ptr<PageSource> MakeEnginePageSource()
{
    return std::make_unique<EnginePageSource>();
}
