// The steps of one file's conversion: engine settings from the job, open,
// writer, page loop with progress and cancel, finish, close.
#include "batch/FileConversion.h"

#include "engine/PageLoad.h"
#include "engine/PageTree.h"
#include "engine/devices/PageRenderer.h"
#include "engine/devices/TextMemory.h"
#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/FolderClaim.h"
#include "model/OutputFormat.h"
#include "model/TextPage.h"
#include "model/WriteFailure.h"
#include "writers/common/WriteFailureText.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>
#include <thread>

namespace {

std::wstring OpenFailureText(int code)
{
    switch (code) {
    case OPEN_NO_CONTEXT: return L"the PDF library could not be started";
    case OPEN_FILE_FAILED: return L"the file cannot be opened";
    case OPEN_BAD_PASSWORD: return L"the password was rejected";
    case OPEN_LIBRARY_ERROR: return L"the file is damaged or is not a PDF document";
    case OPEN_NO_MEMORY: return L"there is not enough memory to open it";
    case OPEN_NOT_A_FILE: return L"not a file: the path names a folder, device or pipe";
    case OPEN_PATH_TOO_LONG: return L"the path is too long";
    case OPEN_TREE_TOO_DEEP:
        return L"its page tree is more than " + std::to_wstring(kMostPageTreeDepth) + L" levels deep";
    default: return L"the document cannot be opened (error " + std::to_wstring(code) + L")";
    }
}

bool OutputExists(const ConversionJob& job, const std::wstring& placed)
{
    std::error_code ec;
    const std::filesystem::path path = WidePathToFilesystem(placed);
    return IsFolderOutput(job.format) ? std::filesystem::is_directory(path, ec)
                                      : std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec));
}

// Removes what this job put at its output path. A folder output is built in
// a hidden folder of its own (`building`) and claimed (`placed`) once
// complete, bringing the names `brought` there, and only those go: another
// may have written into it since. A file output exists only once its writer
// finished and claimed it (`placed`). Before that, whatever stands at the
// output path is another's, and stays.
void RemoveOutput(const ConversionJob& job, const std::wstring& building, const std::wstring& placed = {},
                  const std::vector<std::string>& brought = {})
{
    if (IsFolderOutput(job.format)) {
        if (placed.empty())
            DeleteFolderTree(building);
        else
            RemoveClaimedFolder(placed, brought);
        return;
    }
    if (!placed.empty())
        RemovePlacedFile(placed);
}

// "page 3", "pages 3-5,9": the pages a message names.
std::wstring PagesText(const PageRuns& pages)
{
    return (pages.Count() == 1 ? L"page " : L"pages ") + pages.Text();
}

// The page source's reasons for the message, after what they explain:
// "reason" for one page, "page 3: reason; page 7: reason" for several, the
// first few of them only.
std::wstring ReasonsText(const std::vector<PageReason>& reasons, long long count, bool severalPages)
{
    std::wstring text;
    for (const PageReason& reason : reasons) {
        if (!text.empty())
            text += L"; ";
        if (severalPages)
            text += L"page " + std::to_wstring(reason.page) + L": ";
        text += Utf8ToWString(reason.reason);
    }
    if (count > static_cast<long long>(reasons.size()))
        text += L"; and " + std::to_wstring(count - static_cast<long long>(reasons.size())) + L" more";
    return text.empty() ? text : L": " + text;
}

std::wstring ReasonsText(const PageReasons& reasons, bool severalPages)
{
    return ReasonsText(reasons.first, reasons.count, severalPages);
}

std::wstring PagesCountText(long long pages)
{
    return std::to_wstring(pages) + (pages == 1 ? L" page" : L" pages");
}

// What a job that reaches the document's last page says of its page count
// besides the pages missing from its tree: a count that is damaged, or pages
// past the most a conversion can reach.
std::wstring CountNotes(long long declared, long long held)
{
    if (held > kMostConvertiblePages)
        return L"the document holds " + PagesCountText(held) + L": those past page " +
               std::to_wstring(kMostConvertiblePages) + L" cannot be converted";
    if (declared == CConversionEngine::kNoWholeCount)
        return L"the page count the document declares is damaged: its page tree holds " + PagesCountText(held);
    return {};
}

float Fraction(size_t step, size_t steps)
{
    return static_cast<float>(static_cast<double>(step) / static_cast<double>(steps));
}

}  // namespace

CFileConversion::CFileConversion(FileRun& run, const ConversionJob& job)
    : run_(run), job_(job), n_(job.pageList.size()), detectTables_(JobDetectsTables(job)),
      writer_(run.writers ? run.writers->WriterFor(job) : nullptr),
      suspectedScanned_(job.ocr == 0 && !FormatTraitsOf(job.format).rendersPages), writerJob_(job)
{
}

CFileConversion::~CFileConversion() = default;

int CFileConversion::Run(std::wstring& message)
{
    std::optional<int> result;
    // What an earlier job on this thread noted is none of this one's.
    ClearWriteFailure();
    try {
        result = Open();
        if (!result)
            result = Begin();
        if (!result)
            result = ConvertPages();
        if (!result)
            result = Finish();
        if (!result)
            result = Report();
    } catch (const std::bad_alloc&) {
        // Memory a file needs past what the machine gives costs that file
        // only: the batch goes on with the next.
        const std::wstring why = L"there is not enough memory to convert it";
        result = writer_ && begun_.load(std::memory_order_acquire) ? Abandon(CONVERT_FAILED, why) : Fail(why);
    }
    message = std::move(message_);
    return *result;
}

void CFileConversion::StopPages()
{
    parallel_.reset();
}

int CFileConversion::Fail(std::wstring why)
{
    StopPages();
    Engine().CloseDocument();
    RemoveOutput(job_, building_);
    message_ = std::move(why);
    return CONVERT_FAILED;
}

int CFileConversion::Abandon(int result, std::wstring why)
{
    StopPages();
    writer_->Abandon();
    Engine().CloseDocument();
    RemoveOutput(job_, building_);
    message_ = std::move(why);
    return result;
}

std::optional<int> CFileConversion::Open()
{
    CConversionEngine& engine = Engine();
    const ConversionJob& job = job_;
    CConversionScheduler& scheduler = run_.scheduler;
    started_ = run_.inTurn ? scheduler.TakeNextPages(job) : nullptr;
    // This file's first page that fails is said on the error output, whatever
    // other conversions, previews or engines said of the same file: every
    // engine that converts its pages says them in one record of its own.
    const std::shared_ptr<PageFailuresSaid> failuresSaid =
        started_ ? started_->failuresSaid : std::make_shared<PageFailuresSaid>();

    EngineSettings settings = engine.Settings();
    settings.ocrCancelled = run_.cancelled;
    settings.knownPageCount = job.knownPageCount;
    settings.failuresSaid = failuresSaid;
    settings_ = settings;
    engine.Configure(std::move(settings));
    const CConversionScheduler::PagePlan plan = scheduler.PlanPages(job, writer_, run_.inTurn);
    run_.outcome.pageThreadsUsed = plan.threads;
    const CConversionScheduler::PagePreparation preparation{writer_, plan.prepareFrom, &begun_};
    // The page threads open the document and convert while this thread opens
    // it and begins the output.
    if (started_)
        parallel_ = std::move(started_->pages);
    else if (plan.pageThreads)
        parallel_ = scheduler.MakePageThreads(job, plan.threads, engine, detectTables_, preparation, failuresSaid,
                                              run_.cancelled);

    const int opened = engine.OpenDocument(job.inputPath, job.userPassword, job.ownerPassword);
    // A cancel while the page tree was counted leaves nothing to remove yet.
    if (opened == OPEN_CANCELLED) {
        Fail({});
        return CONVERT_CANCELLED;
    }
    if (opened < 0)
        return Fail(OpenFailureText(opened));
    if (opened == 0)
        return Fail(L"the document has no page that can be read: the file is damaged or empty");
    // The pages a damaged tree declares but does not hold would come after
    // its last page: a job that goes that far says how many it lacks, and
    // what else its count says beyond the pages converted.
    if (job.pageList.Contains(opened)) {
        const long long declared = engine.DeclaredPageCount();
        const long long held = engine.HeldPageCount();
        missingPages_ = std::max(0LL, declared - held);
        countNotes_ = CountNotes(declared, held);
    }
    if (plan.lentEngine && !parallel_) {
        parallel_ = scheduler.MakeLentPageThread(job, 0, run_.engine, GlyphNameRule{}, detectTables_,
                                                 run_.cancelled, run_.pageThread);
        lent_ = parallel_ != nullptr;
    }
    return std::nullopt;
}

std::optional<GlyphNameRule> CFileConversion::GoOnWithAFreshEngine()
{
    const GlyphNameRule rule = parallel_->KnownRule();
    parallel_.reset();
    lent_ = false;
    // The next files' page threads would convert a page again with the
    // engine given up: they stop, and those files convert in their turn.
    if (run_.inTurn)
        run_.scheduler.DropNextPages();
    run_.engine = std::make_shared<CConversionEngine>(settings_);
    // The document opened before: a file that no longer opens loses the
    // pages left, each with the engine's reason.
    if (Engine().OpenDocument(job_.inputPath, job_.userPassword, job_.ownerPassword) <= 0)
        return std::nullopt;
    return rule;
}

void CFileConversion::LendTheEngineFrom(size_t next, GlyphNameRule rule)
{
    if (next < n_)
        parallel_ = run_.scheduler.MakeLentPageThread(job_, next, run_.engine, rule, detectTables_, run_.cancelled,
                                                      run_.pageThread);
    lent_ = parallel_ != nullptr;
}

void CFileConversion::KeepTextOfPageGivenUp(size_t i, GlyphNameRule rule, ConvertedPage& taken)
{
    // A page recognised, or drawn whole, has no text to read alone.
    if (taken.page || taken.error != kPageGivenUp || job_.ocr || FormatTraitsOf(job_.format).rendersPages)
        return;
    SetGlyphNameRule(rule);
    ConvertedPage alone = ConvertHere(i, true);
    if (alone.page)
        taken = std::move(alone);
}

ConvertedPage CFileConversion::ConvertHere(size_t i, bool textAlone)
{
    // Every writer is done with a page once it is added (what a document
    // needs at its end waits in the writer's spool files): the page goes
    // when the page's step ends, so that memory does not grow with the
    // page count. Its share of the text budget goes with it, as on the
    // page threads: files converted beside this one wait while it is
    // written.
    TextMemory::PageScope textShare;
    // The areas the page before borrowed go with it: only this page's are kept.
    kept_.clear();
    kept_.emplace_back();
    ConvertedPage taken;
    taken.page = run_.scheduler.Converter().Convert(Engine(), job_, job_.pageList[i], detectTables_, kept_.back(),
                                                    taken.error, textAlone);
    taken.hasText = HasText(taken.page.get());
    taken.textShare = textShare.Keep();
    return taken;
}

std::optional<int> CFileConversion::Begin()
{
    const ConversionJob& job = job_;
    const int format = job.format;
    DocumentWriter* writer = writer_;
    if (!writer) {
        const std::wstring name = OutputFormatName(format);
        return Fail(L"this build has no writer for " + (name.empty() ? L"format " + std::to_wstring(format) : name) +
                    L" output");
    }
    if (n_ > 0 && !run_.scheduler.Converter().CanConvert())
        return Fail(L"this build has no page conversion");
    // Where a write of this job fails, and why, is noted from here on.
    ClearWriteFailure();
    if (IsFolderOutput(format)) {
        std::filesystem::path made;
        if (!MakeNewFolderBeside(WidePathToFilesystem(job.outputPath), made))
            return Fail(L"the output folder cannot be made beside " + job.outputPath + SystemReason(errno));
        building_ = PathBytesToWide(made.native());
        writerJob_.outputPath = building_;
    }
    if (!writer->Begin(writerJob_, static_cast<int>(n_), run_.tempFolder, run_.programFolder)) {
        StopPages();
        writer->Abandon();
        return Fail(L"the output cannot be started: " + WriterErrorText());
    }
    begun_.store(true, std::memory_order_release);
    if (started_)
        started_->begun.store(true, std::memory_order_release);
    // The next file's page thread opens its document now, while this file's
    // pages convert, and converts as soon as the last of them is done.
    if (run_.inTurn)
        run_.scheduler.StartNextPages(job);
    if (parallel_ && !lent_)
        run_.scheduler.GoNextPagesAfter(*parallel_);
    return std::nullopt;
}

std::optional<int> CFileConversion::ConvertPages()
{
    for (size_t i = 0; i < n_; ++i) {
        if (const std::optional<int> stopped = ConvertPage(i))
            return stopped;
    }
    run_.outcome.pagesFailed = lostPages_;
    // A document none of whose pages converts gave nothing: that is a
    // failure, whatever an empty package would look like.
    if (n_ > 0 && run_.outcome.pagesWritten == 0) {
        // Pages refused only for the text they hold are too large, and
        // pages lost for want of memory were too large for the machine, not
        // damaged: the file is called damaged when a page was lost otherwise.
        return Abandon(CONVERT_FAILED, std::wstring(L"no page could be converted") +
                                           (lostForSize_ ? L"" : L": the file is damaged") +
                                           ReasonsText(lostReasons_, n_ > 1));
    }
    // Every page written came out empty for a reason (recognition missing or
    // failing on each): the output holds nothing of the file, and saying
    // "done" would hide why.
    if (n_ > 0 && emptyReasons_.count == run_.outcome.pagesWritten) {
        // The first pages of both kinds hold the first few of all.
        std::vector<PageReason> reasons = lostReasons_.first;
        reasons.insert(reasons.end(), emptyReasons_.first.begin(), emptyReasons_.first.end());
        std::sort(reasons.begin(), reasons.end(),
                  [](const PageReason& a, const PageReason& b) { return a.page < b.page; });
        long long count = lostReasons_.count + emptyReasons_.count;
        // One reason for every page (no module, no language data) is said once.
        if (oneReason_)
            count = 1;
        reasons.resize(std::min<size_t>(reasons.size(), std::min<long long>(count, PageReasons::kShown)));
        return Abandon(CONVERT_FAILED, L"no page could be recognised" + ReasonsText(reasons, count, count > 1));
    }
    return std::nullopt;
}

// What a page written may carry besides its content, the pages of the file
// that carried it, and how the file's message says it of them, in the order
// the message says them.
struct CFileConversion::PageNote {
    bool (*carries)(const nsPDFData::CTextPage& page);
    PageRuns CFileConversion::*pages;
    const wchar_t* said;
};

const CFileConversion::PageNote CFileConversion::kPageNotes[] = {
    {[](const nsPDFData::CTextPage& page) { return page.simplified; }, &CFileConversion::simplifiedPages_,
     L" too large: converted at a lower resolution"},
    {[](const nsPDFData::CTextPage& page) { return page.picturesLeftOut > 0; }, &CFileConversion::leftOutPages_,
     L": a picture too large to decode was left out"},
    {[](const nsPDFData::CTextPage& page) { return page.picturesUndecodable > 0; },
     &CFileConversion::undecodablePages_, L": a picture that cannot be decoded was left out"},
    {[](const nsPDFData::CTextPage& page) { return page.picturesWithoutRoom > 0; },
     &CFileConversion::withoutRoomPages_,
     L": a picture that did not fit in memory beside the rest of the page was left out"},
    {[](const nsPDFData::CTextPage& page) { return page.fontsDamaged > 0; }, &CFileConversion::damagedFontPages_,
     L": a font that cannot be read was replaced by a substitute"},
    {[](const nsPDFData::CTextPage& page) { return page.fontsUndrawn > 0; }, &CFileConversion::undrawnFontPages_,
     L": a font whose glyphs cannot be read was drawn without them"},
    {[](const nsPDFData::CTextPage& page) { return page.fontsWidthsMended > 0; },
     &CFileConversion::mendedWidthPages_, L": a font whose widths cannot place its glyphs was set with widths that can"},
    {[](const nsPDFData::CTextPage& page) { return page.patternsSelfPainting > 0; },
     &CFileConversion::selfPaintingPages_, L": a pattern that paints with itself was left out inside itself"},
    {[](const nsPDFData::CTextPage& page) { return page.shadingsLeftOut > 0; },
     &CFileConversion::shadingLeftOutPages_, L": a shading too large to compute was left out"},
    {[](const nsPDFData::CTextPage& page) { return page.coloursLeftOut > 0; },
     &CFileConversion::colourLeftOutPages_,
     L": a colour too large to compute was left out, with what was painted in it"},
    {[](const nsPDFData::CTextPage& page) { return page.picturesApproximated > page.picturesApproximatedRoughly; },
     &CFileConversion::approximatedPages_,
     L": a picture of too many colours to compute was drawn in colours close to its own"},
    {[](const nsPDFData::CTextPage& page) { return page.picturesApproximatedRoughly > 0; },
     &CFileConversion::roughlyApproximatedPages_,
     L": a picture of too many colours to compute was drawn in approximated colours, which may be far from its own"},
    {[](const nsPDFData::CTextPage& page) { return page.drawingCut && !page.drawingTimedOut && !page.textKept; },
     &CFileConversion::cutPages_, L": too much to draw: the page was cut short"},
    {[](const nsPDFData::CTextPage& page) { return page.drawingCut && !page.drawingTimedOut && page.textKept; },
     &CFileConversion::cutTextKeptPages_, L": too much to draw: the page was cut short, its text kept"},
    {[](const nsPDFData::CTextPage& page) { return page.drawingTimedOut && !page.textKept; },
     &CFileConversion::slowPages_, L": too long to draw: the page was cut short"},
    {[](const nsPDFData::CTextPage& page) { return page.drawingTimedOut && page.textKept; },
     &CFileConversion::slowTextKeptPages_, L": too long to draw: the page was cut short, its text kept"},
    {[](const nsPDFData::CTextPage& page) { return page.drawingLeftOut; }, &CFileConversion::leftOutDrawingPages_,
     L": its graphics state saved too deep to draw: its drawing was left out, its text kept"},
    {[](const nsPDFData::CTextPage& page) { return page.drawingGivenUp; }, &CFileConversion::givenUpPages_,
     L": one step of the PDF library ran past its time: the page was given up, its text kept"},
    {[](const nsPDFData::CTextPage& page) { return page.textCut && !page.textCutAtGlyphs; },
     &CFileConversion::textCutPages_, L": too much text: the page was cut short after its first 150000 pieces of text"},
    {[](const nsPDFData::CTextPage& page) { return page.textCutAtGlyphs; }, &CFileConversion::glyphsCutPages_,
     L": too much text: the page was cut short within its first 2000000 characters of text"},
};

std::optional<int> CFileConversion::ConvertPage(size_t i)
{
    ConvertedPage taken = TakePage(i);
    if (const std::optional<int> stopped = Progress(2 * i + 1))
        return stopped;
    if (const std::optional<int> failed = WritePage(i, taken))
        return failed;
    if (parallel_)
        parallel_->Release(std::move(taken));
    return Progress(2 * i + 2);
}

std::optional<int> CFileConversion::Progress(size_t step)
{
    run_.report(ConversionStatus{job_.fileIndex, CONVERT_PROGRESS, Fraction(step, 2 * n_), {}});
    if (run_.stop())
        return Abandon(CONVERT_CANCELLED, {});
    return std::nullopt;
}

ConvertedPage CFileConversion::TakePage(size_t i)
{
    ConvertedPage taken;
    if (parallel_) {
        taken = parallel_->Take(i);
        if (!parallel_->EngineLeft()) {
            KeepTextOfPageGivenUp(i, parallel_->KnownRule(), taken);
        } else if (const std::optional<GlyphNameRule> rule = GoOnWithAFreshEngine()) {
            KeepTextOfPageGivenUp(i, *rule, taken);
            LendTheEngineFrom(i + 1, *rule);
        }
    } else {
        taken = ConvertHere(i, false);
    }
    // The next file's pages, started when this file began, convert at the
    // latest once this file's last page is taken: while its last pages
    // are written and its output finished.
    if (i + 1 == n_ && run_.inTurn)
        run_.scheduler.GoNextPages();
    if (run_.inTurn)
        run_.scheduler.TopUpAheadIfEnded();
    if (taken.hasText)
        suspectedScanned_ = false;
    return taken;
}

std::optional<int> CFileConversion::WritePage(size_t i, ConvertedPage& taken)
{
    const int page = job_.pageList[i];
    nsPDFData::CTextPage* converted = taken.page.get();
    const auto notWritten = [page](const std::wstring& why) {
        return L"page " + std::to_wstring(page) + L" cannot be written: " + why;
    };
    // A page rendered whose image could not be written lost nothing of its
    // file: the disk is full or the file too large, and the output cannot be
    // made, as when the writer cannot write a page.
    if (!converted && IsPageImageWriteFailure(taken.error))
        return Abandon(CONVERT_FAILED, notWritten(Utf8ToWString(taken.error)));
    NoteReason(page, converted != nullptr, std::move(taken.error));
    if (!converted) {
        ++lostPages_;
        failedPages_.Add(page);
        return std::nullopt;
    }
    if (!writer_->AddPage(*converted, static_cast<int>(i) + 1, std::move(taken.prepared)))
        return Abandon(CONVERT_FAILED, notWritten(WriterErrorText()));
    ++run_.outcome.pagesWritten;
    for (const PageNote& note : kPageNotes) {
        if (note.carries(*converted))
            (this->*note.pages).Add(page);
    }
    return std::nullopt;
}

void CFileConversion::NoteReason(int page, bool converted, std::string reason)
{
    if (!converted && (reason.empty() || !IsTooMuchTextReason(reason))) {
        lostOnlyForText_ = false;
        // A page given up took too long, which says nothing of damage either.
        lostForSize_ = lostForSize_ && (IsNotEnoughMemoryReason(reason) || reason == kPageGivenUp);
    }
    if (reason.empty())
        return;
    if (firstReason_.empty())
        firstReason_ = reason;
    else if (reason != firstReason_)
        oneReason_ = false;
    if (converted)
        emptyPages_.Add(page);
    (converted ? emptyReasons_ : lostReasons_).Add(PageReason{page, std::move(reason)});
}

std::optional<int> CFileConversion::Finish()
{
    const ConversionJob& job = job_;
    // Every page is written: the page threads' engines and pages are let go
    // on a thread of their own while the writer finishes the output.
    std::thread closing;
    // The worker's page thread is done with a file lent its engine at once.
    if (lent_)
        StopPages();
    if (parallel_) {
        try {
            closing = std::thread([pages = std::move(parallel_)]() mutable { pages.reset(); });
        } catch (const std::system_error&) {
            StopPages();
        }
    }
    const bool finished = writer_->Finish();
    if (closing.joinable())
        closing.join();
    if (!finished)
        return Abandon(CONVERT_FAILED, L"the output cannot be written: " + WriterErrorText());
    // The output takes its name now; another batch may have taken it meanwhile.
    std::vector<std::string> brought;
    std::wstring placedElsewhere =
        IsFolderOutput(job.format) ? ClaimOutputFolder(building_, job.outputPath, &brought)
                                    : writer_->PlacedOutputPath();
    if (IsFolderOutput(job.format) && placedElsewhere.empty()) {
        const int why = errno;
        StopPages();
        Engine().CloseDocument();
        RemoveOutput(job, building_);
        // A stop ends a claim that goes entry by entry (StopClaimsInProgress).
        if (why == ECANCELED && run_.stop())
            return CONVERT_CANCELLED;
        message_ = L"the output folder cannot be named " + job.outputPath + SystemReason(why);
        return CONVERT_FAILED;
    }
    if (placedElsewhere == job.outputPath)
        placedElsewhere.clear();
    const std::wstring placed = placedElsewhere.empty() ? job.outputPath : placedElsewhere;
    Engine().CloseDocument();
    kept_.clear();

    if (run_.stop()) {
        RemoveOutput(job, building_, placed, brought);
        return CONVERT_CANCELLED;
    }
    if (!OutputExists(job, placed)) {
        RemoveOutput(job, building_, IsFolderOutput(job.format) ? placed : std::wstring(), brought);
        message_ = L"the output was not written";
        return CONVERT_FAILED;
    }
    placedElsewhere_ = std::move(placedElsewhere);
    return std::nullopt;
}

int CFileConversion::Report()
{
    run_.outcome.placedOutput = placedElsewhere_;
    run_.outcome.suspectedScanned = suspectedScanned_;
    std::wstring& message = message_;
    if (lostPages_ > 0)
        message = PagesText(failedPages_) + L" could not be converted" + ReasonsText(lostReasons_, lostPages_ > 1);
    if (missingPages_ > 0) {
        if (!message.empty())
            message += L"; ";
        message += PagesCountText(missingPages_) + L" the document declares could not be found";
    }
    if (!countNotes_.empty()) {
        if (!message.empty())
            message += L"; ";
        message += countNotes_;
    }
    if (!emptyPages_.Empty()) {
        if (!message.empty())
            message += L"; ";
        message += PagesText(emptyPages_) + L" came out empty" + ReasonsText(emptyReasons_, emptyPages_.Count() > 1);
    }
    for (const PageNote& note : kPageNotes) {
        const PageRuns& pages = this->*note.pages;
        if (pages.Empty())
            continue;
        if (!message.empty())
            message += L"; ";
        message += PagesText(pages) + note.said;
    }
    return CONVERT_DONE;
}

std::wstring CFileConversion::WriterErrorText() const
{
    std::wstring text = writer_ ? writer_->ErrorText() : std::wstring();
    if (building_.empty())
        return text;
    for (std::size_t at = text.find(building_); at != std::wstring::npos;
         at = text.find(building_, at + job_.outputPath.size()))
        text.replace(at, building_.size(), job_.outputPath);
    return text;
}
