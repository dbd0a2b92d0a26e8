#include "batch/DocumentItem.h"


#include "analysis/tables/UserAreaDetection.h"
#include "batch/DocumentList.h"
#include "engine/ConversionEngine.h"
#include "model/Encoding.h"
#include "model/TextPage.h"
#include "platform/TextMeasure.h"

#include <algorithm>
#include <charconv>

namespace {

// The list's lock when the record is in a list; none for a record alone.
std::unique_lock<std::mutex> LockAreas(const CDocumentList* list)
{
    return list != nullptr ? list->Lock() : std::unique_lock<std::mutex>();
}

// Closes the detection engine's document when the operation ends, however it ends.
struct CloseWhenDone {
    CConversionEngine& engine;
    ~CloseWhenDone() { engine.CloseDocument(); }
};

}  // namespace

CDocumentItem::CDocumentItem(int tableDetectMethod)
{
    xlsxOptions.tableDetectMethod = tableDetectMethod;
    csvOptions = xlsxOptions;
}

CDocumentItem::~CDocumentItem() = default;

CConversionEngine* CDocumentItem::OpenDetectionEngine(TextMeasureCallback measure)
{
    if (!detectionEngine) {
        detectionEngine = std::make_unique<CConversionEngine>();
        detectionMeasure = measure != nullptr ? measure : MeasureTextExtent;
    }
    const int opened = detectionEngine->OpenDocument(inputPath, WStringToChsNarrow(userPassword),
                                                     WStringToChsNarrow(ownerPassword));
    if (opened < 1) {
        detectionEngine->CloseDocument();
        return nullptr;
    }
    return detectionEngine.get();
}

bool CDocumentItem::DetectTablesOnPage(int page, TextMeasureCallback measure, const CDocumentList* list)
{
    if (page < 1 || page > static_cast<int>(pageAreas.size()))
        return false;
    CConversionEngine* engine = OpenDetectionEngine(measure);
    if (engine == nullptr)
        return false;
    const CloseWhenDone closer{*engine};
    PageOptions options;
    options.measure = detectionMeasure;
    const std::unique_ptr<nsPDFData::CTextPage> model = CConversionEngine::LoadPageWithTables(*engine, page, options);
    if (!model)
        return false;
    std::vector<std::unique_ptr<PageArea>> detected;
    for (PageArea* area : model->tables) {
        detected.emplace_back(area);
        // Rulings attached to the area belong to the page model, which goes now.
        area->attachedHorizontal.clear();
        area->attachedVertical.clear();
        area->page = page;
        area->areaKind = AREA_TABLE;
    }
    model->tables.clear();

    const auto lock = LockAreas(list);
    auto& areas = pageAreas[static_cast<size_t>(page - 1)];
    std::erase_if(areas, [page](const std::unique_ptr<PageArea>& area) {
        return area->areaKind == AREA_TABLE && area->page == page;
    });
    for (auto& area : detected)
        areas.push_back(std::move(area));
    undetectedPages.Set(static_cast<size_t>(page - 1), false);
    return true;
}

bool CDocumentItem::AnalyseArea(PageArea& area, bool byStructure, bool byData, const CDocumentList* list,
                                TextMeasureCallback measure)
{
    if (area.page < 1 || area.page > pageCount)
        return false;
    CConversionEngine* engine = OpenDetectionEngine(measure);
    if (engine == nullptr)
        return false;
    const CloseWhenDone closer{*engine};
    PageOptions options;
    options.measure = detectionMeasure;
    const std::unique_ptr<nsPDFData::CTextPage> model =
        CConversionEngine::LoadPageForAreaAnalysis(*engine, area.page, options);
    if (!model)
        return false;
    const auto lock = LockAreas(list);
    AnalyzeTableArea(area, *model, byStructure, byData);
    // The page model goes after this call: keep no pointer into it.
    area.attachedHorizontal.clear();
    area.attachedVertical.clear();
    return true;
}

void CDocumentItem::SetOutputPath(const std::wstring& path)
{
    outputPath = path;
    const size_t slash = path.rfind(L'/');
    outputFileName = slash == std::wstring::npos ? path : path.substr(slash + 1);
}

void CDocumentItem::SetPageCount(int count, int soundCount)
{
    soundPageCount = soundCount >= 0 && soundCount == count ? soundCount : -1;
    // The count comes from the engine, which counts the pages the document
    // really holds, never what its page tree announces. Setting it again
    // (after a password) keeps the state of the pages already known.
    pageCount = std::max(count, 0);
    const auto pages = static_cast<size_t>(pageCount);
    pageRotations.Resize(pages);
    pageAreas.Resize(pages);
    undetectedPages.Resize(pages);
}

void CDocumentItem::SetFileSizeText(std::int64_t size)
{
    if (size >= 1048576) {
        // Single precision, one decimal, as the size column has always shown it.
        const float megabytes = static_cast<float>(size) / 1048576.0f;
        char buffer[64];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, megabytes, std::chars_format::fixed, 1);
        sizeText.assign(buffer, result.ptr);
        sizeText += L" MB";
    } else if (size >= 1024) {
        sizeText = std::to_wstring(size / 1024) + L" KB";
    } else {
        sizeText = std::to_wstring(size) + L" BYTE";
    }
}

void CDocumentItem::SetStatusText(DocumentStatus value)
{
    switch (value) {
    case DOC_STATUS_READY: statusText = OutputFormatName(format); break;
    case DOC_STATUS_WAITING: statusText = L"Waiting..."; break;
    case DOC_STATUS_SKIPPED: statusText = L"Skipped"; break;
    case DOC_STATUS_CONVERTING: statusText = L"Converting"; break;
    case DOC_STATUS_DONE: statusText = GetShortOutputName(); break;
    case DOC_STATUS_FAILED: statusText = L"Failed"; break;
    }
}

std::wstring CDocumentItem::GetShortOutputName() const
{
    if (outputFileName.size() <= 18)
        return outputFileName;
    return outputFileName.substr(0, 8) + L"..." + outputFileName.substr(outputFileName.size() - 10);
}

void CDocumentItem::AddArea(std::unique_ptr<PageArea> area)
{
    if (!area || area->page < 1 || area->page > static_cast<int>(pageAreas.size()))
        return;
    const int page = area->page;
    if (area->areaKind == AREA_TABLE)
        undetectedPages.Set(static_cast<size_t>(page - 1), false);
    pageAreas[static_cast<size_t>(page - 1)].push_back(std::move(area));
}

void CDocumentItem::DeleteAllAreas()
{
    pageAreas.Clear();
}

void CDocumentItem::GetPreviewContentSize(float& width, float& height) const
{
    width = height = 0.0f;
    if (previewLayout)
        previewLayout->GetContentSize(width, height);
}

void CDocumentItem::GetPreviewScrollPosPoints(float& x, float& y) const
{
    x = y = 0.0f;
    if (previewLayout)
        previewLayout->GetScrollPosPoints(x, y);
}

void CDocumentItem::PreviewViewToPage(int viewX, int viewY, int page, float& x, float& y) const
{
    x = y = 0.0f;
    if (previewLayout)
        previewLayout->ViewToPage(viewX, viewY, page, x, y);
}

void CDocumentItem::ApplyTableAreasToAllPages(float viewHeight)
{
    if (previewLayout)
        ApplyTableAreasOfPage(previewLayout->PageAtViewCenter(viewHeight));
}

void CDocumentItem::ApplyTableAreasOfPage(int sourcePage)
{
    if (!previewLayout || sourcePage < 1 || sourcePage > static_cast<int>(pageAreas.size()))
        return;
    const auto source = static_cast<size_t>(sourcePage - 1);
    const bool sourceUndetected = undetectedPages.Get(source);
    undetectedPages.SetAll(false);
    undetectedPages.Set(source, sourceUndetected);
    // A model from a taller or wider page would reach past another page and
    // be drawn over the next: each copy is cut to the page it lands on, as
    // the layout measures it now (the copies are made later, maybe on the
    // worker's thread, and the layout is only borrowed). A page the layout
    // could not measure takes the copies whole.
    // The sizes are taken as the layout holds them, runs however many pages.
    pageAreas.ShareTablesOf(source, [sizes = previewLayout->PageSizes(pageCount)](PageArea& copy) {
        const PageSizeRuns::Size size = sizes->At(static_cast<long long>(copy.page) - 1);
        const RectF box{0.0f, 0.0f, size.width, size.height};
        return box.width <= 0.0f || box.height <= 0.0f || ClipAreaToPage(copy, box);
    });
}
