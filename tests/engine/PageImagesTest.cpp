#include "engine/PageImages.h"

#include "engine/ConversionEngine.h"
#include "engine/PageLoad.h"
#include "engine/PageOptions.h"
#include "engine/devices/Fitz.h"
#include "engine/devices/AnalysisDrawDevice.h"
#include "engine/devices/AnalysisState.h"
#include "engine/devices/DrawWork.h"
#include "engine/devices/PageRecording.h"
#include "model/FileHelpers.h"
#include "model/OutputFormat.h"
#include "model/PageRecords.h"
#include "model/TextPage.h"
#include "tests/support/JpxPdf.h"
#include "tests/support/OpenEngine.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

TEST(PageImagesTest, PreviewOfLetterPageIsBottomUp)
{
    pwtest::TempDir dir;
    pwtest::PdfBuilder pdf;
    pdf.AddPage(612, 792).FillRect(0, 0, 612, 10, {{1, 0, 0}});  // a red band along the top
    pdf.Save(dir / "letter.pdf");
    auto engine = pwtest::OpenEngine(dir / "letter.pdf");

    struct Case {
        float zoom;
        int width, height;
    };
    for (const Case& c : {Case{72, 612, 792}, Case{96, 816, 1056}}) {
        std::unique_ptr<ImageRecord> bitmap = CConversionEngine::RenderPagePreview(*engine, 1, c.zoom);
        ASSERT_NE(bitmap, nullptr) << c.zoom;
        EXPECT_EQ(bitmap->pixelWidth, float(c.width));
        EXPECT_EQ(bitmap->pixelHeight, float(c.height));
        ASSERT_EQ(bitmap->dataSize, c.width * c.height * 4);
        EXPECT_EQ(g_renderMode, RENDER_MODE_PAINT);
        const unsigned char* top = bitmap->data + size_t(c.height - 1) * c.width * 4;  // stored last
        const unsigned char* bottom = bitmap->data;
        EXPECT_EQ((std::vector<int>{top[0], top[1], top[2], top[3]}), (std::vector<int>{0, 0, 255, 255})) << c.zoom;
        EXPECT_EQ((std::vector<int>{bottom[0], bottom[1], bottom[2], bottom[3]}),
                  (std::vector<int>{255, 255, 255, 255}))
            << c.zoom;
    }
    EXPECT_EQ(CConversionEngine::RenderPagePreview(*engine, 1, 72)->dataSize, 1938816);
}

TEST(PageImagesTest, PreviewThatCannotBeMadeIsNone)
{
    pwtest::TempDir dir;
    pwtest::PdfBuilder pdf;
    pdf.AddPage();
    pdf.Save(dir / "one.pdf");
    auto engine = pwtest::OpenEngine(dir / "one.pdf");
    EXPECT_EQ(CConversionEngine::RenderPagePreview(*engine, 0, 72), nullptr);
    EXPECT_EQ(CConversionEngine::RenderPagePreview(*engine, 2, 72), nullptr);
    EXPECT_EQ(CConversionEngine::RenderPagePreview(*engine, 1, 0), nullptr);
    EXPECT_NE(CConversionEngine::RenderPagePreview(*engine, 1, 72), nullptr);  // the engine stays usable

    std::unique_ptr<CConversionEngine> closed(CConversionEngine::InitWithoutFontMap());
    EXPECT_EQ(CConversionEngine::RenderPagePreview(*closed, 1, 72), nullptr);
}

// Page 1 of a file of one 200 x 200 point page of `content`, Helvetica its
// /F1 and `resources` besides among its resources, `more` objects numbered
// from 6, previewed a point a pixel.
std::unique_ptr<ImageRecord> PreviewOfSquarePage(const std::string& content, const std::string& resources = {},
                                                 const std::vector<std::string>& more = {})
{
    pwtest::TempDir dir;
    std::vector<std::string> objects = {
        "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>" + resources +
            ">>>>",
        "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream",
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"};
    objects.insert(objects.end(), more.begin(), more.end());
    pwtest::SavePdfObjects(dir / "page.pdf", objects);
    auto engine = pwtest::OpenEngine(dir / "page.pdf");
    return CConversionEngine::RenderPagePreview(*engine, 1, 72);
}

// The pixel of a square page's preview `yFromTop` rows down: rows are
// stored bottom-up.
const unsigned char* SquarePixel(const ImageRecord& bitmap, int x, int yFromTop)
{
    return bitmap.data + (size_t(199 - yFromTop) * 200 + x) * 4;
}

// True when a pixel of the rows from `top` to `bottom` and the columns from
// 20 to 120 of a square page's preview is dark: ink of a text there.
bool Inked(const ImageRecord& bitmap, int top, int bottom)
{
    for (int y = top; y < bottom; ++y)
        for (int x = 20; x < 120; ++x)
            if (SquarePixel(bitmap, x, y)[0] < 128)
                return true;
    return false;
}

// A page that saves its graphics state deeper than the library can hold is
// previewed as it converts: its text alone, its drawing left out.
TEST(PageImagesTest, APageSavingTooDeepIsPreviewedAsItsTextAlone)
{
    std::string content = "BT /F1 24 Tf 20 160 Td (Heading) Tj ET\n";
    for (int i = 0; i < 70000; ++i)
        content += "q\n";
    content += "0 g 20 20 160 100 re f\n";
    const std::unique_ptr<ImageRecord> bitmap = PreviewOfSquarePage(content);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->dataSize, 200 * 200 * 4);
    EXPECT_TRUE(Inked(*bitmap, 22, 42)) << "the heading is missing";
    const unsigned char* fill = SquarePixel(*bitmap, 100, 130);
    EXPECT_EQ((std::vector<int>{fill[0], fill[1], fill[2]}), (std::vector<int>{255, 255, 255})) << "the fill was drawn";
}

// A preview is drawn on the window's thread, and a page whose drawing is
// heavy holds it no longer than the preview's bound: it shows what was drawn
// within it, and the text after the cut, read as a converted page's is. The
// page fills its top with a form drawn far past that bound, then writes
// below it.
TEST(PageImagesTest, APreviewDrawsWithinItsBoundAndShowsTheTextAfterTheCut)
{
    std::string form;
    for (int i = 0; i < 1500; ++i)
        form += "0 110 200 90 re f\n";
    std::string content = "0.8 g\n";
    for (int i = 0; i < 200; ++i)
        content += "/Fm Do\n";
    content += "0 g BT /F1 40 Tf 20 30 Td (Late) Tj ET\n";
    double units[DrawWork::kKinds] = {};
    std::unique_ptr<ImageRecord> bitmap;
    {
        const DrawWork::KindsOnThisThread counted(units);
        bitmap = PreviewOfSquarePage(content, "/XObject<</Fm 6 0 R>>",
                                     {"<</Type/XObject/Subtype/Form/BBox[0 0 200 200]/Length " +
                                      std::to_string(form.size()) + ">>stream\n" + form + "\nendstream"});
    }
    double total = 0.0;
    for (const double kind : units)
        total += kind;
    // The drawing within the preview's bound, the text read after it within
    // what a pass for the text alone may read.
    EXPECT_LE(total, (1.0 + DrawWork::kClockTimesBound) * DrawWork::kMostPerPreview);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->dataSize, 200 * 200 * 4);
    EXPECT_LT(SquarePixel(*bitmap, 100, 40)[0], 255) << "nothing of the drawing was drawn";
    EXPECT_TRUE(Inked(*bitmap, 130, 170)) << "the text after the cut is missing";
}

// Damaged files: a clean none or a bitmap, never a crash.
TEST(PageImagesTest, DamagedFilesGiveNoneOrABitmap)
{
    const std::filesystem::path robustness = std::filesystem::path(PW_CORPUS_DIR) / "robustness";
    if (!std::filesystem::exists(robustness))
        GTEST_SKIP() << "no robustness corpus at " << robustness;
    int tried = 0;
    for (const auto& entry : std::filesystem::directory_iterator(robustness)) {
        if (entry.path().extension() != ".pdf" || entry.file_size() > 200000 || tried >= 25)
            continue;
        std::unique_ptr<CConversionEngine> damaged(CConversionEngine::InitWithoutFontMap());
        if (damaged->OpenDocument(entry.path().wstring(), "", "") > 0) {
            ++tried;
            std::unique_ptr<ImageRecord> bitmap = CConversionEngine::RenderPagePreview(*damaged, 1, 36);
            if (bitmap) {
                EXPECT_EQ(bitmap->dataSize, int(bitmap->pixelWidth * bitmap->pixelHeight * 4)) << entry.path();
            }
        }
    }
}

// Decodes JPEG bytes with the PDF library's own decoder; {0, 0} when it cannot.
std::pair<int, int> DecodedSize(fz_context* ctx, const std::filesystem::path& file)
{
    fz_image* image = nullptr;
    fz_var(image);
    std::pair<int, int> size{0, 0};
    fz_try(ctx)
    {
        image = fz_new_image_from_file(ctx, file.c_str());
        fz_pixmap* pix = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
        size = {pix->w, pix->h};
        fz_drop_pixmap(ctx, pix);
    }
    fz_always(ctx)
    {
        fz_drop_image(ctx, image);
    }
    fz_catch(ctx)
    {
        size = {0, 0};
    }
    return size;
}

TEST(PageImagesTest, PicturesOfABookPageAreNumberedOnThePage)
{
    pwtest::TempDir dir;
    pwtest::PdfBuilder pdf;
    pwtest::PdfPage& p = pdf.AddPage();
    p.Image(72, 72, 144, 72, pwtest::RgbImage::Quadrants(64, 32));
    p.Image(300, 400, 100, 200, pwtest::RgbImage::Solid(10, 20, 0, 128, 0));
    pdf.Save(dir / "pictures.pdf");
    auto engine = pwtest::OpenEngine(dir / "pictures.pdf");

    fz_context* ctx = engine->Context();
    fz_page* libraryPage = fz_load_page(ctx, engine->Document(), 0);
    std::unique_ptr<PageRecording> recording = RecordPage(ctx, libraryPage);
    ASSERT_NE(recording, nullptr);
    g_analysisDpi = 120;
    g_renderMode = RENDER_MODE_ANALYSIS;
    const fz_matrix m = fz_scale(120.0f / 72, 120.0f / 72);
    const fz_irect box = fz_round_rect(fz_transform_rect(recording->Bounds(), m));
    fz_pixmap* pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 0);
    fz_clear_pixmap_with_value(ctx, pix, 255);
    fz_device* dev = NewAnalysisDrawDevice(ctx, pix);
    g_filledAreas.clear();
    ASSERT_EQ(ReplayRecording(ctx, *recording, dev, m, fz_rect_from_irect(box)), REPLAY_OK);
    fz_close_device(ctx, dev);

    nsPDFData::CTextPage page;
    page.width = 612;
    page.height = 792;
    // The page's picture regions: the boxes and pixel sizes the render
    // recorded, as the analysis hands them on.
    for (const ImageAreaRecord& area : TakeImageAreaRecords(dev)) {
        auto image = std::make_unique<ImageRecord>();
        image->x = static_cast<float>(area.x0);
        image->y = static_cast<float>(area.y0);
        image->width = Extent(area.x0, area.x1);
        image->height = Extent(area.y0, area.y1);
        image->pixelWidth = area.width;
        image->pixelHeight = area.height;
        image->sequence = area.nodeSequence;
        page.images.push_back(image.release());
    }
    ASSERT_EQ(page.images.size(), 2u);
    SaveImageRecords(page, ctx, pix, true);
    // A user's image area follows the page's own pictures.
    PageArea area;
    area.x = 400;
    area.y = 100;
    area.width = 72;
    area.height = 36;
    page.userImageAreas.push_back(&area);
    SaveUserImageAreas(page, ctx, pix, true);
    page.userImageAreas.clear();
    EXPECT_TRUE(SaveCoverImage(page, ctx, pix));
    fz_drop_device(ctx, dev);
    fz_drop_pixmap(ctx, pix);
    recording.reset();
    fz_drop_page(ctx, libraryPage);

    // The numbers are the page's own, whatever converted before it: the
    // book's writer writes the files. The cover is the page's temporary file.
    ASSERT_EQ(page.images.size(), 3u);
    int number = 1;
    for (const ImageRecord* image : page.images) {
        EXPECT_EQ(image->imageNumber, number++);
        ASSERT_GT(image->dataSize, 2);
        EXPECT_EQ(image->data[0], 0xFF);  // JPEG bytes
        EXPECT_EQ(image->data[1], 0xD8);
        const auto file = dir / "picture.jpg";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image->data), image->dataSize);
        const auto [w, h] = DecodedSize(ctx, file);
        EXPECT_EQ(w, int(image->pixelWidth));
        EXPECT_EQ(h, int(image->pixelHeight));
        if (image == page.images.back())
            continue;
        // The crop covers the picture's box at 120 dpi, within a pixel of snapping.
        EXPECT_NEAR(image->pixelWidth, image->width * 120 / 72, 0.01);
        EXPECT_GE(image->pixelWidth, 1 + (image == page.images.front() ? 144 : 100) * 120 / 72 - 2);
    }
    ASSERT_FALSE(page.imagePath.empty());
    const std::filesystem::path cover = WidePathToFilesystem(page.imagePath);
    const auto [coverWidth, coverHeight] = DecodedSize(ctx, cover);
    EXPECT_EQ(coverWidth, 1020);
    EXPECT_EQ(coverHeight, 1320);
    // A second cover of the page replaces the first, whose file goes.
    const std::filesystem::path first = cover;
    ImageRecord raster;
    raster.pixelWidth = 4;
    raster.pixelHeight = 4;
    raster.dataSize = 4 * 4 * 3;
    raster.data = new unsigned char[raster.dataSize]();
    ASSERT_TRUE(SaveCoverImage(page, raster));
    EXPECT_FALSE(std::filesystem::exists(first));
    const std::filesystem::path second = WidePathToFilesystem(page.imagePath);
    EXPECT_TRUE(std::filesystem::exists(second));
    EXPECT_NE(first, second);
}

TEST(PageImagesTest, UserImageAreasAreCroppedWithoutFiles)
{
    // A grey raster at 120 dpi of a 612 x 792 page.
    ImageRecord raster;
    raster.pixelWidth = 1020;
    raster.pixelHeight = 1320;
    raster.dataSize = 1020 * 1320 * 3;
    raster.data = new unsigned char[raster.dataSize];
    std::fill(raster.data, raster.data + raster.dataSize, 128);

    std::unique_ptr<CConversionEngine> engine(CConversionEngine::InitWithoutFontMap());
    nsPDFData::CTextPage page;
    PageArea area;
    area.x = 72;
    area.y = 72;
    area.width = 144;
    area.height = 36;
    page.userImageAreas.push_back(&area);
    g_analysisDpi = 120;
    const int sequence = g_nodeSequenceCounter;
    SaveUserImageAreas(page, raster, false);
    page.userImageAreas.clear();

    ASSERT_EQ(page.images.size(), 1u);
    const ImageRecord& image = *page.images.front();
    EXPECT_EQ(image.sequence, sequence);
    EXPECT_EQ(g_nodeSequenceCounter, sequence + 1);
    EXPECT_EQ(image.pixelWidth, 240.0f);
    EXPECT_EQ(image.pixelHeight, 60.0f);
    ASSERT_GT(image.dataSize, 2);
    EXPECT_EQ(image.data[0], 0xFF);  // JPEG bytes
    EXPECT_EQ(image.data[1], 0xD8);
    EXPECT_EQ(image.imageNumber, 0);
}

// Renders of every kind the savers may be handed, with samples that differ
// from pixel to pixel and channel to channel.
enum class RenderKind { Rgb, RgbAlpha, Grey, GreyAlpha, RgbWindow };

const char* KindName(RenderKind kind)
{
    switch (kind) {
    case RenderKind::Rgb: return "RGB";
    case RenderKind::RgbAlpha: return "RGB with alpha";
    case RenderKind::Grey: return "grey";
    case RenderKind::GreyAlpha: return "grey with alpha";
    case RenderKind::RgbWindow: return "RGB window into a wider render";
    }
    return "";
}

unsigned char Sample(int x, int y, int channel)
{
    return static_cast<unsigned char>(x * 7 + y * 13 + channel * 50);
}

// A 180 x 150 render; the window's rows lie 40 pixels apart in a buffer of
// the test's.
class PatternRender {
public:
    PatternRender(fz_context* ctx, RenderKind kind) : ctx_(ctx)
    {
        const bool grey = kind == RenderKind::Grey || kind == RenderKind::GreyAlpha;
        const bool alpha = kind == RenderKind::RgbAlpha || kind == RenderKind::GreyAlpha;
        fz_colorspace* space = grey ? fz_device_gray(ctx) : fz_device_rgb(ctx);
        if (kind == RenderKind::RgbWindow) {
            buffer_.resize(220 * 3 * 150);
            pix_ = fz_new_pixmap_with_data(ctx, space, 180, 150, nullptr, 0, 220 * 3, buffer_.data());
        } else {
            pix_ = fz_new_pixmap(ctx, space, 180, 150, nullptr, alpha);
        }
        const int n = fz_pixmap_components(ctx, pix_);
        unsigned char* samples = fz_pixmap_samples(ctx, pix_);
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 180; ++x)
                for (int c = 0; c < n; ++c)
                    samples[y * fz_pixmap_stride(ctx, pix_) + x * n + c] = Sample(x, y, c);
    }
    ~PatternRender() { fz_drop_pixmap(ctx_, pix_); }
    PatternRender(const PatternRender&) = delete;
    PatternRender& operator=(const PatternRender&) = delete;
    fz_pixmap* get() const { return pix_; }

private:
    fz_context* ctx_;
    std::vector<unsigned char> buffer_;
    fz_pixmap* pix_ = nullptr;
};

// A library context of the test's own: the engine makes its context only
// when it opens a document.
struct OwnContext {
    OwnContext() : ctx(fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT)) {}
    ~OwnContext() { fz_drop_context(ctx); }
    OwnContext(const OwnContext&) = delete;
    OwnContext& operator=(const OwnContext&) = delete;
    fz_context* ctx;
};

constexpr RenderKind kRenderKinds[] = {RenderKind::Rgb, RenderKind::RgbAlpha, RenderKind::Grey,
                                       RenderKind::GreyAlpha, RenderKind::RgbWindow};

TEST(PageImagesTest, RgbCopyOfEveryRenderKindKeepsEachPixel)
{
    const OwnContext own;
    fz_context* ctx = own.ctx;
    ASSERT_NE(ctx, nullptr);
    for (const RenderKind kind : kRenderKinds) {
        SCOPED_TRACE(KindName(kind));
        const PatternRender render(ctx, kind);
        const std::unique_ptr<ImageRecord> copy = MakeRgbCopy(ctx, render.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->pixelWidth, 180.0f);
        EXPECT_EQ(copy->pixelHeight, 150.0f);
        ASSERT_EQ(copy->dataSize, 180 * 150 * 3);
        const bool grey = kind == RenderKind::Grey || kind == RenderKind::GreyAlpha;
        int wrong = 0;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 180; ++x)
                for (int c = 0; c < 3; ++c)
                    wrong += copy->data[(y * 180 + x) * 3 + c] != Sample(x, y, grey ? 0 : c);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(PageImagesTest, PicturesCutFromARenderEqualThoseCutFromItsCopy)
{
    std::unique_ptr<CConversionEngine> engine(CConversionEngine::InitWithoutFontMap());
    const OwnContext own;
    fz_context* ctx = own.ctx;
    ASSERT_NE(ctx, nullptr);
    g_analysisDpi = 120;
    PageArea area;  // pixels 20..120 x 10..90 at 120 dpi
    area.x = 12;
    area.y = 6;
    area.width = 60;
    area.height = 48;
    for (const RenderKind kind : kRenderKinds) {
        SCOPED_TRACE(KindName(kind));
        const PatternRender render(ctx, kind);
        fz_pixmap* pix = render.get();
        nsPDFData::CTextPage fromRender;
        fromRender.userImageAreas.push_back(&area);
        SaveUserImageAreas(fromRender, ctx, pix, false);
        fromRender.userImageAreas.clear();
        nsPDFData::CTextPage fromCopy;
        fromCopy.userImageAreas.push_back(&area);
        SaveUserImageAreas(fromCopy, *MakeRgbCopy(ctx, pix), false);
        fromCopy.userImageAreas.clear();
        // The render is still whole after the cut.
        EXPECT_EQ(fz_pixmap_samples(ctx, pix)[fz_pixmap_stride(ctx, pix) + fz_pixmap_components(ctx, pix)],
                  Sample(1, 1, 0));

        ASSERT_EQ(fromRender.images.size(), 1u);
        ASSERT_EQ(fromCopy.images.size(), 1u);
        const ImageRecord& cut = *fromRender.images.front();
        const ImageRecord& expected = *fromCopy.images.front();
        EXPECT_EQ(cut.pixelWidth, 100.0f);
        EXPECT_EQ(cut.pixelHeight, 80.0f);
        ASSERT_GT(cut.dataSize, 0);
        ASSERT_EQ(cut.dataSize, expected.dataSize);
        EXPECT_EQ(std::memcmp(cut.data, expected.data, size_t(cut.dataSize)), 0);
    }
}

std::string FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A page as large as the raster bound has its cover encoded beside its model:
// a copy of the cover's raster would take as much again. With the address
// space cut to half a raster more than the process holds, the cover is
// written only when it is encoded from the raster as it stands, from a
// record or from a render.
TEST(PageImagesTest, ACoverIsWrittenWithoutACopyOfItsRaster)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static constexpr int kWidth = 2048;
    static constexpr int kHeight = 4096;
    static constexpr size_t kBytes = size_t(kWidth) * kHeight * 3;
    const auto coverWithin = [](bool fromRender) {
        const OwnContext own;
        fz_context* ctx = own.ctx;
        std::vector<unsigned char> samples(kBytes, 255);
        fz_pixmap* render = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), kWidth, kHeight, nullptr, 0,
                                                    kWidth * 3, samples.data());
        ImageRecord raster;
        raster.pixelWidth = kWidth;
        raster.pixelHeight = kHeight;
        raster.dataSize = static_cast<int>(kBytes);
        raster.data = samples.data();
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        if (pages <= 0)
            std::_Exit(2);
        const rlim_t held = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        rlimit limit{};
        if (getrlimit(RLIMIT_AS, &limit) != 0)
            std::_Exit(3);
        const rlim_t unlimited = limit.rlim_cur;
        limit.rlim_cur = held + kBytes / 2;
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            std::_Exit(3);
        nsPDFData::CTextPage page;
        const bool written = fromRender ? SaveCoverImage(page, ctx, render) : SaveCoverImage(page, raster);
        // Decoding the cover to look at it takes a raster of its own.
        limit.rlim_cur = unlimited;
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            std::_Exit(3);
        std::error_code ec;
        const bool whole = written && DecodedSize(ctx, WidePathToFilesystem(page.imagePath)) ==
                                          std::pair<int, int>{kWidth, kHeight};
        std::filesystem::remove(WidePathToFilesystem(page.imagePath), ec);
        raster.data = nullptr;  // the vector's
        fz_drop_pixmap(ctx, render);
        std::_Exit(whole ? 0 : 1);
    };
    for (const bool fromRender : {false, true}) {
        SCOPED_TRACE(fromRender ? "from a render" : "from a record");
        EXPECT_EXIT(coverWithin(fromRender), testing::ExitedWithCode(0), "");
    }
}

// The cover a book's first page gets from its pictures' cut is the painted
// render's, byte for byte, though the analysis render it is painted over
// holds the page drawn otherwise.
TEST(PageImagesTest, ACoverPaintedOverTheAnalysisRenderIsThePaintedRender)
{
    pwtest::TempDir dir;
    pwtest::PdfBuilder pdf;
    pwtest::PdfPage& p = pdf.AddPage();
    p.Text(72, 100, "A cover of words and a picture");
    p.Image(72, 200, 144, 72, pwtest::RgbImage::Quadrants(64, 32));
    p.FillRect(300, 400, 100, 50, {{0, 0, 1}});
    pdf.Save(dir / "cover.pdf");
    auto engine = pwtest::OpenEngine(dir / "cover.pdf");
    fz_context* ctx = engine->Context();

    std::string error;
    std::optional<RawPage> raw = LoadRawPage(*engine, 1, kConversionAnalysisDpi, true, &error, true);
    ASSERT_TRUE(raw) << error;
    ASSERT_TRUE(raw->render->raster);
    nsPDFData::CTextPage expected;
    {
        const PixmapHandle painted = RenderPaintedRaster(ctx, *raw->render);
        ASSERT_TRUE(painted);
        // The two renders differ, or the test would show nothing.
        fz_pixmap* analysis = raw->render->raster.get();
        const size_t bytes = size_t(fz_pixmap_stride(ctx, analysis)) * fz_pixmap_height(ctx, analysis);
        ASSERT_NE(std::memcmp(fz_pixmap_samples(ctx, analysis), fz_pixmap_samples(ctx, painted.get()), bytes), 0);
        ASSERT_TRUE(SaveCoverImage(expected, ctx, painted.get()));
    }
    nsPDFData::CTextPage page;
    page.pageNumber = 1;
    PageOptions options;
    options.format = FORMAT_EPUB;
    CutPagePictures(*engine, options, *raw->render, page);
    ASSERT_FALSE(page.imagePath.empty());
    const std::string cover = FileBytes(WidePathToFilesystem(page.imagePath));
    EXPECT_FALSE(cover.empty());
    EXPECT_TRUE(cover == FileBytes(WidePathToFilesystem(expected.imagePath)));
    std::error_code ec;
    std::filesystem::remove(WidePathToFilesystem(page.imagePath), ec);
    std::filesystem::remove(WidePathToFilesystem(expected.imagePath), ec);
}

TEST(PageImagesTest, AnEmptyRenderGivesNoCover)
{
    ImageRecord empty;
    nsPDFData::CTextPage page;
    EXPECT_FALSE(SaveCoverImage(page, empty));
    EXPECT_TRUE(page.imagePath.empty());
}

}  // namespace
