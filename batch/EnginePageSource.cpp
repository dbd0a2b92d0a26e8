#include "batch/PageSource.h"

#include "analysis/PagePipeline.h"
#include "engine/ConversionEngine.h"

namespace {

class EnginePageSource final : public PageSource {
public:
    nsPDFData::CTextPage* ConvertPage(CConversionEngine& engine, int pageNumber, bool detectTables, bool byStructure,
                                      bool byData) override
    {
        return ::ConvertPage(engine, pageNumber, detectTables, byStructure, byData);
    }
    bool ConvertsConcurrently() const override { return true; }
};

}  // namespace

std::unique_ptr<PageSource> MakeEnginePageSource()
{
    return std::make_unique<EnginePageSource>();
}
