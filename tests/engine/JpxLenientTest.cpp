// A JPEG 2000 picture whose codestream is cut short (its end marker lost,
// its last bytes gone) fails the library's strict decoder, which would fail
// the whole page with it and lose its text. Such a picture is decoded as far
// as its data goes; one that cannot be decoded at all is left out and said,
// and the rest of its page converts.
#include "engine/devices/JpxLenient.h"

#include "engine/ConversionEngine.h"
#include "engine/PageLoad.h"
#include "engine/devices/PageRenderer.h"
#include "engine/devices/PictureDecode.h"
#include "engine/devices/StextPage.h"
#include "tests/support/StextText.h"
#include "model/Encoding.h"
#include "tests/support/JpxEncode.h"
#include "tests/support/JpxPdf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern "C" fz_pixmap* __real_fz_load_jpx(fz_context* ctx, const unsigned char* data, size_t size,
                                         fz_colorspace* colours);

namespace {

using Bytes = std::string;

// A scanned page's worth of real coding, a bare codestream ending in its
// end marker.
Bytes Scan()
{
    pwtest::JpxEncoding encoding;
    encoding.width = 512;
    encoding.height = 512;
    encoding.reversible = false;
    encoding.ratio = 10.0f;
    encoding.scan = true;
    return pwtest::EncodeJpx(encoding);
}

// A picture of two components, which the library does not draw.
Bytes TwoComponents()
{
    pwtest::JpxEncoding encoding;
    encoding.components = 2;
    return pwtest::EncodeJpx(encoding);
}

enum class Outcome { Whole, Near, LeftOut };

struct Case {
    const char* name;
    Bytes data;
    bool libraryFails;  // the library's own decode, alone
    Outcome outcome;
};

std::vector<Case> Cases()
{
    const Bytes scan = Scan();
    return {
        {"whole", scan, false, Outcome::Whole},
        {"without its end marker", scan.substr(0, scan.size() - 2), true, Outcome::Whole},
        {"cut at 90 %", scan.substr(0, scan.size() * 9 / 10), true, Outcome::Near},
        {"of two components", TwoComponents(), true, Outcome::LeftOut},
    };
}

// The pixmap `decode` gives, or null with the error's code in `code`.
template <typename Decode>
fz_pixmap* DecodeWith(fz_context* ctx, Decode decode, const Bytes& data, int* code)
{
    fz_pixmap* pixmap = nullptr;
    *code = 0;
    fz_var(pixmap);
    fz_try(ctx) pixmap = decode(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr);
    fz_catch(ctx) *code = fz_caught(ctx);
    return pixmap;
}

// The mean difference of two pixmaps of one shape, in levels of 255.
double MeanDifference(const fz_pixmap* a, const fz_pixmap* b)
{
    double sum = 0.0;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w * a->n; ++x)
            sum += std::abs(a->samples[y * a->stride + x] - b->samples[y * b->stride + x]);
    return sum / (static_cast<double>(a->w) * a->n * a->h);
}

}  // namespace

TEST(JpxLenient, ACodestreamCutShortIsDecodedAsFarAsItsDataGoes)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(ctx, nullptr);
    fz_set_warning_callback(ctx, nullptr, nullptr);
    fz_set_error_callback(ctx, nullptr, nullptr);
    const std::vector<Case> cases = Cases();
    int code = 0;
    fz_pixmap* whole = DecodeWith(ctx, __real_fz_load_jpx, cases[0].data, &code);
    ASSERT_NE(whole, nullptr);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fz_pixmap* library = DecodeWith(ctx, __real_fz_load_jpx, test.data, &code);
        EXPECT_EQ(library == nullptr, test.libraryFails) << "the library's decoder reads otherwise";
        fz_drop_pixmap(ctx, library);

        const RefusedPictures refused;
        fz_pixmap* pixmap = DecodeWith(ctx, fz_load_jpx, test.data, &code);
        switch (test.outcome) {
        case Outcome::Whole:
            ASSERT_NE(pixmap, nullptr) << "error " << code;
            EXPECT_EQ(MeanDifference(whole, pixmap), 0.0);
            break;
        case Outcome::Near:
            ASSERT_NE(pixmap, nullptr) << "error " << code;
            ASSERT_EQ(pixmap->w, whole->w);
            ASSERT_EQ(pixmap->h, whole->h);
            // The finest details of the last rows are lost, not the picture.
            EXPECT_LT(MeanDifference(whole, pixmap), 8.0);
            break;
        case Outcome::LeftOut:
            EXPECT_EQ(pixmap, nullptr);
            EXPECT_EQ(code, FZ_ERROR_SYNTAX) << "the error the library goes on past with the page";
            break;
        }
        EXPECT_EQ(refused.Undecodable(), test.outcome == Outcome::LeftOut ? 1 : 0);
        EXPECT_EQ(refused.Count(), 0) << "not too large";
        fz_drop_pixmap(ctx, pixmap);
    }
    fz_drop_pixmap(ctx, whole);
    fz_drop_context(ctx);
}

TEST(JpxLenient, APageKeepsItsTextWhateverItsPictureHolds)
{
    pwtest::TempDir dir;
    for (const Case& test : Cases()) {
        SCOPED_TRACE(test.name);
        const std::filesystem::path pdf = dir / "page.pdf";
        pwtest::SavePdfWithJpxPictures(pdf, {test.data});
        const int leftOut = test.outcome == Outcome::LeftOut ? 1 : 0;
        std::thread([&] {
            CConversionEngine engine;
            ASSERT_EQ(engine.OpenDocument(Utf8ToWString(pdf.string()), "", ""), 1);
            std::string error;
            std::optional<RawPage> raw = LoadRawPage(engine, 1, kConversionAnalysisDpi, false, &error);
            ASSERT_TRUE(raw.has_value()) << error;
            ASSERT_TRUE(raw->text);
            EXPECT_NE(pwtest::TextOf(*raw->text).find("Text beside the pictures"), std::string::npos);
            EXPECT_EQ(raw->images.size(), 1u - leftOut);
            EXPECT_EQ(raw->picturesUndecodable, leftOut);
            EXPECT_EQ(raw->picturesLeftOut, 0);
            raw.reset();

            int width = 0, height = 0;
            EXPECT_FALSE(RenderPageImage(engine, 1, 72.0f, 0, width, height, nullptr).empty());
            EXPECT_EQ(engine.Renderer().picturesUndecodable, leftOut);
            EXPECT_EQ(engine.Renderer().picturesLeftOut, 0);
        }).join();
    }
}
