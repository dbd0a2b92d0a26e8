// pagedump [--password PW] [--format FMT] [--area X,Y,W,H]... [--analyze METHOD]
//          [--preview-tables] FILE.pdf PAGE
// Loads one page through the engine as a conversion to FMT (docx when not
// given) would, and prints what the engine made of it as JSON on standard
// output. Errors go to standard error with exit status 1.
// --area gives a table area of the page (points from its top left; the
// option repeats): the area is analysed as the area editor does with a new
// area (by its border, or by METHOD: border, structure or data), and the page
// is converted with the user's table areas in place of automatic detection.
// --preview-tables adds "preview_tables": the areas the preview's detection
// finds on the page, each with its table.
#include "analysis/tables/UserAreaDetection.h"
#include "engine/ConversionEngine.h"
#include "model/Encoding.h"
#include "model/PageRecords.h"
#include "model/TextPage.h"
#include "platform/TextMeasure.h"
#include "tools/pagedump/JsonWriter.h"
#include "tools/pagedump/PreviewJson.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// How each given area is analysed before the conversion.
enum class AreaMethod { Border, Structure, Data };

struct Arguments {
    std::string password;
    int format = FORMAT_DOCX;
    std::string file;
    int page = 0;
    std::vector<RectF> areas;
    std::optional<AreaMethod> method;
    bool previewTables = false;
};

std::optional<AreaMethod> ParseMethod(const std::string& name)
{
    if (name == "border")
        return AreaMethod::Border;
    if (name == "structure")
        return AreaMethod::Structure;
    if (name == "data")
        return AreaMethod::Data;
    return std::nullopt;
}

std::optional<int> ParseFormat(const std::string& name)
{
    static const std::map<std::string, int> formats = {
        {"docx", FORMAT_DOCX}, {"pptx", FORMAT_PPTX}, {"xlsx", FORMAT_XLSX}, {"csv", FORMAT_CSV},
        {"txt", FORMAT_TXT},   {"epub", FORMAT_EPUB}, {"html", FORMAT_HTML}, {"jpg", FORMAT_IMAGE},
        {"jpeg", FORMAT_IMAGE}, {"image", FORMAT_IMAGE}, {"rtf", FORMAT_RTF}, {"doc", FORMAT_DOC},
    };
    const auto found = formats.find(name);
    if (found == formats.end())
        return std::nullopt;
    return found->second;
}

std::optional<int> ParsePageNumber(const std::string& text)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 1)
        return std::nullopt;
    return value;
}

int Usage(const char* message)
{
    std::fprintf(stderr,
                 "pagedump: %s\nusage: pagedump [--password PW] [--format FMT] [--area X,Y,W,H]... "
                 "[--analyze border|structure|data] [--preview-tables] FILE.pdf PAGE\n",
                 message);
    return 1;
}

std::optional<Arguments> ParseArguments(int argc, char** argv, std::string& error)
{
    Arguments args;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--preview-tables") {
            args.previewTables = true;
        } else if ((arg == "--password" || arg == "--format" || arg == "--area" || arg == "--analyze") &&
                   i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--password") {
                args.password = value;
            } else if (arg == "--area") {
                const std::optional<RectF> box = ParseAreaBox(value);
                if (!box) {
                    error = "an area is X,Y,W,H in points with a positive width and height, not \"" + value + "\"";
                    return std::nullopt;
                }
                args.areas.push_back(*box);
            } else if (arg == "--analyze") {
                args.method = ParseMethod(value);
                if (!args.method) {
                    error = "unknown analysis method \"" + value + "\" (border, structure or data)";
                    return std::nullopt;
                }
            } else if (const auto format = ParseFormat(value)) {
                args.format = *format;
            } else {
                error = "unknown format \"" + value + "\"";
                return std::nullopt;
            }
        } else if (arg.rfind("--", 0) == 0) {
            error = "unknown or incomplete option " + arg;
            return std::nullopt;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        error = "a file and a page number are needed";
        return std::nullopt;
    }
    args.file = positional[0];
    const auto page = ParsePageNumber(positional[1]);
    if (!page) {
        error = "the page number must be a whole number from 1";
        return std::nullopt;
    }
    args.page = *page;
    if (args.method && args.areas.empty()) {
        error = "--analyze needs at least one --area";
        return std::nullopt;
    }
    return args;
}

const char* OpenError(int code)
{
    switch (code) {
    case OPEN_NO_CONTEXT: return "the PDF library could not start";
    case OPEN_FILE_FAILED: return "cannot open the file";
    case OPEN_BAD_PASSWORD: return "the password was rejected";
    case OPEN_NO_MEMORY: return "not enough memory to open the file";
    case OPEN_TREE_TOO_DEEP: return "the page tree is too deep";
    default: return "the file is not a PDF the library can read";
    }
}

// The user's table areas of the page, analysed on a page loaded for the
// area editor as the document record does; false when that page cannot be
// loaded.
bool AnalyseUserAreas(CConversionEngine& engine, const Arguments& args, const PageOptions& options,
                      std::vector<std::unique_ptr<PageArea>>& areas)
{
    const std::unique_ptr<nsPDFData::CTextPage> analysisPage =
        CConversionEngine::LoadPageForAreaAnalysis(engine, args.page, options);
    if (!analysisPage)
        return false;
    const AreaMethod method = args.method.value_or(AreaMethod::Border);
    for (const RectF& box : args.areas) {
        auto area = std::make_unique<PageArea>();
        area->x = box.x;
        area->y = box.y;
        area->width = box.width;
        area->height = box.height;
        area->page = args.page;
        area->areaKind = AREA_TABLE;
        AnalyzeTableArea(*area, *analysisPage, method != AreaMethod::Border, method == AreaMethod::Data);
        areas.push_back(std::move(area));
    }
    return true;
}

// The areas the preview's detection finds on the page, as JSON; the page
// and its areas are freed here.
std::optional<std::string> PreviewTablesJson(CConversionEngine& engine, int pageNumber, const PageOptions& options)
{
    const std::unique_ptr<nsPDFData::CTextPage> page =
        CConversionEngine::LoadPageWithTables(engine, pageNumber, options);
    if (!page)
        return std::nullopt;
    std::vector<std::unique_ptr<PageArea>> owned;
    for (PageArea* area : page->tables)
        owned.emplace_back(area);
    page->tables.clear();
    std::vector<PageArea*> areas;
    for (const std::unique_ptr<PageArea>& area : owned)
        areas.push_back(area.get());
    return TableAreasJson(areas);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string error;
    const std::optional<Arguments> args = ParseArguments(argc, argv, error);
    if (!args)
        return Usage(error.c_str());

    CConversionEngine engine;
    PageOptions options;
    options.format = args->format;
    options.measure = MeasureTextExtent;
    const int pages = engine.OpenDocument(Utf8ToWString(args->file), args->password, "");
    if (pages < 0) {
        std::fprintf(stderr, "pagedump: %s: %s\n", args->file.c_str(), OpenError(pages));
        return 1;
    }
    if (args->page > pages) {
        std::fprintf(stderr, "pagedump: %s has %d page(s), no page %d\n", args->file.c_str(), pages, args->page);
        return 1;
    }
    // The options borrow the areas for the conversion; they outlive it here.
    std::vector<std::unique_ptr<PageArea>> userAreas;
    if (!args->areas.empty()) {
        if (!AnalyseUserAreas(engine, *args, options, userAreas)) {
            std::fprintf(stderr, "pagedump: cannot load page %d\n", args->page);
            return 1;
        }
        options.useAreaTables = true;
        for (const std::unique_ptr<PageArea>& area : userAreas)
            options.tableAreas.push_back(area.get());
    }
    // The page as a conversion to the format makes it.
    const std::unique_ptr<nsPDFData::CTextPage> page = CConversionEngine::ConvertPage(engine, args->page, options);
    if (!page) {
        std::fprintf(stderr, "pagedump: cannot load page %d\n", args->page);
        return 1;
    }
    std::string json = PageToJson(*page);
    if (args->previewTables) {
        const std::optional<std::string> preview = PreviewTablesJson(engine, args->page, options);
        if (!preview) {
            std::fprintf(stderr, "pagedump: cannot load page %d\n", args->page);
            return 1;
        }
        json = AppendJsonMember(json, "preview_tables", *preview);
    }
    std::cout << json;
    return 0;
}
