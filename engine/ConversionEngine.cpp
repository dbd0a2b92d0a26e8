#include "engine/ConversionEngine.h"

#include "engine/devices/Fitz.h"
#include "engine/DocumentRepair.h"
#include "engine/FontMap.h"
#include "engine/NameTree.h"
#include "engine/PageLoad.h"
#include "engine/PageTree.h"
#include "engine/Passwords.h"
#include "engine/devices/AnalysisState.h"
#include "engine/devices/PageRenderer.h"
#include "engine/devices/RasterMemory.h"
#include "engine/devices/TextMemory.h"
#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/PageRecords.h"
#include "model/TextPage.h"
#include "platform/ProcessMemory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <filesystem>

namespace {

struct OpenResult {
    fz_document* document = nullptr;
    int code = OPEN_LIBRARY_ERROR;  // the page count, or an OPEN_ code
    // What the document's root declares, and the pages its tree holds (which
    // may be more than a page count can reach).
    DeclaredPages declared;
    long long held = 0;
    // Every page the tree announces is there, where the library's lookup
    // finds it, and the file needed no repair.
    bool sound = false;
    // Finds the pages where the library's lookup numbers them otherwise.
    std::shared_ptr<const PageTreeIndex> pageEntries;
};

// A limit no page tree reaches: a tree numbers at most an int's worth of
// pages per kid.
constexpr long long kUnboundedPages = 1LL << 62;

std::atomic<long long> g_pageTreeWalks{0};

bool WasRepaired(fz_context* ctx, fz_document* doc)
{
    pdf_document* pdf = pdf_specifics(ctx, doc);
    return !pdf || pdf_was_repaired(ctx, pdf);
}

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

// How many pages the tree holds, within `limit`: every page entry it
// reaches, numbered in order (engine/PageTree). A tree none of whose entries
// is a page dictionary holds no page that can be read. The page tree's own
// /Count is what a file says, not what it holds: a 600-byte file can
// announce two billion pages, and state sized by that number exhausts
// memory before any page is tried.
struct HeldPages {
    long long count = 0;
    bool cancelled = false;
    bool tooDeep = false;
    // What the root's kids number, all told, in the library's lookup.
    long long rootNumbers = 0;
    // The library's lookup finds each page at its number; else `index` does.
    bool alike = true;
    std::shared_ptr<const PageTreeIndex> index;
};

// Looks page `index` up as the library's page load does, for the repair the
// lookup may make.
void LookUpPage(fz_context* ctx, pdf_document* pdf, int index)
{
    fz_try(ctx) pdf_lookup_page_obj(ctx, pdf, index);
    fz_catch(ctx) {
        // The walk after it sees whatever the repair left.
    }
}

HeldPages CountRealPages(fz_context* ctx, pdf_document* pdf, long long limit, const std::function<bool()>& cancelled)
{
    g_pageTreeWalks.fetch_add(1, std::memory_order_relaxed);
    PageTreeCount walk;
    for (int attempt = 0; attempt < 2; ++attempt) {
        walk = CountPageTree(ctx, pdf, limit, cancelled);
        if (walk.cancelled)
            return HeldPages{0, true, false, 0, true, nullptr};
        // Neither the library's lookup nor another walk goes down a tree
        // with a branch refused for its depth.
        if (walk.refused > 0 || (!walk.damaged && walk.numbered >= limit))
            break;
        // A short or broken tree: the library repairs a damaged file when its
        // page lookup fails, and may find another catalogue then. Let it try
        // the first missing page, and walk the tree it ends with once more.
        // A tree that only holds fewer pages than an unusable count says is
        // not damaged for that.
        if (attempt == 0 && (walk.damaged || limit < kUnboundedPages)) {
            LookUpPage(ctx, pdf, static_cast<int>(std::min(walk.numbered, kMostConvertiblePages - 1)));
        } else {
            break;
        }
    }
    // A tree that still cannot be walked keeps what the library announces,
    // within reach of what was found: its pages are tried one by one.
    if (walk.damaged)
        return {std::min(limit, walk.numbered + 1024), false, false, walk.rootNumbers, walk.numberedAlike, walk.index};
    // A tree whose every page lies past the deepest level walked is refused
    // for that.
    if (walk.pages == 0)
        return {0, false, walk.refused > 0, walk.rootNumbers, true, nullptr};
    return {walk.entries, false, false, walk.rootNumbers, walk.numberedAlike, walk.index};
}

// Opens a PDF from an open C stream inside the library's error handling. The
// document stays open after a rejected password, as the caller releases it.
// A `knownCount` (0 or more) that the file announces, in a file that needed
// no repair, is taken as the page count without walking the tree.
OpenResult OpenFromFile(fz_context* ctx, FILE* file, const std::string& password, int knownCount = -1,
                        const std::function<bool()>& cancelled = {})
{
    OpenResult result;
    fz_document* doc = nullptr;
    fz_var(doc);
    fz_stream* stream = nullptr;
    fz_var(stream);
    int needsPassword = 0;
    fz_var(needsPassword);
    fz_try(ctx) {
        stream = fz_open_file_ptr_no_close(ctx, file);
        // Only PDF is opened: whatever the file's name or content claims.
        doc = &pdf_open_document_with_stream(ctx, stream)->super;
        needsPassword = fz_needs_password(ctx, doc);
    }
    fz_always(ctx) fz_drop_stream(ctx, stream);
    fz_catch(ctx) {
        // A file the library could not get the memory for says nothing of
        // the file.
        if (fz_caught(ctx) == FZ_ERROR_MEMORY)
            result.code = OPEN_NO_MEMORY;
        fz_drop_document(ctx, doc);
        return result;
    }
    result.document = doc;
    if (needsPassword && !Authenticate(ctx, doc, password)) {
        result.code = OPEN_BAD_PASSWORD;
        return result;
    }
    // A damaged file is repaired now if ever, so that its pages are counted
    // in the document every later page load sees.
    SettleDocumentRepair(ctx, doc, cancelled);
    pdf_document* pdf = pdf_specifics(ctx, doc);
    if (!pdf) {
        result.code = OPEN_LIBRARY_ERROR;
        return result;
    }
    // The pages declared are the root's /Count, as the library counts them:
    // a kid's own count beyond it, or a node counted again through a loop,
    // declares nothing the library would look for. A root whose count is no
    // whole number, or past what the library counts, declares nothing to go
    // by: its tree is counted whole.
    result.declared = ReadDeclaredPages(ctx, pdf);
    const DeclaredPages& declared = result.declared;
    if (declared.whole && declared.count <= kMostConvertiblePages && knownCount >= 0 &&
        declared.count == knownCount && !WasRepaired(ctx, doc)) {
        result.code = knownCount;
        result.held = knownCount;
        result.sound = true;
        return result;
    }
    const long long limit = declared.whole ? declared.count : kUnboundedPages;
    const HeldPages held = CountRealPages(ctx, pdf, limit, cancelled);
    if (held.cancelled) {
        result.code = OPEN_CANCELLED;
        return result;
    }
    if (held.tooDeep) {
        result.code = OPEN_TREE_TOO_DEEP;
        return result;
    }
    result.held = held.count;
    result.code = static_cast<int>(std::min(held.count, kMostConvertiblePages));
    result.pageEntries = held.alike ? nullptr : held.index;
    // A root count past what its own kids number and far past what the tree
    // holds says nothing of the document (the library reads a number too
    // long for it wrapped): it is damaged, as a count that is no whole number.
    if (declared.whole && declared.count > held.rootNumbers && declared.count > 2 * held.count + 1024)
        result.declared.whole = false;
    result.sound = declared.whole && held.count == declared.count && result.code == held.count && held.alike &&
                   !WasRepaired(ctx, doc);
    return result;
}

// Opens an input for reading without ever blocking: a pipe would block in
// open, a device such as /dev/zero would never end. Only regular files are
// taken; `code` says why anything else is refused.
FILE* OpenInputFile(const std::wstring& path, int& code)
{
    const std::string bytes = WidePathToFilesystem(path).native();
    if (bytes.size() >= PATH_MAX) {
        code = OPEN_PATH_TOO_LONG;
        return nullptr;
    }
    const int fd = ::open(bytes.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        code = OPEN_FILE_FAILED;
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        code = OPEN_NOT_A_FILE;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        code = OPEN_FILE_FAILED;
    }
    return file;
}

const std::string& PickPassword(const std::string& a, const std::string& b)
{
    return a.empty() ? b : a;
}

void IgnoreLibraryMessage(void*, const char*) {}

// The library's memory, with one limit: a single block larger than the
// largest share of the raster budget is refused. No render of ours needs one
// (its buffers are sized to fit that share), but a size declared by a few
// bytes of a file can ask for one, a decoder's bitmap for instance; refused,
// the library fails that object with its memory error, and the process goes
// on. A large block freed goes back to the system at once (FreeBlock): the
// buffers a render opens for its groups, masks and pictures come and go in
// sizes of their own, and kept they would add up far beyond what the raster
// budget counts, which is what the render holds at once.
void* LibraryMalloc(void*, size_t size)
{
    return size <= RasterMemory::kLargestShareBytes ? std::malloc(size) : nullptr;
}

void* LibraryRealloc(void*, void* old, size_t size)
{
    return size <= RasterMemory::kLargestShareBytes ? ResizeBlock(old, size, RasterMemory::kLargestShareBytes) : nullptr;
}

void LibraryFree(void*, void* block)
{
    FreeBlock(block);
}

// A new library context that prints nothing of its own: the library's errors
// reach the caller as our result codes and messages (and the few the engine
// reports on the error output itself), its warnings about damaged content go
// nowhere (by default it would write both to standard error).
fz_context* NewQuietContext(size_t storeLimit)
{
    static const fz_alloc_context kLibraryMemory = {nullptr, LibraryMalloc, LibraryRealloc, LibraryFree};
    fz_context* ctx = fz_new_context(&kLibraryMemory, nullptr, storeLimit);
    if (ctx) {
        fz_set_error_callback(ctx, IgnoreLibraryMessage, nullptr);
        fz_set_warning_callback(ctx, IgnoreLibraryMessage, nullptr);
    }
    return ctx;
}

}  // namespace

CConversionEngine::CConversionEngine(EngineSettings settings) : CConversionEngine(std::move(settings), true) {}

CConversionEngine::CConversionEngine(EngineSettings settings, bool withFontMap) : settings(std::move(settings))
{
    if (withFontMap)
        fontMap = std::make_unique<CFontMap>();
}

std::unique_ptr<CConversionEngine> CConversionEngine::InitWithoutFontMap(EngineSettings settings)
{
    return std::unique_ptr<CConversionEngine>(new CConversionEngine(std::move(settings), false));
}

CConversionEngine::~CConversionEngine()
{
    fontMap.reset();
    CloseDocument();
}

void CConversionEngine::Configure(EngineSettings newSettings)
{
    settings = std::move(newSettings);
}

PageFailuresSaid& CConversionEngine::FailuresSaid()
{
    if (settings.failuresSaid)
        return *settings.failuresSaid;
    if (!ownFailuresSaid)
        ownFailuresSaid = std::make_shared<PageFailuresSaid>();
    return *ownFailuresSaid;
}

CPageRenderer& CConversionEngine::Renderer()
{
    if (!renderer)
        renderer = std::make_unique<CPageRenderer>();
    renderer->pageEntries = PageEntries();
    return *renderer;
}

const PageEntryLookup* CConversionEngine::PageEntries() const
{
    return pageEntries.get();
}

std::optional<PageSizeRuns> CConversionEngine::MeasurePageSizes(int pageCount, PageSizeRuns::Size fallback)
{
    pdf_document* pdf = context && document ? pdf_specifics(context, document) : nullptr;
    if (!pdf || pageCount < 0)
        return std::nullopt;
    MeasuredPages measured = MeasurePageTree(context, pdf, pageCount, fallback, settings.ocrCancelled);
    if (measured.cancelled)
        return std::nullopt;
    // Pages the walk did not reach (a tree that broke off) keep their place.
    if (measured.sizes.Pages() < pageCount)
        measured.sizes.AppendPages(pageCount - measured.sizes.Pages(), fallback);
    return std::move(measured.sizes);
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
    ForgetPageFailuresSaid(*this);
    password = PickPassword(passwordA, passwordB);
    context = NewQuietContext(settings.storeLimit);
    if (!context) {
        std::fputs("cannot initialise context\n", stderr);
        return OPEN_NO_CONTEXT;
    }
    int refused = OPEN_FILE_FAILED;
    file = OpenInputFile(path, refused);
    if (!file)
        return refused;
    const OpenResult opened = OpenFromFile(context, file, password, settings.knownPageCount, settings.ocrCancelled);
    document = opened.document;
    if (opened.code < 0)
        return opened.code;
    soundPageCount = opened.sound ? opened.code : -1;
    declaredPageCount = opened.declared.whole ? opened.declared.count : kNoWholeCount;
    heldPageCount = opened.held;
    // The size of the file the document reads, not of what its path names now.
    struct stat info {};
    if (::fstat(::fileno(file), &info) == 0)
        textBudgetOfFile = TextMemory::FileBudgetBytes(static_cast<std::size_t>(info.st_size),
                                                       static_cast<std::size_t>(std::max<long long>(1, heldPageCount)));
    pageEntries = opened.pageEntries;
    // Every page load resolves links through the tree of named destinations:
    // it is read once here, within bounds, and its flat copy serves from now on.
    FlattenDestinationNameTree(context, document, settings.ocrCancelled);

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
        page = LoadConvertedPage(context, document, pageNumber - 1, PageEntries());
        bounds = fz_bound_page(context, page);
    }
    fz_always(context) fz_drop_page(context, page);
    fz_catch(context) return;
    width = bounds.x1 - bounds.x0;
    height = bounds.y1 - bounds.y0;
}

void CConversionEngine::CloseDocument()
{
    FreePageRenderer(renderer.release());
    for (const std::wstring& image : pageImageFiles) {
        std::error_code ec;
        std::filesystem::remove(WidePathToFilesystem(image), ec);
    }
    pageImageFiles.clear();
    soundPageCount = -1;
    declaredPageCount = -1;
    heldPageCount = -1;
    textBudgetOfFile = SIZE_MAX;
    pageEntries.reset();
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

int GetPdfPageCount(const std::wstring& path, const std::string& passwordA, const std::string& passwordB,
                    int* soundCount, const std::function<bool()>& cancelled)
{
    if (soundCount)
        *soundCount = -1;
    fz_context* ctx = NewQuietContext(EngineSettings::kDefaultStoreLimit);
    if (!ctx)
        return OPEN_NO_CONTEXT;
    int result = OPEN_FILE_FAILED;
    if (FILE* file = OpenInputFile(path, result)) {
        const OpenResult opened = OpenFromFile(ctx, file, PickPassword(passwordA, passwordB), -1, cancelled);
        fz_drop_document(ctx, opened.document);
        result = opened.code;
        if (soundCount && opened.sound)
            *soundCount = opened.code;
        std::fclose(file);
    }
    fz_drop_context(ctx);
    return result;
}

long long PageTreeWalkCount()
{
    return g_pageTreeWalks.load(std::memory_order_relaxed);
}
