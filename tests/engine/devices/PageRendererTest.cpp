#include "engine/devices/JpegEncoder.h"
#include "engine/devices/JpegWriter.h"
#include "engine/devices/LibraryFailure.h"
#include "engine/devices/PageRenderer.h"
#include "engine/devices/RasterBounds.h"
#include "engine/devices/FitzHandle.h"
#include "model/Encoding.h"
#include "model/PageRecords.h"
#include "model/TextPage.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

// A JPEG read back by the PDF library's own decoder, as RGB.
struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    const unsigned char* At(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
};

Decoded DecodeJpeg(fz_context* ctx, const unsigned char* bytes, size_t size)
{
    Decoded out;
    fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, bytes, size);
    fz_image* image = fz_new_image_from_buffer(ctx, buf);
    fz_pixmap* pix = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
    fz_pixmap* rgb = fz_convert_pixmap(ctx, pix, fz_device_rgb(ctx), nullptr, nullptr, fz_default_color_params, 0);
    out.width = fz_pixmap_width(ctx, rgb);
    out.height = fz_pixmap_height(ctx, rgb);
    const int n = fz_pixmap_components(ctx, rgb);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c)
                out.rgb.push_back(fz_pixmap_samples(ctx, rgb)[y * fz_pixmap_stride(ctx, rgb) + x * n + c]);
    fz_drop_pixmap(ctx, rgb);
    fz_drop_pixmap(ctx, pix);
    fz_drop_image(ctx, image);
    fz_drop_buffer(ctx, buf);
    return out;
}

Decoded DecodeJpegFile(fz_context* ctx, const std::filesystem::path& path)
{
    fz_buffer* buf = fz_read_file(ctx, path.c_str());
    unsigned char* data = nullptr;
    const size_t size = fz_buffer_storage(ctx, buf, &data);
    Decoded out = DecodeJpeg(ctx, data, size);
    fz_drop_buffer(ctx, buf);
    return out;
}

// An RGB raster in the page model's convention.
std::unique_ptr<ImageRecord> Raster(int w, int h, unsigned char value)
{
    auto r = std::make_unique<ImageRecord>();
    r->pixelWidth = r->width = static_cast<float>(w);
    r->pixelHeight = r->height = static_cast<float>(h);
    r->dataSize = w * h * 3;
    r->data = new unsigned char[r->dataSize];
    std::memset(r->data, value, r->dataSize);
    return r;
}

class PageRendererTest : public testing::Test {
protected:
    void SetUp() override
    {
        ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        fz_register_document_handlers(ctx);
        pwtest::PdfBuilder builder;
        builder.AddPage(612, 792).FillRect(0, 0, 612, 100, pwtest::FillStyle{{0, 0, 1}});
        builder.Save(dir / "letter.pdf");
        doc = DocumentHandle(ctx, fz_open_document(ctx, (dir / "letter.pdf").c_str()));
    }
    void TearDown() override
    {
        doc.reset();
        fz_drop_context(ctx);
    }

    pwtest::TempDir dir;
    fz_context* ctx = nullptr;
    DocumentHandle doc;
};

}  // namespace

TEST_F(PageRendererTest, LetterPageAtOcrResolutionInBothOrientations)
{
    struct Case {
        int rotation;
        int width;
        int height;
    };
    for (const Case c : {Case{0, 2448, 3168}, Case{90, 3168, 2448}}) {
        SCOPED_TRACE(c.rotation);
        CPageRenderer renderer;
        renderer.rotation = c.rotation;
        int w = 0, h = 0;
        const std::wstring path = renderer.RenderPageToJpeg(1, 288, ctx, doc.get(), w, h, nullptr);
        ASSERT_FALSE(path.empty());
        const std::filesystem::path file = WStringToUtf8(path);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(file.filename().string().rfind("pgw", 0), 0u);
        EXPECT_TRUE(path.ends_with(L".tmp.jpg"));
        EXPECT_FALSE(std::filesystem::exists(WStringToUtf8(path.substr(0, path.size() - 4))));
        const Decoded jpeg = DecodeJpegFile(ctx, file);
        EXPECT_EQ(jpeg.width, c.width);
        EXPECT_EQ(jpeg.height, c.height);
        // The blue band at the page's top: along the top rows unturned, the
        // right-hand columns when turned clockwise.
        const unsigned char* band = c.rotation == 0 ? jpeg.At(1200, 100) : jpeg.At(3100, 1200);
        EXPECT_GT(band[2], 200);
        EXPECT_LT(band[0], 60);
        std::filesystem::remove(file);
    }
}

TEST_F(PageRendererTest, UserImageAreaBecomesAPictureAndIsBlackForOcr)
{
    nsPDFData::CTextPage page;
    PageArea area;
    area.x = 0;
    area.y = 0;
    area.width = 100;
    area.height = 50;
    page.userImageAreas.push_back(&area);
    CPageRenderer renderer;
    renderer.rotation = 90;
    int w = 0, h = 0;
    const std::wstring path = renderer.RenderPageToJpeg(1, 72, ctx, doc.get(), w, h, &page);
    ASSERT_FALSE(path.empty());
    const Decoded jpeg = DecodeJpegFile(ctx, WStringToUtf8(path));
    // Turned clockwise, the page's top left lies at the raster's top right.
    EXPECT_LT(jpeg.At(w - 20, 50)[2], 40) << "the area is black";
    EXPECT_GT(jpeg.At(w - 20, 150)[2], 200) << "below it the blue band is as drawn";
    EXPECT_LT(jpeg.At(w - 20, 150)[0], 60);
    ASSERT_EQ(page.images.size(), 1u);
    const ImageRecord* picture = page.images.front();
    EXPECT_FLOAT_EQ(picture->x, 742);
    EXPECT_FLOAT_EQ(picture->width, 50);
    EXPECT_FLOAT_EQ(picture->height, 100);
    const Decoded crop = DecodeJpeg(ctx, picture->data, picture->dataSize);
    EXPECT_EQ(crop.width, 50);
    EXPECT_EQ(crop.height, 100);
    EXPECT_GT(crop.At(25, 50)[2], 200) << "the picture keeps what the page shows";
    page.images.clear();
    DeleteImageRecord(const_cast<ImageRecord*>(picture));
    std::filesystem::remove(WStringToUtf8(path));
}

TEST_F(PageRendererTest, PageThatCannotBeLoadedGivesNoFile)
{
    CPageRenderer renderer;
    int w = 0, h = 0;
    EXPECT_TRUE(renderer.RenderPageToJpeg(2, 72, ctx, doc.get(), w, h, nullptr).empty());
    EXPECT_TRUE(renderer.RenderPageToJpeg(0, 72, ctx, doc.get(), w, h, nullptr).empty());
}

// A page rendered whose JPEG cannot be written into the temporary folder (a
// full disk, a file-size limit) gives no file, and the renderer says why;
// the image library prints its own message for it once. The next page that
// can be written clears the reason.
TEST_F(PageRendererTest, AJpegThatCannotBeWrittenGivesNoFileAndItsReason)
{
    CPageRenderer renderer;
    int w = 0, h = 0;
    testing::internal::CaptureStderr();
    std::wstring path;
    {
        const pwtest::FileSizeLimit limit(1024);
        path = renderer.RenderPageToJpeg(1, 72, ctx, doc.get(), w, h, nullptr);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(kJpegLibraryWriteError) + "\n");
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(renderer.writeFailure, std::string(kPageImageNotWritten) + ": File too large");
    EXPECT_TRUE(IsPageImageWriteFailure(renderer.writeFailure));
    EXPECT_FALSE(IsPageImageWriteFailure("the page cannot be rendered"));

    path = renderer.RenderPageToJpeg(1, 72, ctx, doc.get(), w, h, nullptr);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(renderer.writeFailure, "");
    std::filesystem::remove(WStringToUtf8(path));
}

// Page boxes far beyond any paper once rendered at 1 dpi or more: gigabytes
// for a square one, and a JPEG too tall for the format for a tall one.
TEST_F(PageRendererTest, HugeAndTallPagesRenderWithinTheRasterAndJpegBounds)
{
    struct Case {
        double width, height;
        float dpi;
    } cases[] = {{3.0e6, 3.0e6, 150}, {612, 3.0e6, 288}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        pwtest::PdfBuilder builder;
        builder.AddPage(c.width, c.height).FillRect(0, 0, 612, 100, pwtest::FillStyle{{0, 0, 1}});
        builder.Save(dir / "huge.pdf");
        DocumentHandle huge(ctx, fz_open_document(ctx, (dir / "huge.pdf").c_str()));
        CPageRenderer renderer;
        int w = 0, h = 0;
        const std::wstring path = renderer.RenderPageToJpeg(1, c.dpi, ctx, huge.get(), w, h, nullptr);
        ASSERT_FALSE(path.empty());
        EXPECT_LT(renderer.renderedDpi, c.dpi);
        EXPECT_TRUE(RasterWithinBound(w, h, kMaxRenderPixels)) << w << " x " << h;
        EXPECT_LE(h, 65500);
        const Decoded jpeg = DecodeJpegFile(ctx, WStringToUtf8(path));
        EXPECT_EQ(jpeg.height, h);
        std::filesystem::remove(WStringToUtf8(path));
    }
}

TEST(MapRectForRotation, EachQuarterTurn)
{
    struct Case {
        int rotation;
        MappedRect expected;
    };
    // A 10 x 20 box at (5, 7) on a page that is 100 x 200 when turned.
    const Case cases[] = {
        {0, {5, 7, 15, 27}},
        {90, {73, 5, 93, 15}},
        {180, {85, 173, 95, 193}},
        {270, {7, 185, 27, 195}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        auto mapped = CPageRenderer::MapRectForRotation(5, 7, 10, 20, c.rotation, 100, 200);
        ASSERT_TRUE(mapped.has_value());
        EXPECT_EQ(*mapped, c.expected);
    }
    EXPECT_FALSE(CPageRenderer::MapRectForRotation(5, 7, 10, 20, 45, 100, 200).has_value());
}

TEST(CropImageToJpeg, SnapsOutwardToWholePixels)
{
    auto raster = Raster(200, 100, 90);
    ImageRecord crop;
    crop.x = 5;
    crop.y = 0;
    crop.width = 10.2f;
    crop.height = 10;
    ASSERT_TRUE(CropImageToJpeg(crop, std::wstring(), raster.get(), 144));
    EXPECT_FLOAT_EQ(crop.pixelWidth, 21);  // columns 10 to 30
    EXPECT_FLOAT_EQ(crop.x, 5);
    EXPECT_FLOAT_EQ(crop.width, 10.5f);
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    const Decoded jpeg = DecodeJpeg(ctx, crop.data, crop.dataSize);
    fz_drop_context(ctx);
    EXPECT_EQ(jpeg.width, 21);
    EXPECT_EQ(jpeg.height, 20);
    EXPECT_NEAR(jpeg.At(10, 10)[1], 90, 2);
}

TEST(CropImageToJpeg, OutsideTheRasterFails)
{
    auto raster = Raster(200, 100, 0);
    struct Case {
        float x, y, width, height;
    };
    for (const Case c : {Case{300, 0, 10, 10}, Case{0, 60, 10, 10}, Case{-50, 0, 10, 10}, Case{10, 10, 0, 10}}) {
        ImageRecord crop;
        crop.x = c.x;
        crop.y = c.y;
        crop.width = c.width;
        crop.height = c.height;
        EXPECT_FALSE(CropImageToJpeg(crop, std::wstring(), raster.get(), 144)) << c.x << "," << c.y;
        EXPECT_EQ(crop.data, nullptr);
        EXPECT_EQ(crop.dataSize, 0);
    }
    ImageRecord crop;
    crop.width = crop.height = 5;
    EXPECT_FALSE(CropImageToJpeg(crop, std::wstring(), nullptr, 144)) << "no raster";
}

TEST(WriteJpeg, FileAndMemoryHoldTheSameWholeJpeg)
{
    pwtest::TempDir dir;
    // Noise compresses badly: the JPEG outgrows several 4096-byte pieces.
    auto raster = Raster(300, 200, 0);
    unsigned state = 12345;
    for (int i = 0; i < raster->dataSize; ++i) {
        state = state * 1103515245u + 12345u;
        raster->data[i] = static_cast<unsigned char>(state >> 16);
    }
    const std::wstring path = Utf8ToWString((dir / "noise.jpg").string());
    ASSERT_TRUE(WriteJpeg(path, *raster));
    EXPECT_GT(raster->dataSize, 3 * 4096);
    EXPECT_EQ(std::filesystem::file_size(dir / "noise.jpg"), static_cast<uintmax_t>(raster->dataSize));
    EXPECT_EQ(raster->data[0], 0xFF);
    EXPECT_EQ(raster->data[1], 0xD8);
    EXPECT_EQ(raster->data[raster->dataSize - 2], 0xFF);
    EXPECT_EQ(raster->data[raster->dataSize - 1], 0xD9) << "the end marker made it into memory";
}

// A folder named by bytes that are not UTF-8 (a private temporary folder
// under such a TMPDIR): the file lands under exactly those bytes.
TEST(WriteJpeg, APathThatIsNotUtf8KeepsItsBytes)
{
    pwtest::TempDir dir;
    const std::filesystem::path folder = dir / "pictures\xff";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    auto raster = Raster(10, 10, 128);
    ASSERT_TRUE(WriteJpeg(PathBytesToWide((folder / "1.jpg").native()), *raster));
    EXPECT_TRUE(std::filesystem::exists(folder / "1.jpg"));
}

// The reason a file could not be opened or written comes back with the
// result; a write that fails leaves no file.
TEST(EncodeRgbToJpeg, AFileThatCannotBeWrittenGivesItsReason)
{
    pwtest::TempDir dir;
    const std::vector<unsigned char> grey(64 * 64 * 3, 128);
    JpegEncodeResult full;
    {
        const pwtest::FileSizeLimit limit(100);
        full = EncodeRgbToJpeg(grey.data(), grey.size(), 64, 64, (dir / "full.jpg").string());
    }
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.fileError, EFBIG);
    EXPECT_FALSE(std::filesystem::exists(dir / "full.jpg"));

    const JpegEncodeResult unopened =
        EncodeRgbToJpeg(grey.data(), grey.size(), 64, 64, (dir / "no-such-folder" / "x.jpg").string());
    EXPECT_TRUE(unopened.ok);
    EXPECT_FALSE(unopened.fileWritten);
    EXPECT_EQ(unopened.fileError, ENOENT);

    const JpegEncodeResult written = EncodeRgbToJpeg(grey.data(), grey.size(), 64, 64, (dir / "fine.jpg").string());
    EXPECT_TRUE(written.fileWritten);
    EXPECT_EQ(written.fileError, 0);
}

TEST(WriteJpeg, FailuresAreReportedAndLeaveNoFile)
{
    pwtest::TempDir dir;
    const std::wstring path = Utf8ToWString((dir / "bad.jpg").string());
    auto empty = Raster(1, 1, 0);
    empty->pixelWidth = 0;  // libjpeg refuses an empty image
    EXPECT_FALSE(WriteJpeg(path, *empty));
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.jpg"));

    auto shortRaster = Raster(10, 10, 0);
    shortRaster->pixelHeight = 1000;  // more rows than the data holds
    EXPECT_FALSE(WriteJpeg(path, *shortRaster));
    EXPECT_EQ(shortRaster->dataSize, 300) << "the pixels stay as they were";

    auto fine = Raster(10, 10, 0);
    EXPECT_TRUE(WriteJpeg(Utf8ToWString((dir / "no-such-folder" / "x.jpg").string()), *fine))
        << "a file that cannot be opened only loses the file";
}

namespace {

// The library's memory, refusing every block larger than kMostBlockBytes, as
// a machine short of memory refuses the library the blocks a page needs.
constexpr size_t kMostBlockBytes = 4u << 20;

void* SmallMalloc(void*, size_t size)
{
    return size <= kMostBlockBytes ? std::malloc(size) : nullptr;
}

void* SmallRealloc(void*, void* old, size_t size)
{
    return size <= kMostBlockBytes ? std::realloc(old, size) : nullptr;
}

void SmallFree(void*, void* block)
{
    std::free(block);
}

}  // namespace

// A page whose render the library cannot get the memory for (its raster at
// 288 dpi is 23 MB) gives no file, and says so as every format says it: not
// the library's words for the block it could not get, which a reader would
// take for a damaged file.
TEST_F(PageRendererTest, ARenderWithoutMemorySaysThereIsNotEnoughMemory)
{
    static const fz_alloc_context kSmallMemory = {nullptr, SmallMalloc, SmallRealloc, SmallFree};
    fz_context* small = fz_new_context(&kSmallMemory, nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(small, nullptr);
    fz_set_warning_callback(small, [](void*, const char*) {}, nullptr);
    fz_register_document_handlers(small);
    {
        const DocumentHandle letter(small, fz_open_document(small, (dir / "letter.pdf").c_str()));
        CPageRenderer renderer;
        int w = 0, h = 0;
        EXPECT_TRUE(renderer.RenderPageToJpeg(1, 288, small, letter.get(), w, h, nullptr).empty());
        EXPECT_EQ(renderer.drawFailure, kNotEnoughMemoryMessage);
        const std::wstring drawn = renderer.RenderPageToJpeg(1, 72, small, letter.get(), w, h, nullptr);
        EXPECT_FALSE(drawn.empty()) << "a raster within the blocks the library gets is drawn";
        EXPECT_TRUE(renderer.drawFailure.empty());
        std::filesystem::remove(WStringToUtf8(drawn));
    }
    fz_drop_context(small);
}
