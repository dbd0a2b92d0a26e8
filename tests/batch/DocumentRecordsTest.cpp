/*
 * Checks the in-memory record of a document, the list that owns such records, and the conversion
 * job built from one. A record is first given its page count, because areas for pages past that
 * count are dropped; areas, rotations and undetected bits follow, and are read back directly or as
 * the copies the list hands out. Applying one page's tables to the others takes the page and its
 * measurements from a preview layout, played here by FixedLayout. The tests with a billion pages
 * hold the record to storing only what differs from page to page.
 */
#include "batch/ConversionBatch.h"
#include "batch/DocumentItem.h"
#include "batch/DocumentList.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The 10 by 10 box fits a Letter page at the default position, so copies of it are cut only where
// a test changes the box or the page size.
std::unique_ptr<PageArea> Area(int page, int kind)
{
    auto area = std::make_unique<PageArea>();
    area->page = page;
    area->areaKind = kind;
    area->width = 10;
    area->height = 10;
    return area;
}

// An area counts only if it also carries the number of the page it lies on: a copy from page 2 to
// page 1 that still said 2 would be missed here and fail the test.
int CountKind(const CDocumentItem& item, int page, int kind)
{
    int count = 0;
    for (const auto& area : item.pageAreas.CopyAreas(static_cast<size_t>(page - 1)))
        count += area->areaKind == kind && area->page == page;
    return count;
}

// Each page's undetected bit, as the record answers for it.
std::vector<bool> UndetectedBits(const CDocumentItem& item)
{
    // Asks page by page, since the record may hold bits for a few pages only. The result has one
    // entry per page, so this suits small documents alone.
    std::vector<bool> bits;
    for (size_t index = 0; index < item.undetectedPages.size(); ++index)
        bits.push_back(item.undetectedPages[index]);
    return bits;
}

TEST(DocumentItem, SizeTexts)
{
    // Sizes on either side of each change of unit. Kilobytes are cut, not rounded: 1048575 / 1024
    // is 1023.99 and reads 1023. Megabytes keep one decimal: 1572864 / 1048576 is 1.5.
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
    // At 19 characters the name is shortened to its first 8 and last 10 around three dots, so here
    // only the "i" goes.
    EXPECT_EQ(item.GetShortOutputName(), L"abcdefgh...jklmnopqrs");
    // Without a slash the whole path is the file name.
    item.SetOutputPath(L"plain.docx");
    EXPECT_EQ(item.outputFileName, L"plain.docx");

    // A ready record shows its format and a finished one its output name, here the plain.docx set
    // above; the other states have fixed texts.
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
    // Mutable because the const PageAtViewCenter records its argument here; -1 means it was not
    // asked yet.
    mutable float askedViewHeight = -1;
    void GetContentSize(float& width, float& height) const override { width = 612, height = 1594; }
    void GetScrollPosPoints(float& x, float& y) const override { x = 3, y = 250; }
    // Adds the page to x and doubles y, so that a lost or swapped argument shows: 10, 20 on page 2
    // gives 12, 40.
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
    // Letter pages around the pages given, without asking every page of a
    // document of a billion.
    std::shared_ptr<const PageSizeRuns> PageSizes(int pageCount) const override
    {
        const PageSizeRuns::Size letter{612, 792};
        std::vector<PageSizeRuns::Piece> pieces;
        // The first page not yet covered by a piece. It is 64 bits wide, so the run lengths below
        // are worked out in 64 bits too.
        long long next = 1;
        for (const auto& [page, box] : boxes) {
            // The map runs in page order, so once one box lies past the count all later ones do
            // too.
            if (page > pageCount)
                break;
            // The Letter pages between the last box and this one, then the page itself. Boxes for
            // pages 2, 3 and 4 of 4 give one Letter page, page 2, a run of 0, page 3, a run of 0,
            // page 4 and a last run of 4 - 5 + 1 = 0.
            PageSizeRuns::Append(pieces, {page - next, -1, letter});
            PageSizeRuns::Append(pieces, {1, -1, {box.width, box.height}});
            next = page + 1;
        }
        PageSizeRuns::Append(pieces, {pageCount - next + 1, -1, letter});
        auto sizes = std::make_shared<PageSizeRuns>();
        sizes->SetPages(sizes->Fold(std::move(pieces)));
        return sizes;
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

    // Starting from -1 tells a zero that was written from a variable that was left alone.
    float a = -1, b = -1;
    // Without a layout every answer is zero.
    item.GetPreviewContentSize(a, b);
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(0.0f, 0.0f));
    // The assignments reset both variables and yield them as references, so the call still writes
    // into a and b.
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
    // The layout was declared after the item and is destroyed before it, so it is detached while
    // both are alive.
    item.SetPreviewLayout(nullptr);
}

TEST(DocumentItem, AreasAndDetectionBits)
{
    CDocumentItem item;
    item.SetPageCount(3);
    FixedLayout layout;
    layout.centrePage = 2;
    ASSERT_EQ(UndetectedBits(item), std::vector<bool>({true, true, true}));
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
    // Page 1 still has no table and page 3 only the one it was given.
    EXPECT_EQ(CountKind(item, 1, AREA_TABLE), 0);
    EXPECT_EQ(CountKind(item, 3, AREA_TABLE), 1);

    item.SetPreviewLayout(&layout);
    item.ApplyTableAreasToAllPages(500);
    // The view height reaches the layout unchanged, and the page it answers, 2, becomes the model.
    EXPECT_EQ(layout.askedViewHeight, 500.0f);
    // Both tables of page 2 arrive, beside the image page 1 already had.
    EXPECT_EQ(CountKind(item, 1, AREA_TABLE), 2);
    EXPECT_EQ(CountKind(item, 1, AREA_IMAGE), 1);
    EXPECT_EQ(CountKind(item, 3, AREA_TABLE), 2);  // its own table replaced
    EXPECT_EQ(CountKind(item, 3, AREA_IMAGE), 1);
    EXPECT_EQ(UndetectedBits(item), std::vector<bool>({false, false, false}));

    // A source page without tables leaves every other page without any.
    item.pageAreas[1].clear();
    item.ApplyTableAreasToAllPages(500);
    // Counts cannot be negative, so a sum of 0 means 0 on both pages.
    EXPECT_EQ(CountKind(item, 1, AREA_TABLE) + CountKind(item, 3, AREA_TABLE), 0);

    item.DeleteAllAreas();
    // Deleting empties the lists but keeps one per page.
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
    // The model spans 20 to 60 down the page. Page 2 is 30 high and keeps 20 to 30, a height of
    // 10; page 3 ends at 15, above the model; page 4 has an empty box and takes the copy uncut.
    layout.boxes = {{2, {0, 0, 612, 30}}, {3, {0, 0, 612, 15}}, {4, {}}};
    item.SetPreviewLayout(&layout);
    auto model = Area(1, AREA_TABLE);
    model->y = 20;
    model->height = 40;
    item.AddArea(std::move(model));
    item.AddArea(Area(3, AREA_TABLE));  // replaced, though no copy fits

    // Names the model page itself, so the layout is needed for page sizes only, not for the view's
    // centre.
    item.ApplyTableAreasOfPage(1);
    // Asserted, not just expected, because the next line reads the first area.
    ASSERT_EQ(CountKind(item, 2, AREA_TABLE), 1);
    EXPECT_EQ(item.pageAreas[1][0]->Box(), (RectF{0, 20, 10, 10}));
    EXPECT_EQ(CountKind(item, 3, AREA_TABLE), 0);
    EXPECT_FALSE(item.undetectedPages[2]);
    ASSERT_EQ(CountKind(item, 4, AREA_TABLE), 1);
    EXPECT_EQ(item.pageAreas[3][0]->Box(), (RectF{0, 20, 10, 40}));
    // The model is not changed by the cutting of its copies.
    EXPECT_EQ(item.pageAreas[0][0]->Box(), (RectF{0, 20, 10, 40}));

    // A page the document lacks is no model.
    item.ApplyTableAreasOfPage(5);
    EXPECT_EQ(CountKind(item, 2, AREA_TABLE), 1);
    item.SetPreviewLayout(nullptr);
}

// The index is what the list finds a record by; the caller chooses it, and appending keeps it.
std::unique_ptr<CDocumentItem> Item(int index, int format = FORMAT_DOCX)
{
    auto item = std::make_unique<CDocumentItem>();
    item->index = index;
    item->format = format;
    return item;
}

// A document that declares a billion pages: its record holds what its pages
// were given, whatever the count.
constexpr int kBillionPages = 1000000000;

TEST(DocumentItem, AHugeCountHoldsOnlyThePagesGivenState)
{
    CDocumentList list;
    CDocumentItem* item = list.Append(Item(1));
    item->SetPageCount(kBillionPages);
    EXPECT_EQ(item->pageCount, kBillionPages);
    EXPECT_EQ(item->pageAreas.size(), static_cast<size_t>(kBillionPages));
    // Setting the count alone stores nothing for any page, though size() answers the full billion.
    EXPECT_TRUE(item->pageAreas.HeldLists().empty());
    EXPECT_EQ(item->pageRotations.HeldCount() + item->undetectedPages.HeldCount(), 0u);

    struct Given {
        int page;
        int kind;
        int rotation;
    };
    // The first, a middle and the last page. The middle one has an image and no rotation, so it
    // holds an area list but neither a rotation nor a bit of its own.
    const std::vector<Given> given = {
        {1, AREA_TABLE, 90}, {500000000, AREA_IMAGE, 0}, {kBillionPages, AREA_TABLE, 270}};
    for (const Given& g : given) {
        item->AddArea(Area(g.page, g.kind));
        item->pageRotations[static_cast<size_t>(g.page - 1)] = g.rotation;
    }
    item->AddArea(Area(kBillionPages + 1, AREA_TABLE));  // past the count: dropped
    EXPECT_EQ(item->pageAreas.HeldLists().size(), given.size());
    EXPECT_EQ(item->pageRotations.HeldCount(), 2u);   // a rotation of 0 is every page's
    EXPECT_EQ(item->undetectedPages.HeldCount(), 2u); // the pages with a table

    for (const Given& g : given) {
        SCOPED_TRACE(g.page);
        // The first argument is the record's index in the list, the second the page, counted from
        // 1.
        const PageSnapshot copy = list.CopyPageState(1, g.page);
        ASSERT_EQ(copy.areas.size(), 1u);
        EXPECT_EQ(copy.areas[0]->areaKind, g.kind);
        EXPECT_EQ(copy.areas[0]->page, g.page);
        EXPECT_EQ(copy.rotation, g.rotation);
        EXPECT_EQ(copy.undetected, g.kind != AREA_TABLE);
    }
    // A page that was given nothing answers with the defaults: no areas, no rotation, still
    // undetected.
    const PageSnapshot untouched = list.CopyPageState(1, 123456789);
    EXPECT_TRUE(untouched.areas.empty());
    EXPECT_EQ(untouched.rotation, 0);
    EXPECT_TRUE(untouched.undetected);
    EXPECT_TRUE(list.CopyPageState(1, kBillionPages + 1).areas.empty());

    // A rotation turned back to 0 and a count set again after a password
    // keep what the pages hold and nothing more.
    item->pageRotations[0] = 0;
    list.SetPasswords(1, L"", L"", kBillionPages);
    // Of the rotations 90 and 270 only the 270 of the last page is left.
    EXPECT_EQ(item->pageRotations.HeldCount(), 1u);
    EXPECT_EQ(item->pageAreas.HeldLists().size(), given.size());
    // Cutting the document to 2 pages drops the state of the pages beyond. Page 1 keeps its area
    // list and its cleared bit, and its rotation is 0 by now, so the two counts add up to 0 + 1.
    item->SetPageCount(2);
    EXPECT_EQ(item->pageAreas.HeldLists().size(), 1u);
    EXPECT_EQ(item->pageRotations.HeldCount() + item->undetectedPages.HeldCount(), 1u);
}

TEST(DocumentItem, LayoutAppliedToAllPagesOfAHugeDocumentIsOneSharedSet)
{
    CDocumentList list;
    CDocumentItem* item = list.Append(Item(1));
    item->SetPageCount(kBillionPages);
    FixedLayout layout;
    layout.centrePage = 7;
    item->SetPreviewLayout(&layout);
    item->AddArea(Area(7, AREA_TABLE));
    item->AddArea(Area(7, AREA_TABLE));
    item->AddArea(Area(7, AREA_IMAGE));
    // Adding the tables cleared this bit. It is set again so that the model differs from the pages
    // that receive its tables.
    item->undetectedPages[6] = true;  // the model keeps its own bit
    item->AddArea(Area(3, AREA_IMAGE));
    item->AddArea(Area(9, AREA_TABLE));

    item->ApplyTableAreasToAllPages(500);
    // No page took a list of its own: only the three given pages hold one.
    EXPECT_EQ(item->pageAreas.HeldLists().size(), 3u);
    // The model's two tables are stored once for all pages that show them; its image is not among
    // them.
    EXPECT_EQ(item->pageAreas.SharedTables().size(), 2u);
    // Every other page is now detected, so only the model's bit differs and has to be held.
    EXPECT_EQ(item->undetectedPages.HeldCount(), 1u);

    struct Expected {
        int page;
        int tables;
        int images;
        bool undetected;
    };
    // Page 3 keeps its image beside the shared tables, and page 9 has lost its own table to them.
    // Page 1 and the last page hold no list and still answer with the shared set.
    for (const Expected& e : {Expected{7, 2, 1, true}, Expected{3, 2, 1, false}, Expected{9, 2, 0, false},
                              Expected{1, 2, 0, false}, Expected{kBillionPages, 2, 0, false}}) {
        SCOPED_TRACE(e.page);
        EXPECT_EQ(CountKind(*item, e.page, AREA_TABLE), e.tables);
        EXPECT_EQ(CountKind(*item, e.page, AREA_IMAGE), e.images);
        const PageSnapshot copy = list.CopyPageState(1, e.page);
        // A snapshot joins a page's own areas and the shared ones, so its reader need not know
        // which is which.
        EXPECT_EQ(copy.areas.size(), static_cast<size_t>(e.tables + e.images));
        EXPECT_EQ(copy.undetected, e.undetected);
    }

    // A page changed takes copies of its own: the others keep reading the set.
    const size_t page = 41;
    // Indexing the record for writing gives page 41 its own list, filled with copies of the two
    // shared tables.
    ASSERT_EQ(item->pageAreas[page - 1].size(), 2u);
    item->pageAreas[page - 1].pop_back();
    item->pageAreas[page - 1][0]->width = 99;
    EXPECT_EQ(CountKind(*item, 41, AREA_TABLE), 1);
    EXPECT_EQ(CountKind(*item, 42, AREA_TABLE), 2);
    EXPECT_EQ(list.CopyPageState(1, 42).areas[0]->width, 10);
    // The lists of pages 3, 7 and 9, and now that of page 41.
    EXPECT_EQ(item->pageAreas.HeldLists().size(), 4u);

    // A model without tables leaves every other page without any.
    item->pageAreas[6].clear();
    item->ApplyTableAreasToAllPages(500);
    // Page 41 had a list of its own, page 3 an image beside the shared tables, and page 123456 the
    // shared set alone: the tables go in all three cases.
    EXPECT_EQ(CountKind(*item, 41, AREA_TABLE) + CountKind(*item, 3, AREA_TABLE) +
                  CountKind(*item, 123456, AREA_TABLE),
              0);
    EXPECT_EQ(CountKind(*item, 3, AREA_IMAGE), 1);

    // Every area goes, the shared ones too.
    item->ApplyTableAreasToAllPages(500);
    // The model has had no tables since it was cleared, so it gets a new one: the deletion must
    // find both a shared set and a page's own area.
    item->AddArea(Area(7, AREA_TABLE));
    item->ApplyTableAreasToAllPages(500);
    item->DeleteAllAreas();
    EXPECT_EQ(CountKind(*item, 123456, AREA_TABLE) + CountKind(*item, 7, AREA_TABLE), 0);
    item->SetPreviewLayout(nullptr);
}


// Looks up 1 to 10 only, which covers the four records used here; a higher index would go unseen.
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
        // The name keeps the first number, so that a record can still be told after renumbering.
        item->fileName = std::to_wstring(i);
        if (i == 2)
            second = item;
    }
    EXPECT_EQ(list.FindByIndex(2), second);
    EXPECT_EQ(list.FindByIndex(0), nullptr);
    EXPECT_EQ(list.FindByIndex(5), nullptr);

    // Positions count from 1, so 0 and 5 lie outside a list of four and remove nothing.
    list.RemoveAt(0);
    list.RemoveAt(5);
    EXPECT_EQ(list.Count(), 4);
    list.RemoveAt(2);
    // Removing leaves a gap in the indices; only Renumber closes it, in list order, so the record
    // named 3 becomes 2 and the one named 4 becomes 3.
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
    // The language index comes first, then the OCR switch.
    list.ApplyOcrSettingsToAll(3, 1);
    EXPECT_EQ(list.FindByIndex(1)->ocr, 1);
    EXPECT_EQ(list.FindByIndex(1)->ocrLanguageIndex, 3);
    EXPECT_EQ(list.FindByIndex(2)->ocr, 0);  // page images never take OCR
    EXPECT_EQ(list.FindByIndex(2)->ocrLanguageIndex, 1);

    list.ApplyEpubOptionsToAll(EpubOptions{0, 1, 0});
    list.ApplyCsvOptionsToAll(ExcelOptions{TABLE_DETECT_BORDERS, 1, 0, 0});
    EXPECT_EQ(list.FindByIndex(2)->epubOptions, (EpubOptions{0, 1, 0}));
    // The options go to records of every format, here one for page images, and the CSV options
    // leave the separate XLSX ones as they were.
    EXPECT_EQ(list.FindByIndex(2)->csvOptions.tableDetectMethod, TABLE_DETECT_BORDERS);
    EXPECT_EQ(list.FindByIndex(2)->xlsxOptions.tableDetectMethod, TABLE_DETECT_STRUCTURE);

    CDocumentItem* locked = list.FindByIndex(1);
    locked->locked = 1;
    list.SetPasswords(9, L"x", L"y", 5);  // nobody carries 9
    EXPECT_TRUE(locked->userPassword.empty());
    EXPECT_EQ(locked->pageCount, 0);
    // Besides the password this sets the page count, without which the area for page 2 below would
    // be dropped.
    list.SetPasswords(1, L"secret", L"", 2);
    EXPECT_EQ(locked->pageCount, 2);

    locked->AddArea(Area(2, AREA_TABLE));
    locked->pageRotations[1] = 90;
    PageSnapshot copy = list.CopyPageState(1, 2);
    ASSERT_EQ(copy.areas.size(), 1u);
    // The snapshot holds its own copy of the area, not the record's object.
    EXPECT_NE(copy.areas[0].get(), locked->pageAreas[1][0].get());
    EXPECT_EQ(copy.areas[0]->page, 2);
    EXPECT_EQ(copy.rotation, 90);
    EXPECT_FALSE(copy.undetected);
    EXPECT_TRUE(list.CopyPageState(1, 3).areas.empty());

    locked->userPassword.clear();  // locked without passwords: nothing to read
    EXPECT_TRUE(list.CopyPageState(1, 2).areas.empty());
    // The record still has its rotation of 90, but none of it is given out while the password is
    // missing.
    EXPECT_EQ(list.CopyPageState(1, 2).rotation, 0);
}

TEST(ConversionJobBuilder, CopiesTheOptionsOfItsFormat)
{
    struct Case {
        int format;
        int ocr;
        unsigned char expectedOcr;
    };
    // OCR travels as 0 or 1, so 5 arrives as 1, and the EPUB and image jobs drop it even when the
    // record asks for it.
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
        // Options of several formats are set on each record, so the checks below show that a job
        // takes those of its own format and leaves the others at 0.
        item.xlsxOptions.oneSheet = 1;
        item.imageResolution = 150;
        // A switch, not a number: 7 arrives in the text job as 1.
        item.txtPageNumbers = 7;
        item.userPassword = L"pw";  // not locked: no password travels
        const ConversionJob job = BuildConversionJob(item, L"/nonexistent-output");
        EXPECT_EQ(job.ocr, c.expectedOcr);
        EXPECT_EQ(job.ocrLanguage, "eng");
        EXPECT_EQ(job.pageList, std::vector<int>({2, 3}));
        EXPECT_EQ(job.fileIndex, 4);
        EXPECT_EQ(job.title, L"in");
        EXPECT_EQ(job.outputPath, L"/nonexistent-output/in" + OutputFormatExtension(c.format));
        // Building the job also writes the chosen path back into the record, so the two agree.
        EXPECT_EQ(item.outputPath, job.outputPath);
        EXPECT_TRUE(job.userPassword.empty());
        EXPECT_EQ(job.excelOptions.oneSheet, c.format == FORMAT_XLSX ? 1 : 0);
        EXPECT_EQ(job.imageResolution, c.format == FORMAT_IMAGE ? 150 : 0);
        EXPECT_EQ(job.txtPageNumbers, c.format == FORMAT_TXT ? 1 : 0);
        EXPECT_EQ(job.tableByStructure + job.tableByData, 0);
    }
}

}  // namespace
