// Fuzz target of the page conversion: any bytes as a PDF, opened by the
// engine and its first pages converted as for Word output (tables detected)
// and as plain text (OCR-free paths), through every step a conversion takes:
// load, record, text, analysis render, graphics, rules, tables, layout.
// Built as a libFuzzer target with clang (PAGEWRIGHT_FUZZER), or with the
// replay driver beside it, which CTest runs over the seeds.
#include "engine/ConversionEngine.h"
#include "model/TextPage.h"
#include "platform/TextMeasure.h"
#include "tests/fuzz/InputFile.h"

#include <cstdint>
#include <string>

namespace {

void ConvertFirstPages(const std::wstring& path, int format)
{
    CConversionEngine engine;
    PageOptions options;
    options.format = format;
    options.measure = MeasureTextExtent;
    const int pages = engine.OpenDocument(path, "", "");
    for (int page = 1; page <= pages && page <= 3; ++page)
        CConversionEngine::ConvertPage(engine, page, options);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::wstring path = WriteInputFile(data, size, L".pdf");
    if (path.empty())
        return 0;
    ConvertFirstPages(path, FORMAT_DOCX);
    ConvertFirstPages(path, FORMAT_TXT);
    return 0;
}
