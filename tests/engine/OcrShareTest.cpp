// The OCR library's copies of a page image count in the raster budget: a
// page's recognition waits for its share like a render, and a cancel ends
// the wait at once.
#include "engine/OcrShare.h"

#include "engine/ConversionEngine.h"
#include "engine/PageLoad.h"
#include "engine/devices/RasterBounds.h"
#include "engine/devices/JpegEncoder.h"
#include "engine/devices/PageRenderer.h"
#include "engine/devices/RenderStop.h"
#include "model/Encoding.h"
#include "model/TextPage.h"
#include "tests/support/FakeMeasure.h"
#include "tests/support/OcrData.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

std::string SaveJpeg(const std::filesystem::path& path, int width, int height)
{
    const std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3, 200);
    EXPECT_TRUE(EncodeRgbToJpeg(rgb.data(), rgb.size(), width, height, path.string()).fileWritten);
    return path.string();
}

}  // namespace

TEST(OcrShare, APageImageSizeComesFromItsJpegHeader)
{
    pwtest::TempDir dir;
    const std::string wide = SaveJpeg(dir.path() / "wide.jpg", 333, 17);
    std::string bytes;
    {
        std::ifstream in(wide, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto write = [&](const char* name, const std::string& content) {
        std::ofstream(dir.path() / name, std::ios::binary) << content;
        return (dir.path() / name).string();
    };
    struct Case {
        const char* what;
        std::string path;
        std::optional<std::pair<int, int>> size;
    } cases[] = {
        {"a page image", wide, std::make_pair(333, 17)},
        {"cut before its frame header", write("cut.jpg", bytes.substr(0, 20)), std::nullopt},
        {"no JPEG", write("text.jpg", "not a picture"), std::nullopt},
        {"no file", (dir.path() / "missing.jpg").string(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(JpegPixelSize(c.path), c.size);
    }
}

// While the whole budget is held elsewhere, a page's recognition waits for
// its share; the conversion's cancel ends the wait, and the page with it.
TEST(OcrShare, RecognitionWaitsForItsShareAndACancelEndsTheWait)
{
    pwtest::TempDir dir;
    pwtest::PdfBuilder builder;
    builder.AddPage(612, 400).Text(72, 80, "Waiting for its share", pwtest::TextStyle{pwtest::Font::TimesRoman, 16});
    builder.Save(dir.path() / "page.pdf");
    std::atomic<bool> cancelled{false};
    EngineSettings settings = pwtest::OcrTestSettings();
    settings.ocrCancelled = [&cancelled] { return cancelled.load(); };
    CConversionEngine engine(settings);
    ASSERT_EQ(engine.OpenDocument(Utf8ToWString((dir.path() / "page.pdf").string()), "", ""), 1);
    auto page = std::make_unique<nsPDFData::CTextPage>();
    int w = 0, h = 0;
    page->imagePath = engine.Renderer().RenderPageToJpeg(1, 288, engine.Context(), engine.Document(), w, h, nullptr);
    ASSERT_FALSE(page->imagePath.empty());
    PageOptions options;
    options.measure = pwtest::FakeMeasure;
    options.ocr = true;
    options.format = FORMAT_TXT;

    auto held = std::make_unique<RasterMemory::Reservation>(RasterMemory::kBudgetBytes);
    int result = OCR_OK;
    std::thread recognising([&] { result = engine.RunOcr(page, options); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (RasterMemory::WaitingReservations() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(RasterMemory::WaitingReservations(), 1u) << "the recognition did not wait for its share";
    cancelled = true;
    RenderStop::Notify();
    recognising.join();
    EXPECT_EQ(result, OCR_CANCELLED);
    EXPECT_TRUE(page->blocks.empty());
    held.reset();
    EXPECT_EQ(RasterMemory::ReservedBytes(), 0u);

    // With the budget free, the same page recognises, and gives its share back.
    cancelled = false;
    page = std::make_unique<nsPDFData::CTextPage>();
    page->imagePath = engine.Renderer().RenderPageToJpeg(1, 288, engine.Context(), engine.Document(), w, h, nullptr);
    EXPECT_EQ(engine.RunOcr(page, options), OCR_OK);
    EXPECT_FALSE(page->blocks.empty());
    EXPECT_EQ(RasterMemory::ReservedBytes(), 0u);
}

// A page rendered for OCR is kept smaller than a page picture (up to
// kMaxRenderPixels), so that the OCR library's copies of it fit in the budget.
TEST(OcrShare, APageRenderedForOcrKeepsWithinItsBound)
{
    pwtest::TempDir dir;
    pwtest::PdfBuilder builder;
    builder.AddPage(3000, 3000).Text(72, 100, "A page of forty inches a side");
    builder.Save(dir.path() / "large.pdf");
    std::thread([&] {
        CConversionEngine engine;
        ASSERT_EQ(engine.OpenDocument(Utf8ToWString((dir.path() / "large.pdf").string()), "", ""), 1);
        nsPDFData::CTextPage ocrPage;
        int w = 0, h = 0;
        const std::wstring image = RenderPageImage(engine, 1, 288.0f, 0, w, h, &ocrPage);
        ASSERT_FALSE(image.empty());
        std::filesystem::remove(WStringToUtf8(image));
        EXPECT_TRUE(RasterWithinBound(w, h, kMaxOcrPixels)) << w << " x " << h;
        EXPECT_GT(static_cast<double>(w) * h, kMaxOcrPixels * 0.9) << "rendered far below its bound";
    }).join();
}
