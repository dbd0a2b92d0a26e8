// The preview's page strip: geometry for every rotation, the page cache and
// its byte budget, failed pages, the page bound and the open-engine limit,
// on PDFs made here.
#include "ui/preview/PreviewLayout.h"

#include "model/Encoding.h"
#include "tests/support/FakeMeasure.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/SharedTreePdf.h"
#include "tests/support/TempDir.h"
#include "ui/controls/BitmapHelpers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Pages of 612 x 792, 300 x 400 and 612 x 792 points; page 1 black along its top.
void WriteThreePages(const std::filesystem::path& path)
{
    pwtest::PdfBuilder builder;
    builder.AddPage(612, 792).FillRect(0, 0, 612, 50);
    builder.AddPage(300, 400).Text(20, 40, "Second");
    builder.AddPage(612, 792).Text(20, 40, "Third");
    builder.Save(path);
}

std::unique_ptr<CDocumentItem> NewRecord(const std::filesystem::path& path, int pages)
{
    auto item = std::make_unique<CDocumentItem>();
    item->inputPath = Utf8ToWString(path.string());
    item->SetPageCount(pages);
    return item;
}

QRgb Probe(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

class PreviewLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteThreePages(dir / "three.pdf");
        item = NewRecord(dir / "three.pdf", 3);
        made = item->CreatePreviewLayout(item->inputPath, WStringToChsNarrow(item->userPassword),
                                        WStringToChsNarrow(item->ownerPassword), pwtest::FakeMeasure);
        layout = made.get();
        ASSERT_EQ(layout->PageCount(), 3);
        layout->SetZoom(72);
    }

    pwtest::TempDir dir;
    std::unique_ptr<CDocumentItem> item;
    std::unique_ptr<CPreviewLayout> made;
    CPreviewLayout* layout = nullptr;
};

TEST_F(PreviewLayoutTest, GeometryOfTheStripForEveryRotation)
{
    float w = 0, h = 0;
    layout->GetContentSize(w, h);
    EXPECT_EQ(w, 612);
    EXPECT_EQ(h, 2004);
    layout->RenderView(612, 2004);
    EXPECT_EQ(layout->PageXOffset(2), 156);
    EXPECT_EQ(layout->PageXOffset(1), 0);

    float x = 0, y = 0;
    layout->ViewToPage(256, 852, 2, x, y);
    EXPECT_FLOAT_EQ(x, 100);
    EXPECT_FLOAT_EQ(y, 50);
    item->pageRotations[1] = 180;
    layout->ViewToPage(256, 852, 2, x, y);
    EXPECT_FLOAT_EQ(x, 200);
    EXPECT_FLOAT_EQ(y, 350);
    int vx = 0, vy = 0;
    layout->PageToView(100, 50, 2, vx, vy);
    EXPECT_EQ(vx, 356);
    EXPECT_EQ(vy, 1152);

    item->pageRotations[1] = 90;
    layout->Relayout();
    layout->GetContentSize(w, h);
    EXPECT_EQ(h, 1904);
    layout->RenderView(612, 1904);
    EXPECT_EQ(layout->PageXOffset(2), 106);
    layout->ViewToPage(156 - layout->PageXOffset(2), 822, 2, x, y);
    EXPECT_FLOAT_EQ(x, 280);
    EXPECT_FLOAT_EQ(y, 50);

    EXPECT_EQ(layout->PageAtPoint(300, 797), 0);  // the gap below page 1
    EXPECT_EQ(layout->PageAtPoint(300, 100), 1);
    EXPECT_EQ(layout->PageAtPoint(300, 900), 2);
    EXPECT_EQ(layout->PageAtPoint(300, 5000), 0);
    layout->scrollY = -3000;
    EXPECT_EQ(layout->PageAtViewCenter(100), 3);
    layout->scrollY = 0;
    EXPECT_EQ(layout->PageAtViewCenter(1000), 1);
}

TEST_F(PreviewLayoutTest, RendersTopDownAndReportsTheMiddlePageOnce)
{
    std::vector<int> reported;
    layout->SetPageCallback([&reported](int page) { reported.push_back(page); });
    layout->scrollY = 700;
    const QImage view = layout->RenderView(612, 300);
    EXPECT_TRUE(reported.empty());  // reported after the render, not during it
    QCoreApplication::processEvents();
    EXPECT_EQ(reported, std::vector<int>{2});
    EXPECT_EQ(Probe(view, 5, 150), 0x565656u);  // beside the narrow page 2
    EXPECT_EQ(Probe(view, 300, 150), 0xFFFFFFu);  // page 2
    EXPECT_EQ(Probe(view, 300, 95), 0x565656u);   // the gap

    layout->scrollY = 0;
    const QImage top = layout->RenderView(612, 100);
    EXPECT_EQ(Probe(top, 300, 10), 0x000000u);  // page 1's black band stays on top
    EXPECT_EQ(Probe(top, 300, 80), 0xFFFFFFu);
}

TEST_F(PreviewLayoutTest, AtAPixelRatioOfTwoPagesRenderTwiceAsFineInTheSamePlace)
{
    const QImage plain = layout->RenderView(612, 300);
    std::vector<float> zooms;
    layout->SetRenderFunction([this, &zooms](int page, float zoom) {
        zooms.push_back(zoom);
        return layout->RenderPageWithEngine(page, zoom);
    });
    layout->SetPixelRatio(2.0f);
    const QImage fine = layout->RenderView(612, 300);
    EXPECT_EQ(fine.size(), QSize(1224, 600));
    EXPECT_EQ(fine.devicePixelRatio(), 2.0);
    ASSERT_FALSE(zooms.empty()) << "the cached pages of ratio 1 are not reused";
    for (float zoom : zooms)
        EXPECT_FLOAT_EQ(zoom, 144.0f);
    // The same picture, each view pixel now two by two device pixels.
    for (QPoint probe : {QPoint(5, 150), QPoint(300, 10), QPoint(300, 80)})
        EXPECT_EQ(Probe(fine, probe.x() * 2 + 1, probe.y() * 2 + 1), Probe(plain, probe.x(), probe.y()))
            << probe.x() << "," << probe.y();
}

TEST_F(PreviewLayoutTest, TheMiddlePageReportNeverOutlivesItsLayout)
{
    // The report would otherwise reach a window (here a test) that is gone.
    bool reported = false;
    layout->SetPageCallback([&reported](int) { reported = true; });
    layout->scrollY = 700;
    layout->RenderView(612, 300);
    layout = nullptr;
    made.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(reported);
}

TEST_F(PreviewLayoutTest, TheCacheKeepsSmallZoomStepsAndRotations)
{
    const long start = CPreviewLayout::RenderCount();
    layout->RenderView(700, 2100);
    EXPECT_EQ(CPreviewLayout::RenderCount() - start, 3);
    layout->SetZoom(72.1f);
    layout->RenderView(700, 2100);
    EXPECT_EQ(CPreviewLayout::RenderCount() - start, 3);
    layout->SetZoom(72.0f);
    item->pageRotations[0] = 270;
    layout->Relayout();
    layout->RenderView(900, 2100);
    EXPECT_EQ(CPreviewLayout::RenderCount() - start, 3);
    layout->SetZoom(72.2f);
    layout->RenderView(900, 2100);
    EXPECT_EQ(CPreviewLayout::RenderCount() - start, 6);
}

TEST_F(PreviewLayoutTest, APageThatFailsToRenderIsGreyAndTriedAgainAfterAZoomChange)
{
    int secondPageTries = 0;
    layout->SetRenderFunction([this, &secondPageTries](int page, float zoom) {
        if (page == 2) {
            ++secondPageTries;
            return QImage();
        }
        return layout->RenderPageWithEngine(page, zoom);
    });
    const QImage view = layout->RenderView(612, 2004);
    EXPECT_EQ(Probe(view, 300, 100), 0xFFFFFFu);   // page 1
    EXPECT_EQ(Probe(view, 160, 806), 0xC8C8C8u);   // page 2, grey
    EXPECT_EQ(Probe(view, 300, 1500), 0xFFFFFFu);  // page 3
    int dark = 0;
    for (int x = 156; x < 456; ++x)
        for (int y = 990; y < 1015; ++y)
            dark += qGray(view.pixel(x, y)) < 0x90;
    EXPECT_GT(dark, 20) << "the notice text is missing";

    layout->RenderView(612, 2004);
    EXPECT_EQ(secondPageTries, 1);
    layout->SetZoom(60);
    layout->RenderView(612, 2004);
    EXPECT_EQ(secondPageTries, 2);
}

TEST(PreviewLayout, WithoutPagesTheViewIsPlainAndTheFitIs72)
{
    pwtest::TempDir dir;
    auto item = NewRecord(dir / "missing.pdf", 0);
    const std::unique_ptr<CPreviewLayout> layout = item->CreatePreviewLayout(item->inputPath, WStringToChsNarrow(item->userPassword),
                                        WStringToChsNarrow(item->ownerPassword), pwtest::FakeMeasure);
    EXPECT_EQ(layout->PageCount(), 0);
    EXPECT_EQ(layout->FitWidthZoom(500), 72);
    const QImage view = layout->RenderView(120, 80);
    ASSERT_EQ(view.size(), QSize(120, 80));
    for (int y = 0; y < 80; y += 7)
        for (int x = 0; x < 120; x += 7)
            ASSERT_EQ(Probe(view, x, y), 0x565656u);
    EXPECT_EQ(layout->PageAtPoint(10, 10), 0);
}

// The strip of a page tree that shares its nodes is laid out from the
// tree's runs: where a page stands, which page a point or the view's middle
// falls on, how tall and wide the strip is and the fitted zoom are what the
// pages give one by one, with pages turned alone or all at once; and a tree
// of two hundred million pages holds its sizes in a few pieces.
TEST(PreviewLayout, AStripOfSharedNodesIsLaidOutFromItsRunsAsPageByPage)
{
    pwtest::TempDir dir;
    // Two pages of sizes in turn, under two levels of ten: 200 pages.
    pwtest::WriteSharedTreePdf(dir / "shared.pdf", 2, 10, {{612, 792}, {300, 400}});
    auto item = NewRecord(dir / "shared.pdf", 200);
    const std::unique_ptr<CPreviewLayout> layout = item->CreatePreviewLayout(
        item->inputPath, "", "", pwtest::FakeMeasure);
    ASSERT_EQ(layout->PageCount(), 200);
    EXPECT_LE(layout->Sizes().PieceCount(), 3u);

    // What the pages give one by one, as the strip stood before it was held as runs.
    const auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        const double scale = layout->zoom / 72.0;
        std::vector<double> tops = {0.0};
        double widest = -1.0;
        for (int page = 1; page <= 200; ++page) {
            float w = 0, h = 0;
            layout->GetPageSize(page, w, h);
            tops.push_back(tops.back() + h * scale + 10.0);
            widest = std::max(widest, static_cast<double>(w));
        }
        float width = 0, height = 0;
        layout->GetContentSize(width, height);
        // Floats of the strip's size: within their last bit.
        EXPECT_NEAR(height, tops.back() - 10.0, 0.05);
        EXPECT_NEAR(width, widest * scale, 0.01);
        EXPECT_NEAR(layout->FitWidthZoom(1000), std::clamp(1000 / widest * 72.0, 36.0, 640.0), 0.01);
        for (const int page : {1, 2, 3, 57, 128, 199, 200}) {
            EXPECT_NEAR(layout->PageTopInPoints(page, layout->zoom, 0), tops[page - 1] / scale, 0.05) << page;
            float w = 0, h = 0;
            layout->GetPageSize(page, w, h);
            // A point a third down the page, and one in the gap below it.
            const double inside = tops[page - 1] + h * scale / 3;
            layout->scrollY = 0;
            EXPECT_EQ(layout->PageAtPoint(5, static_cast<int>(inside)), page) << page;
            if (page < 200) {
                EXPECT_EQ(layout->PageAtPoint(5, static_cast<int>(tops[page] - 4)), 0) << page;
            }
            layout->scrollY = static_cast<float>(inside - 50);
            EXPECT_EQ(layout->PageAtViewCenter(100), page) << page;
        }
        layout->scrollY = 0;
    };
    layout->SetZoom(96);
    check("as the file has them");
    item->pageRotations[0] = 90;
    item->pageRotations[127] = 270;
    layout->Relayout();
    check("two pages turned");
    item->pageRotations.SetAll(90);
    item->pageRotations[1] = 0;
    layout->Relayout();
    check("every page turned but the second");

    // Two hundred million pages: sizes from the same few pieces, the last page where it belongs.
    pwtest::WriteSharedTreePdf(dir / "many.pdf", 8, 10, {{612, 792}, {300, 400}});
    auto many = NewRecord(dir / "many.pdf", 200000000);
    const std::unique_ptr<CPreviewLayout> large = many->CreatePreviewLayout(many->inputPath, "", "", pwtest::FakeMeasure);
    ASSERT_EQ(large->PageCount(), 200000000);
    EXPECT_LE(large->Sizes().PieceCount(), 3u);
    float w = 0, h = 0;
    large->GetPageSize(200000000, w, h);
    EXPECT_EQ(w, 300.0f);
    EXPECT_EQ(h, 400.0f);
    large->SetZoom(72);
    large->GetContentSize(w, h);
    EXPECT_EQ(w, 612.0f);
    EXPECT_NEAR(h, 1e8 * (792 + 400) + 2e8 * 10 - 10, 1e-6 * h);
}

// Far down a strip of a hundred million pages and more, up to as many as
// an int numbers, the view's rows are told apart to the pixel: the page at
// the view's middle, under a point and in view is the page there, never one
// or two off, nor always the last.
TEST(PreviewLayout, FarDownAHugeStripThePageAtAPointIsThePageThere)
{
    struct Case {
        const char* what;
        int levels;  // of ten kids each
        int leaves;  // pages of 612 x 792 points under the deepest node
        int pages;
    };
    const Case cases[] = {
        {"a hundred million pages", 8, 1, 100000000},
        {"a billion pages", 9, 1, 1000000000},
        {"three billion pages, held to as many as an int numbers", 9, 3, INT_MAX},
    };
    constexpr double kBand = 792 + 10;  // a page and the gap below it, in pixels at 72 dpi
    constexpr int kView = 464;
    constexpr int kMiddle = kView / 2;
    pwtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir / (std::to_string(c.pages) + ".pdf");
        pwtest::WriteSharedTreePdf(path, c.levels, 10,
                                   std::vector<std::pair<double, double>>(static_cast<std::size_t>(c.leaves), {612, 792}));
        auto item = NewRecord(path, c.pages);
        const std::unique_ptr<CPreviewLayout> layout =
            item->CreatePreviewLayout(item->inputPath, "", "", pwtest::FakeMeasure);
        ASSERT_EQ(layout->PageCount(), c.pages);
        layout->SetZoom(72);
        for (const int page : {2, c.pages / 3, c.pages / 2 + 1, c.pages - 1, c.pages}) {
            SCOPED_TRACE(page);
            // The view's middle row 100 pixels down the page.
            layout->scrollX = 0;
            layout->scrollY = (page - 1) * kBand + 100 - kMiddle;
            EXPECT_EQ(layout->PageAtViewCenter(kView), page);
            EXPECT_EQ(layout->PageAtPoint(300, kMiddle), page);
            EXPECT_EQ(layout->PageAtPoint(300, kMiddle - 100 + 2), page);
            EXPECT_EQ(layout->PageAtPoint(300, kMiddle - 100 - 5), 0) << "the gap above the page";
            EXPECT_EQ(layout->PageAtPoint(300, kMiddle - 100 - 12), page - 1);
            float x = 0, y = 0;
            layout->ViewToPage(300, kMiddle, page, x, y);
            EXPECT_NEAR(y, 100, 0.01);
            int viewX = 0, viewY = 0;
            layout->PageToView(0, 0, page, viewX, viewY);
            EXPECT_EQ(viewY, kMiddle - 100);
        }
    }
}

TEST_F(PreviewLayoutTest, TheFittedZoomStaysWithin36And640)
{
    const std::vector<std::pair<float, float>> cases = {{612, 72}, {1224, 144}, {10, 36}, {100000, 640}};
    for (const auto& [width, zoom] : cases)
        EXPECT_FLOAT_EQ(layout->FitWidthZoom(width), zoom) << width;
}

// A page's picture is rounded outward, so it is often a pixel larger than
// its place in the strip; scaled down by that pixel it would lose a column in
// the middle of the page and the letters on it. The strip shows exactly the
// page's own render, at the smallest zoom and at zooms between pixels, in
// every rotation.
TEST(PreviewLayout, ThePageInTheStripIsItsWholeRenderAtEveryZoomAndRotation)
{
    pwtest::TempDir dir;
    pwtest::PdfBuilder builder;
    pwtest::PdfPage& page = builder.AddPage(612, 792);
    for (int line = 0; line < 60; ++line)
        page.Text(20 + line % 7, 30 + line * 12.5,
                  "Aenean commodo ligula eget dolor, the massa cum sociis natoque penatibus et magnis dis");
    builder.Save(dir / "lines.pdf");
    auto item = NewRecord(dir / "lines.pdf", 1);
    const std::unique_ptr<CPreviewLayout> layout = item->CreatePreviewLayout(item->inputPath, WStringToChsNarrow(item->userPassword),
                                        WStringToChsNarrow(item->ownerPassword), pwtest::FakeMeasure);
    ASSERT_EQ(layout->PageCount(), 1);
    for (const float zoom : {36.0f, 37.7f, 43.3f, 55.55f}) {
        for (const int rotation : {0, 90, 180, 270}) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << ", rotation " << rotation);
            item->pageRotations[0] = rotation;
            layout->SetZoom(zoom);
            float width = 0, height = 0;
            layout->GetContentSize(width, height);
            const QImage view = layout->RenderView(width, height);
            const QSize place(static_cast<int>(width), static_cast<int>(height));
            ASSERT_EQ(view.size(), place);
            QImage whole = layout->RenderPageWithEngine(1, zoom).convertToFormat(QImage::Format_RGB32);
            ASSERT_FALSE(whole.isNull());
            if (rotation != 0)
                whole = RotateBitmap(whole, static_cast<float>(rotation));
            ASSERT_GE(whole.width(), place.width());
            ASSERT_GE(whole.height(), place.height());
            int differing = 0;
            int firstColumn = -1;
            for (int y = 0; y < place.height(); ++y) {
                for (int x = 0; x < place.width(); ++x) {
                    if (Probe(view, x, y) != Probe(whole, x, y)) {
                        ++differing;
                        firstColumn = firstColumn < 0 ? x : std::min(firstColumn, x);
                    }
                }
            }
            EXPECT_EQ(differing, 0) << "first at column " << firstColumn << " of " << place.width();
        }
    }
}

TEST(PreviewLayout, AHugePageIsRenderedWithinTheBoundAndDrawnScaled)
{
    pwtest::TempDir dir;
    pwtest::PdfBuilder builder;
    builder.AddPage(5000, 5000);
    builder.Save(dir / "huge.pdf");
    auto item = NewRecord(dir / "huge.pdf", 1);
    const std::unique_ptr<CPreviewLayout> layout = item->CreatePreviewLayout(item->inputPath, WStringToChsNarrow(item->userPassword),
                                        WStringToChsNarrow(item->ownerPassword), pwtest::FakeMeasure);
    float asked = 0;
    layout->SetRenderFunction([&asked](int, float zoom) {
        asked = zoom;
        QImage small(10, 10, QImage::Format_RGB32);
        small.fill(0xFFFF0000);
        return small;
    });
    layout->SetZoom(144);
    const QImage view = layout->RenderView(400, 400);
    const double side = 5000.0 * asked / 72.0;
    EXPECT_LE(side * side, CPreviewLayout::kMaxPagePixels);
    EXPECT_GT(side * side, 0.9 * CPreviewLayout::kMaxPagePixels);
    EXPECT_EQ(Probe(view, 200, 200), 0xFF0000u);
}

TEST(PreviewLayout, ScrollingThirtyPagesStaysWithinTheCacheBudget)
{
    pwtest::TempDir dir;
    pwtest::PdfBuilder builder;
    for (int page = 0; page < 30; ++page)
        builder.AddPage(612, 792).Text(72, 72, "Page " + std::to_string(page + 1));
    builder.Save(dir / "thirty.pdf");
    auto item = NewRecord(dir / "thirty.pdf", 30);
    const std::unique_ptr<CPreviewLayout> layout = item->CreatePreviewLayout(item->inputPath, WStringToChsNarrow(item->userPassword),
                                        WStringToChsNarrow(item->ownerPassword), pwtest::FakeMeasure);
    CPreviewLayout::SetShownLayout(layout.get());
    const std::size_t budget = CPreviewLayout::CacheBudget();
    CPreviewLayout::SetCacheBudget(std::size_t{64} << 20);
    layout->SetZoom(200);
    float w = 0, h = 0;
    layout->GetContentSize(w, h);
    std::size_t most = 0;
    for (float y = 0; y < h; y += 700) {
        layout->scrollY = y;
        layout->RenderView(w, 1000);
        most = std::max(most, CPreviewLayout::CachedBytes());
        ASSERT_LE(CPreviewLayout::CachedBytes(), std::size_t{64} << 20) << "at " << y;
    }
    EXPECT_GT(most, std::size_t{32} << 20);
    CPreviewLayout::SetShownLayout(nullptr);
    CPreviewLayout::SetCacheBudget(budget);
}

TEST(PreviewLayout, ThreeHundredLayoutsKeepAtMostFourEnginesOpen)
{
    pwtest::TempDir dir;
    WriteThreePages(dir / "three.pdf");
    std::vector<std::unique_ptr<CDocumentItem>> records;
    std::vector<std::unique_ptr<CPreviewLayout>> layouts;
    for (int i = 0; i < 300; ++i) {
        records.push_back(NewRecord(dir / "three.pdf", 3));
        layouts.push_back(records.back()->CreatePreviewLayout(records.back()->inputPath, WStringToChsNarrow(records.back()->userPassword),
                                        WStringToChsNarrow(records.back()->ownerPassword), pwtest::FakeMeasure));
        CPreviewLayout* layout = layouts.back().get();
        layout->SetZoom(36);
        layout->RenderView(40, 40);
        ASSERT_LE(CPreviewLayout::OpenEngineCount(), CPreviewLayout::kMaxOpenEngines);
    }
    EXPECT_EQ(CPreviewLayout::OpenEngineCount(), CPreviewLayout::kMaxOpenEngines);
    layouts.clear();
    records.clear();
    EXPECT_EQ(CPreviewLayout::OpenEngineCount(), 0);
    EXPECT_EQ(CPreviewLayout::CachedBytes(), 0u);
}

TEST(PreviewLayout, DamagedFilesScrollWithoutACrash)
{
    // The shared corpus lies beside the source tree.
    const std::filesystem::path folder =
        std::filesystem::path(QT_TESTCASE_SOURCEDIR) / "../../shared/corpus/robustness/qpdf-damaged";
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        GTEST_SKIP() << "no damaged files at " << folder;
    int opened = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".pdf" || opened >= 6)
            continue;
        auto item = NewRecord(entry.path(), 0);
        const std::unique_ptr<CPreviewLayout> layout = item->CreatePreviewLayout(item->inputPath, WStringToChsNarrow(item->userPassword),
                                        WStringToChsNarrow(item->ownerPassword), pwtest::FakeMeasure);
        item->SetPageCount(layout->PageCount());
        layout->SetZoom(layout->FitWidthZoom(300));
        float w = 0, h = 0;
        layout->GetContentSize(w, h);
        for (float y = 0; y < h && y < 20000; y += 250) {
            layout->scrollY = y;
            const QImage view = layout->RenderView(300, 300);
            ASSERT_EQ(view.width(), 300);
        }
        ++opened;
    }
    EXPECT_GT(opened, 0);
}

}  // namespace
