// pagedump [--password PW] [--format FMT] FILE.pdf PAGE
// Loads one page through the engine as a conversion to FMT (docx when not
// given) would, and prints what the engine made of it as JSON on standard
// output. Errors go to standard error with exit status 1.
#include "engine/ConversionEngine.h"
#include "engine/model/Encoding.h"
#include "engine/model/PageRecords.h"
#include "engine/model/TextPage.h"
#include "platform/TextMeasure.h"
#include "tools/pagedump/JsonWriter.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>

namespace {

struct Arguments {
    std::string password;
    int format = FORMAT_DOCX;
    std::string file;
    int page = 0;
};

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
    std::fprintf(stderr, "pagedump: %s\nusage: pagedump [--password PW] [--format FMT] FILE.pdf PAGE\n", message);
    return 1;
}

std::optional<Arguments> ParseArguments(int argc, char** argv, std::string& error)
{
    Arguments args;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--password" || arg == "--format") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--password") {
                args.password = value;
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
    return args;
}

const char* OpenError(int code)
{
    switch (code) {
    case OPEN_NO_CONTEXT: return "the PDF library could not start";
    case OPEN_FILE_FAILED: return "cannot open the file";
    case OPEN_BAD_PASSWORD: return "the password was rejected";
    default: return "the file is not a PDF the library can read";
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::string error;
    const std::optional<Arguments> args = ParseArguments(argc, argv, error);
    if (!args)
        return Usage(error.c_str());

    CConversionEngine engine;
    engine.format = args->format;
    engine.measure = MeasureTextExtent;
    const int pages = engine.OpenDocument(Utf8ToWString(args->file), args->password, "");
    if (pages < 0) {
        std::fprintf(stderr, "pagedump: %s: %s\n", args->file.c_str(), OpenError(pages));
        return 1;
    }
    if (args->page > pages) {
        std::fprintf(stderr, "pagedump: %s has %d page(s), no page %d\n", args->file.c_str(), pages, args->page);
        return 1;
    }
    // The page as a conversion to the format makes it; the engine owns it.
    const nsPDFData::CTextPage* page = engine.ConvertPage(args->page);
    if (!page) {
        std::fprintf(stderr, "pagedump: cannot load page %d\n", args->page);
        return 1;
    }
    std::cout << PageToJson(*page);
    return 0;
}
