// A picture written in a page's content (BI ... ID ... EI) is decoded whole by
// the library as it reads the content, at the size its dictionary declares,
// padded however few bytes follow, so that eight pages of 120 bytes each
// would ask for two gigabytes at once. The page's walk counts them as it
// counts the page's other pictures, the library's decodes are held within
// that count, and one over the bound is left out and said while the rest of
// the page converts.
#include "engine/devices/InlinePictures.h"

#include "engine/ConversionEngine.h"
#include "engine/PageLoad.h"
#include "engine/devices/PageRecording.h"
#include "engine/devices/PageRenderer.h"
#include "engine/devices/PictureDecode.h"
#include "engine/devices/RenderStop.h"
#include "engine/devices/StextPage.h"
#include "tests/support/StextText.h"
#include "model/Encoding.h"
#include "tests/support/InlinePicturePdf.h"
#include "tests/support/JpxPdf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::string;

// A picture written in the content: its dictionary and data, and whether the
// page draws it through a form.
struct Written {
    Bytes dictionary;
    Bytes data = "00>";  // hex, ended: the text after the picture is read on
    bool inForm = false;
};

Bytes Operators(const Written& picture)
{
    return "q 100 0 0 100 72 300 cm BI " + picture.dictionary + " ID\n" + picture.data + "\nEI Q\n";
}

Bytes Stream(const Bytes& dictionary, const Bytes& content)
{
    return "<<" + dictionary + "/Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream";
}

// One letter page: "Before", the pictures, "After"; the colour space /Pal is
// the page's, two colours of RGB.
void SavePage(const std::filesystem::path& path, const std::vector<Written>& pictures)
{
    Bytes content = "BT /F1 12 Tf 72 720 Td (Before the pictures) Tj ET\n";
    Bytes form;
    for (const Written& picture : pictures) {
        if (picture.inForm)
            form += Operators(picture);
        else
            content += Operators(picture);
    }
    if (!form.empty())
        content += "/Fm Do\n";
    content += "BT /F1 12 Tf 72 100 Td (After the pictures) Tj ET\n";
    pwtest::SavePdfObjects(
        path, {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
               "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>"
               "/XObject<</Fm 6 0 R>>/ColorSpace<</Pal[/Indexed/DeviceRGB 1<000000FFFFFF>]>>>>>>",
               Stream("", content), "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
               Stream("/Type/XObject/Subtype/Form/BBox[0 0 612 792]", form)});
}

// What a page's walk counts, and what the library's decodes of a recording
// of the page held beyond it, with the pictures they left out as too large
// to decode and as not fitting beside what the page held.
struct Counts {
    double walked = 0.0;
    double beyond = 0.0;
    int leftOut = 0;
    int withoutRoom = 0;

    bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& counts)
{
    return out << "walked " << counts.walked << ", beyond " << counts.beyond << ", left out " << counts.leftOut
               << ", without room " << counts.withoutRoom;
}

// Records the page of `pdf`, its walk first when `walk`, its pictures held
// in `share` when given.
Counts Record(const std::filesystem::path& pdf, bool walk, RasterMemory::Reservation* share = nullptr)
{
    Counts counts;
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_set_warning_callback(ctx, nullptr, nullptr);
    fz_set_error_callback(ctx, nullptr, nullptr);
    fz_register_document_handlers(ctx);
    fz_document* doc = fz_open_document(ctx, pdf.c_str());
    fz_page* page = fz_load_page(ctx, doc, 0);
    {
        StandInPictures standIns(ctx);
        const RefusedPictures refused;
        if (walk)
            LeaveOutOversizedPictures(ctx, page, &counts.walked, &standIns);
        standIns.ShareInlineIn(share);
        const std::unique_ptr<PageRecording> recording = RecordPage(ctx, page);
        EXPECT_TRUE(recording);
        counts.beyond = standIns.UncountedBytes();
        counts.leftOut = refused.Count();
        counts.withoutRoom = refused.WithoutRoom();
    }
    fz_drop_page(ctx, page);
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    return counts;
}

// The grey level of the pixel at `x`, `y` of the JPEG file at `path`; -1
// when it cannot be read.
int JpegGreyAt(const std::string& path, int x, int y)
{
    int level = -1;
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_image* image = nullptr;
    fz_pixmap* pixmap = nullptr;
    fz_var(level);
    fz_var(image);
    fz_var(pixmap);
    fz_try(ctx)
    {
        image = fz_new_image_from_file(ctx, path.c_str());
        pixmap = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
        if (x >= 0 && y >= 0 && x < pixmap->w && y < pixmap->h) {
            const unsigned char* pixel = pixmap->samples + static_cast<std::size_t>(y) * pixmap->stride + x * pixmap->n;
            int sum = 0;
            const int colours = std::max(1, pixmap->n - pixmap->alpha);
            for (int i = 0; i < colours; ++i)
                sum += pixel[i];
            level = sum / colours;
        }
    }
    fz_always(ctx)
    {
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_image(ctx, image);
    }
    fz_catch(ctx) level = -1;
    fz_drop_context(ctx);
    return level;
}

}  // namespace

TEST(InlinePictures, ThePageWalkCountsWhatTheLibraryDecodes)
{
    const double pixels = 300.0 * 200.0;
    // 40 bytes of grey whose data reads as the start of a picture, which
    // only its data's length tells from one.
    const Written decoy{"/W 40 /H 1 /CS /G /BPC 8", "BI /W 3000 /H 3000 /CS /RGB /BPC 8 ID   "};
    ASSERT_EQ(decoy.data.size(), 40u);
    const struct {
        const char* name;
        std::vector<Written> pictures;
        double bytes;
    } cases[] = {
        {"RGB", {{"/W 300 /H 200 /CS /RGB /BPC 8 /F /AHx"}}, pixels * 3},
        {"an image mask", {{"/W 300 /H 200 /IM true /F /AHx"}}, pixels},
        {"indexed by the page's colour space", {{"/W 300 /H 200 /CS /Pal /BPC 1 /F /AHx"}}, pixels * (1 + 3)},
        {"grey with a colour key", {{"/W 300 /H 200 /CS /G /BPC 8 /Mask [0 10] /F /AHx"}}, pixels * 2},
        {"CMYK of 4 bits in a form", {{"/W 300 /H 200 /CS /CMYK /BPC 4 /F /AHx", "00>", true}}, pixels * 4},
        {"unfiltered, its data read past", {decoy, {"/W 300 /H 200 /CS /G /F /AHx"}}, pixels},
        // The library lets each go before it reads on: the largest counts.
        {"two of them", {{"/W 100 /H 100 /CS /G /F /AHx"}, {"/W 300 /H 200 /CS /RGB /F /AHx"}}, pixels * 3},
    };
    pwtest::TempDir dir;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::filesystem::path pdf = dir / "page.pdf";
        SavePage(pdf, test.pictures);
        // The walk counts what the decodes take: none goes beyond it. A page
        // not walked holds them as the pictures the walk did not count.
        EXPECT_EQ(Record(pdf, true), (Counts{test.bytes, 0.0, 0, 0}));
        EXPECT_EQ(Record(pdf, false), (Counts{0.0, test.bytes, 0, 0}));
    }
}

TEST(InlinePictures, APictureBeyondItsBoundIsLeftOut)
{
    pwtest::TempDir dir;
    const std::filesystem::path pdf = dir / "page.pdf";
    // 75 MB: within the bound of one picture the walk counted, beyond the
    // room of those it did not while the page has no share to take it into.
    SavePage(pdf, {{"/W 5000 /H 5000 /CS /RGB /BPC 8 /F /AHx"}});
    EXPECT_EQ(Record(pdf, true), (Counts{5000.0 * 5000 * 3, 0.0, 0, 0}));
    EXPECT_EQ(Record(pdf, false), (Counts{0.0, 0.0, 0, 1}));
    // 432 MB: beyond the bound of any picture, walked or not, whatever share.
    SavePage(pdf, {{"/W 12000 /H 12000 /CS /RGB /BPC 8 /F /AHx"}});
    EXPECT_EQ(Record(pdf, true), (Counts{0.0, 0.0, 1, 0}));
    EXPECT_EQ(Record(pdf, false), (Counts{0.0, 0.0, 1, 0}));
    RasterMemory::Reservation share(0);
    EXPECT_EQ(Record(pdf, false, &share), (Counts{0.0, 0.0, 1, 0}));
    EXPECT_EQ(share.Bytes(), 0u);
}

// A picture the walk did not count (past the content it reads) and beyond
// the room of such pictures is decoded once the page's share of the raster
// budget has grown by it, and left out, said as not fitting, only where the
// share would pass the most one page may hold.
TEST(InlinePictures, APictureTheWalkDidNotCountTakesItsShareOfTheBudget)
{
    pwtest::TempDir dir;
    const std::filesystem::path pdf = dir / "page.pdf";
    constexpr double kPicture = 5000.0 * 5000 * 3;
    SavePage(pdf, {{"/W 5000 /H 5000 /CS /RGB /BPC 8 /F /AHx"}});
    const std::size_t held = 8u << 20;
    const struct {
        const char* name;
        std::size_t before;  // what the page's share holds as the page runs
        Counts counts;
        std::size_t after;
    } cases[] = {
        {"an empty share", 0, {0.0, kPicture, 0, 0}, static_cast<std::size_t>(kPicture)},
        {"a share holding the page's other pictures", held, {0.0, kPicture, 0, 0},
         held + static_cast<std::size_t>(kPicture)},
        {"a share that cannot hold it too", RasterMemory::kLargestShareBytes - held, {0.0, 0.0, 0, 1},
         RasterMemory::kLargestShareBytes - held},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        RasterMemory::Reservation share(test.before);
        EXPECT_EQ(Record(pdf, false, &share), test.counts);
        EXPECT_EQ(share.Bytes(), test.after);
    }
    // Two of them: the library lets each go before it reads on, so the
    // share holds the larger.
    SavePage(pdf, {{"/W 4000 /H 4000 /CS /RGB /BPC 8 /F /AHx"}, {"/W 5000 /H 5000 /CS /RGB /BPC 8 /F /AHx"}});
    RasterMemory::Reservation share(0);
    EXPECT_EQ(Record(pdf, false, &share), (Counts{0.0, kPicture, 0, 0}));
    EXPECT_EQ(share.Bytes(), static_cast<std::size_t>(kPicture));
}

// A page whose content runs past what its walk reads before a picture of
// 75 MB: the walk does not count the picture, and the room of the pictures
// it did not count is smaller. The picture is drawn in every render, taken
// into the page's share, never left out as "too large to decode".
TEST(InlinePictures, APicturePastTheWalksReachIsDrawn)
{
    pwtest::TempDir dir;
    const std::filesystem::path pdf = dir / "page.pdf";
    pwtest::SaveInlinePicturePage(pdf, kMostInlineScannedBytes + (1u << 20), "/W 5000 /H 5000 /CS /RGB /BPC 8 /F /AHx");
    std::thread([&] {
        CConversionEngine engine;
        ASSERT_EQ(engine.OpenDocument(Utf8ToWString(pdf.string()), "", ""), 1);
        std::string error;
        std::optional<RawPage> raw = LoadRawPage(engine, 1, kConversionAnalysisDpi, false, &error);
        ASSERT_TRUE(raw.has_value()) << error;
        EXPECT_EQ(raw->picturesLeftOut, 0);
        EXPECT_EQ(raw->picturesWithoutRoom, 0);
        EXPECT_EQ(raw->images.size(), 1u) << "the picture is drawn";
        ASSERT_TRUE(raw->text);
        EXPECT_NE(pwtest::TextOf(*raw->text).find("After the picture"), std::string::npos);
        raw.reset();

        int width = 0, height = 0;
        const std::wstring image = RenderPageImage(engine, 1, 72.0f, 0, width, height, nullptr);
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(engine.Renderer().picturesLeftOut, 0);
        EXPECT_EQ(engine.Renderer().picturesWithoutRoom, 0);
        // The picture's centre: 122 points from the left, 442 from the top.
        EXPECT_LT(JpegGreyAt(WStringToUtf8(image), 122, 442), 64) << "the picture is white";
        std::filesystem::remove(WStringToUtf8(image));
    }).join();
}

// A page of a picture over the bound loses only the picture, in every render,
// and says so; its text after the picture is read on.
TEST(InlinePictures, APageWithAPictureLeftOutConvertsAndSaysSo)
{
    pwtest::TempDir dir;
    const std::filesystem::path pdf = dir / "page.pdf";
    SavePage(pdf, {{"/W 12000 /H 12000 /CS /RGB /BPC 8 /F /AHx"}, {"/W 30 /H 20 /CS /G /BPC 8 /F /AHx"}});
    std::thread([&] {
        CConversionEngine engine;
        ASSERT_EQ(engine.OpenDocument(Utf8ToWString(pdf.string()), "", ""), 1);
        std::string error;
        std::optional<RawPage> raw = LoadRawPage(engine, 1, kConversionAnalysisDpi, false, &error);
        ASSERT_TRUE(raw.has_value()) << error;
        ASSERT_TRUE(raw->text);
        const std::string text = pwtest::TextOf(*raw->text);
        EXPECT_NE(text.find("Before the pictures"), std::string::npos) << text;
        EXPECT_NE(text.find("After the pictures"), std::string::npos) << text;
        EXPECT_EQ(raw->picturesLeftOut, 1);
        EXPECT_EQ(raw->images.size(), 1u) << "the small picture stays";
        raw.reset();

        int width = 0, height = 0;
        EXPECT_FALSE(RenderPageImage(engine, 1, 72.0f, 0, width, height, nullptr).empty());
        EXPECT_EQ(engine.Renderer().picturesLeftOut, 1);
    }).join();
}

// A picture past the walk's reach that waits for its share, the budget held
// elsewhere, gives the wait up on a cancel: the page stops and gives nothing,
// and holds no share after it.
TEST(InlinePictures, APictureWaitingForItsShareStopsOnACancel)
{
    pwtest::TempDir dir;
    const std::filesystem::path pdf = dir / "page.pdf";
    pwtest::SaveInlinePicturePage(pdf, kMostInlineScannedBytes + (1u << 20), "/W 5000 /H 5000 /CS /RGB /BPC 8 /F /AHx");
    ASSERT_EQ(RasterMemory::ReservedBytes(), 0u);
    const std::size_t elsewhere = RasterMemory::kBudgetBytes - (16u << 20);
    auto held = std::make_unique<RasterMemory::Reservation>(elsewhere);
    std::atomic<bool> cancelled{false};
    std::atomic<bool> loaded{true};
    std::string error;
    std::thread page([&] {
        CConversionEngine engine;
        EngineSettings settings;
        settings.ocrCancelled = [&] { return cancelled.load(); };
        engine.Configure(std::move(settings));
        ASSERT_EQ(engine.OpenDocument(Utf8ToWString(pdf.string()), "", ""), 1);
        loaded = LoadRawPage(engine, 1, kConversionAnalysisDpi, false, &error).has_value();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (RasterMemory::WaitingReservations() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(RasterMemory::WaitingReservations(), 1u) << "the picture did not wait for its share";
    cancelled = true;
    RenderStop::Notify();
    page.join();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(error, RenderStop::kStoppedMessage);
    EXPECT_EQ(RasterMemory::ReservedBytes(), elsewhere);
    held.reset();
}
