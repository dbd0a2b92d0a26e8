#include "batch/ConversionBatch.h"
#include "batch/DocumentItem.h"
#include "batch/DocumentList.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

std::unique_ptr<PageArea> Area(int page, int kind)
{
    auto area = std::make_unique<PageArea>();
    area->page = page;
    area->areaKind = kind;
    area->width = 10;
    area->height = 10;
    return area;
}

int CountKind(const CDocumentItem& item, int page, int kind)
{
    int count = 0;
    for (const auto& area : item.pageAreas[page - 1])
        count += area->areaKind == kind && area->page == page;
    return count;
}

TEST(DocumentItem, SizeTexts)
{
    const std::vector<std::pair<std::int64_t, std::wstring>> cases = {
        {0, L"0 BYTE"},          {1023, L"1023 BYTE"},   {1024, L"1 KB"},
        {1048575, L"1023 KB"},   {1048576, L"1.0 MB"},   {1572864, L"1.5 MB"},
        // Files past 2 GiB keep their size.
        {5368709120LL, L"5120.0 MB"},
    };
    CDocumentItem item;
    EXPECT_EQ(item.sizeText, L"Unknown");
    for (const auto& [size, text] : cases) {
        item.SetFileSizeText(size);
        EXPECT_EQ(item.sizeText, text) << size;
    }
}

TEST(DocumentItem, OutputNameAndStatusTexts)
{
    CDocumentItem item;
    item.SetOutputPath(L"/out/abcdefghijklmnopqr");  // 18 characters
    EXPECT_EQ(item.outputFileName, L"abcdefghijklmnopqr");
    EXPECT_EQ(item.GetShortOutputName(), L"abcdefghijklmnopqr");
    item.SetOutputPath(L"/out/abcdefghijklmnopqrs");
    EXPECT_EQ(item.GetShortOutputName(), L"abcdefgh...jklmnopqrs");
    item.SetOutputPath(L"plain.docx");
    EXPECT_EQ(item.outputFileName, L"plain.docx");

    const std::vector<std::pair<DocumentStatus, std::wstring>> texts = {
        {DOC_STATUS_READY, L"docx"},   {DOC_STATUS_WAITING, L"Waiting..."}, {DOC_STATUS_SKIPPED, L"Skipped"},
        {DOC_STATUS_CONVERTING, L"Converting"}, {DOC_STATUS_DONE, L"plain.docx"}, {DOC_STATUS_FAILED, L"Failed"},
    };
    for (const auto& [status, text] : texts) {
        item.SetStatusText(status);
        EXPECT_EQ(item.statusText, text) << status;
    }
}

// A preview layout whose view centre lies on a page the test chooses, with
// fixed sizes and a mapping that shows what it was asked.
class FixedLayout : public PreviewLayoutView {
public:
    int centrePage = 1;
    mutable float askedViewHeight = -1;
    void GetContentSize(float& width, float& height) const override { width = 612, height = 1594; }
    void GetScrollPosPoints(float& x, float& y) const override { x = 3, y = 250; }
    void ViewToPage(int viewX, int viewY, int page, float& x, float& y) const override
    {
        x = static_cast<float>(viewX + page);
        y = static_cast<float>(viewY * 2);
    }
    int PageAtViewCenter(float viewHeight) const override
    {
        askedViewHeight = viewHeight;
        return centrePage;
    }
    // Letter pages unless the test gives a page's box; an empty box is a
    // page the layout could not measure.
    std::map<int, RectF> boxes;
    RectF PageBox(int page) const override
    {
        const auto found = boxes.find(page);
        return found != boxes.end() ? found->second : RectF{0, 0, 612, 792};
    }
};

TEST(DocumentItem, CopiesItsTextsAndForwardsToItsPreviewLayout)
{
    CDocumentItem item;
    item.inputPath = L"/in/a.pdf";
    item.SetOutputPath(L"/out/a.docx");
    item.pageRangeText = L"1,3-5";
    item.fontName = L"Arial";
    EXPECT_EQ(item.GetInputPath(), L"/in/a.pdf");
    EXPECT_EQ(item.GetOutputPath(), L"/out/a.docx");
    EXPECT_EQ(item.GetPageRangeText(), L"1,3-5");
    EXPECT_EQ(item.GetFontName(), L"Arial");

    float a = -1, b = -1;
    // Without a layout every answer is zero.
    item.GetPreviewContentSize(a, b);
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(0.0f, 0.0f));
    item.GetPreviewScrollPosPoints(a = -1, b = -1);
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(0.0f, 0.0f));
    item.PreviewViewToPage(10, 20, 2, a = -1, b = -1);
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(0.0f, 0.0f));

    FixedLayout layout;
    item.SetPreviewLayout(&layout);
    item.GetPreviewContentSize(a, b);
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(612.0f, 1594.0f));
    item.GetPreviewScrollPosPoints(a, b);
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(3.0f, 250.0f));
    item.PreviewViewToPage(10, 20, 2, a, b);
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(12.0f, 40.0f));
    item.SetPreviewLayout(nullptr);
}

TEST(DocumentItem, AreasAndDetectionBits)
{
    CDocumentItem item;
    item.SetPageCount(3);
    FixedLayout layout;
    layout.centrePage = 2;
    ASSERT_EQ(item.undetectedPages, std::vector<bool>({true, true, true}));
    item.AddArea(Area(1, AREA_IMAGE));
    EXPECT_TRUE(item.undetectedPages[0]);  // an image area leaves the page undetected
    item.AddArea(Area(2, AREA_TABLE));
    EXPECT_FALSE(item.undetectedPages[1]);
    item.AddArea(Area(7, AREA_TABLE));     // a page the document lacks: dropped
    item.AddArea(Area(2, AREA_TABLE));
    item.AddArea(Area(3, AREA_TABLE));
    item.AddArea(Area(3, AREA_IMAGE));

    // Without a layout there is no page at the view's centre: nothing moves.
    item.ApplyTableAreasToAllPages(500);
    EXPECT_EQ(CountKind(item, 1, AREA_TABLE), 0);
    EXPECT_EQ(CountKind(item, 3, AREA_TABLE), 1);

    item.SetPreviewLayout(&layout);
    item.ApplyTableAreasToAllPages(500);
    EXPECT_EQ(layout.askedViewHeight, 500.0f);
    EXPECT_EQ(CountKind(item, 1, AREA_TABLE), 2);
    EXPECT_EQ(CountKind(item, 1, AREA_IMAGE), 1);
    EXPECT_EQ(CountKind(item, 3, AREA_TABLE), 2);  // its own table replaced
    EXPECT_EQ(CountKind(item, 3, AREA_IMAGE), 1);
    EXPECT_EQ(item.undetectedPages, std::vector<bool>({false, false, false}));

    // A source page without tables leaves every other page without any.
    item.pageAreas[1].clear();
    item.ApplyTableAreasToAllPages(500);
    EXPECT_EQ(CountKind(item, 1, AREA_TABLE) + CountKind(item, 3, AREA_TABLE), 0);

    item.DeleteAllAreas();
    EXPECT_EQ(item.pageAreas.size(), 3u);
    EXPECT_TRUE(item.pageAreas[0].empty());
}

// Each copy of the model is cut to the page it lands on: a strip gets the
// part on it, a page above the model's top none, a page of unknown size the
// whole copy.
TEST(DocumentItem, AppliedTableAreasAreCutToEachPage)
{
    CDocumentItem item;
    item.SetPageCount(4);
    FixedLayout layout;
    layout.boxes = {{2, {0, 0, 612, 30}}, {3, {0, 0, 612, 15}}, {4, {}}};
    item.SetPreviewLayout(&layout);
    auto model = Area(1, AREA_TABLE);
    model->y = 20;
    model->height = 40;
    item.AddArea(std::move(model));
    item.AddArea(Area(3, AREA_TABLE));  // replaced, though no copy fits

    item.ApplyTableAreasOfPage(1);
    ASSERT_EQ(CountKind(item, 2, AREA_TABLE), 1);
    EXPECT_EQ(item.pageAreas[1][0]->Box(), (RectF{0, 20, 10, 10}));
    EXPECT_EQ(CountKind(item, 3, AREA_TABLE), 0);
    EXPECT_FALSE(item.undetectedPages[2]);
    ASSERT_EQ(CountKind(item, 4, AREA_TABLE), 1);
    EXPECT_EQ(item.pageAreas[3][0]->Box(), (RectF{0, 20, 10, 40}));
    EXPECT_EQ(item.pageAreas[0][0]->Box(), (RectF{0, 20, 10, 40}));

    // A page the document lacks is no model.
    item.ApplyTableAreasOfPage(5);
    EXPECT_EQ(CountKind(item, 2, AREA_TABLE), 1);
    item.SetPreviewLayout(nullptr);
}

std::unique_ptr<CDocumentItem> Item(int index, int format = FORMAT_DOCX)
{
    auto item = std::make_unique<CDocumentItem>();
    item->index = index;
    item->format = format;
    return item;
}

std::vector<int> Indices(const CDocumentList& list)
{
    std::vector<int> result;
    for (int i = 1; i <= 10; ++i)
        if (list.FindByIndex(i))
            result.push_back(i);
    return result;
}

TEST(DocumentList, FindRemoveRenumber)
{
    CDocumentList list;
    EXPECT_EQ(list.FindByIndex(1), nullptr);
    CDocumentItem* second = nullptr;
    for (int i = 1; i <= 4; ++i) {
        CDocumentItem* item = list.Append(Item(i));
        item->fileName = std::to_wstring(i);
        if (i == 2)
            second = item;
    }
    EXPECT_EQ(list.FindByIndex(2), second);
    EXPECT_EQ(list.FindByIndex(0), nullptr);
    EXPECT_EQ(list.FindByIndex(5), nullptr);

    list.RemoveAt(0);
    list.RemoveAt(5);
    EXPECT_EQ(list.Count(), 4);
    list.RemoveAt(2);
    EXPECT_EQ(Indices(list), std::vector<int>({1, 3, 4}));
    list.Renumber();
    EXPECT_EQ(Indices(list), std::vector<int>({1, 2, 3}));
    EXPECT_EQ(list.FindByIndex(2)->fileName, L"3");
    EXPECT_EQ(list.FindByIndex(3)->fileName, L"4");
    list.RemoveAll();
    EXPECT_EQ(list.Count(), 0);
}

TEST(DocumentList, OptionsPasswordsAndPageCopies)
{
    CDocumentList list;
    list.Append(Item(1));
    list.Append(Item(2, FORMAT_IMAGE));
    list.ApplyOcrSettingsToAll(3, 1);
    EXPECT_EQ(list.FindByIndex(1)->ocr, 1);
    EXPECT_EQ(list.FindByIndex(1)->ocrLanguageIndex, 3);
    EXPECT_EQ(list.FindByIndex(2)->ocr, 0);  // page images never take OCR
    EXPECT_EQ(list.FindByIndex(2)->ocrLanguageIndex, 1);

    list.ApplyEpubOptionsToAll(EpubOptions{0, 1, 0});
    list.ApplyCsvOptionsToAll(ExcelOptions{TABLE_DETECT_BORDERS, 1, 0, 0});
    EXPECT_EQ(list.FindByIndex(2)->epubOptions, (EpubOptions{0, 1, 0}));
    EXPECT_EQ(list.FindByIndex(2)->csvOptions.tableDetectMethod, TABLE_DETECT_BORDERS);
    EXPECT_EQ(list.FindByIndex(2)->xlsxOptions.tableDetectMethod, TABLE_DETECT_STRUCTURE);

    CDocumentItem* locked = list.FindByIndex(1);
    locked->locked = 1;
    list.SetPasswords(9, L"x", L"y", 5);  // nobody carries 9
    EXPECT_TRUE(locked->userPassword.empty());
    EXPECT_EQ(locked->pageCount, 0);
    list.SetPasswords(1, L"secret", L"", 2);
    EXPECT_EQ(locked->pageCount, 2);

    locked->AddArea(Area(2, AREA_TABLE));
    locked->pageRotations[1] = 90;
    PageSnapshot copy = list.CopyPageState(1, 2);
    ASSERT_EQ(copy.areas.size(), 1u);
    EXPECT_NE(copy.areas[0].get(), locked->pageAreas[1][0].get());
    EXPECT_EQ(copy.areas[0]->page, 2);
    EXPECT_EQ(copy.rotation, 90);
    EXPECT_FALSE(copy.undetected);
    EXPECT_TRUE(list.CopyPageState(1, 3).areas.empty());

    locked->userPassword.clear();  // locked without passwords: nothing to read
    EXPECT_TRUE(list.CopyPageState(1, 2).areas.empty());
    EXPECT_EQ(list.CopyPageState(1, 2).rotation, 0);
}

TEST(ConversionJobBuilder, CopiesTheOptionsOfItsFormat)
{
    struct Case {
        int format;
        int ocr;
        unsigned char expectedOcr;
    };
    for (const Case c : {Case{FORMAT_DOCX, 1, 1}, Case{FORMAT_EPUB, 1, 0}, Case{FORMAT_IMAGE, 1, 0},
                         Case{FORMAT_XLSX, 5, 1}, Case{FORMAT_TXT, 0, 0}}) {
        SCOPED_TRACE(c.format);
        CDocumentItem item;
        item.inputPath = L"/nowhere/in.pdf";
        item.fileName = L"in.pdf";
        item.index = 4;
        item.format = c.format;
        item.ocr = c.ocr;
        item.SetPageCount(5);
        item.pageRangeText = L"2-3";
        item.xlsxOptions.oneSheet = 1;
        item.imageResolution = 150;
        item.txtPageNumbers = 7;
        item.userPassword = L"pw";  // not locked: no password travels
        const ConversionJob job = BuildConversionJob(item, L"/nonexistent-output");
        EXPECT_EQ(job.ocr, c.expectedOcr);
        EXPECT_EQ(job.ocrLanguage, "eng");
        EXPECT_EQ(job.pageList, std::vector<int>({2, 3}));
        EXPECT_EQ(job.fileIndex, 4);
        EXPECT_EQ(job.title, L"in");
        EXPECT_EQ(job.outputPath, L"/nonexistent-output/in" + OutputFormatExtension(c.format));
        EXPECT_EQ(item.outputPath, job.outputPath);
        EXPECT_TRUE(job.userPassword.empty());
        EXPECT_EQ(job.excelOptions.oneSheet, c.format == FORMAT_XLSX ? 1 : 0);
        EXPECT_EQ(job.imageResolution, c.format == FORMAT_IMAGE ? 150 : 0);
        EXPECT_EQ(job.txtPageNumbers, c.format == FORMAT_TXT ? 1 : 0);
        EXPECT_EQ(job.tableByStructure + job.tableByData, 0);
    }
}

}  // namespace
