#include "engine/ConversionEngine.h"

#include "engine/Fitz.h"
#include "engine/FontMap.h"
#include "engine/Passwords.h"
#include "engine/devices/AnalysisState.h"
#include "engine/devices/PageRenderer.h"
#include "engine/model/Encoding.h"
#include "engine/model/FileHelpers.h"
#include "engine/model/PageRecords.h"
#include "engine/model/TextPage.h"

#include <cstdio>
#include <filesystem>

namespace {

constexpr size_t kStoreLimit = 256u << 20;

struct OpenResult {
    fz_document* document = nullptr;
    int code = OPEN_LIBRARY_ERROR;  // the page count, or an OPEN_ code
};

// Tries each candidate form of the password; true when one is accepted.
bool Authenticate(fz_context* ctx, fz_document* doc, const std::string& password)
{
    for (const std::string& candidate : PasswordCandidates(password)) {
        int ok = 0;
        fz_var(ok);
        fz_try(ctx) ok = fz_authenticate_password(ctx, doc, candidate.c_str());
        fz_catch(ctx) ok = 0;
        if (ok)
            return true;
    }
    return false;
}

// Opens a PDF from an open C stream inside the library's error handling. The
// document stays open after a rejected password, as the caller releases it.
OpenResult OpenFromFile(fz_context* ctx, FILE* file, const std::string& password)
{
    OpenResult result;
    fz_document* doc = nullptr;
    fz_var(doc);
    fz_stream* stream = nullptr;
    fz_var(stream);
    int needsPassword = 0;
    fz_try(ctx) {
        stream = fz_open_file_ptr_no_close(ctx, file);
        // Only PDF is opened: whatever the file's name or content claims.
        doc = &pdf_open_document_with_stream(ctx, stream)->super;
        needsPassword = fz_needs_password(ctx, doc);
    }
    fz_always(ctx) fz_drop_stream(ctx, stream);
    fz_catch(ctx) {
        fz_drop_document(ctx, doc);
        return result;
    }
    result.document = doc;
    if (needsPassword && !Authenticate(ctx, doc, password)) {
        result.code = OPEN_BAD_PASSWORD;
        return result;
    }
    int pages = 0;
    fz_var(pages);
    fz_try(ctx) pages = fz_count_pages(ctx, doc);
    fz_catch(ctx) pages = -1;
    result.code = pages < 0 ? OPEN_LIBRARY_ERROR : pages;
    return result;
}

const std::string& PickPassword(const std::string& a, const std::string& b)
{
    return a.empty() ? b : a;
}

}  // namespace

CConversionEngine::CConversionEngine() : CConversionEngine(true) {}

CConversionEngine::CConversionEngine(bool withFontMap)
{
    if (withFontMap)
        fontMap = new CFontMap();
}

CConversionEngine* CConversionEngine::InitWithoutFontMap()
{
    return new CConversionEngine(false);
}

CConversionEngine::~CConversionEngine()
{
    delete fontMap;
    fontMap = nullptr;
    CloseDocument();
}

int CConversionEngine::OpenDocument(const std::wstring& path, const std::string& passwordA,
                                    const std::string& passwordB)
{
    // A document left open (after a cancelled file) is released first.
    CloseDocument();
    password.clear();
    sourcePath = path;
    // The first font of the new document decides again whether unknown glyph
    // names are hexadecimal codes.
    ResetGlyphNameScan();
    password = PickPassword(passwordA, passwordB);
    if (format == FORMAT_IMAGE || ocr)
        renderer = new CPageRenderer();

    context = fz_new_context(nullptr, nullptr, kStoreLimit);
    if (!context) {
        std::fputs("cannot initialise context\n", stderr);
        return OPEN_NO_CONTEXT;
    }
    file = std::fopen(WidePathToFilesystem(path).c_str(), "rb");
    if (!file)
        return OPEN_FILE_FAILED;
    const OpenResult opened = OpenFromFile(context, file, password);
    document = opened.document;
    if (opened.code < 0)
        return opened.code;

    imageCounter = 1;
    anchors.assign(static_cast<size_t>(opened.code), {});
    anchorCounter = 1;
    return opened.code;
}

void CConversionEngine::GetPageSize(int pageNumber, float& width, float& height)
{
    width = 0.0f;
    height = 0.0f;
    if (!context || !document)
        return;
    fz_page* page = nullptr;
    fz_var(page);
    fz_rect bounds = fz_empty_rect;
    fz_try(context) {
        page = fz_load_page(context, document, pageNumber - 1);
        bounds = fz_bound_page(context, page);
    }
    fz_always(context) fz_drop_page(context, page);
    fz_catch(context) return;
    width = bounds.x1 - bounds.x0;
    height = bounds.y1 - bounds.y0;
}

void CConversionEngine::CloseDocument()
{
    delete currentPage;
    currentPage = nullptr;
    delete renderer;
    renderer = nullptr;
    for (nsPDFData::CTextPage* page : keptPages)
        delete page;
    keptPages.clear();
    for (const std::wstring& image : pageImageFiles) {
        std::error_code ec;
        std::filesystem::remove(WidePathToFilesystem(image), ec);
    }
    pageImageFiles.clear();
    for (auto& list : anchors)
        for (PageLink* link : list)
            delete link;
    anchors.clear();
    if (document) {
        fz_drop_document(context, document);
        document = nullptr;
    }
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    if (context) {
        fz_drop_context(context);
        context = nullptr;
    }
}

int GetPdfPageCount(const std::wstring& path, const std::string& passwordA, const std::string& passwordB)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, kStoreLimit);
    if (!ctx)
        return OPEN_NO_CONTEXT;
    int result = OPEN_FILE_FAILED;
    if (FILE* file = std::fopen(WidePathToFilesystem(path).c_str(), "rb")) {
        if (WStringToUtf8(path).size() > 1023) {
            result = OPEN_PATH_TOO_LONG;
        } else {
            const OpenResult opened = OpenFromFile(ctx, file, PickPassword(passwordA, passwordB));
            fz_drop_document(ctx, opened.document);
            result = opened.code;
        }
        std::fclose(file);
    }
    fz_drop_context(ctx);
    return result;
}
