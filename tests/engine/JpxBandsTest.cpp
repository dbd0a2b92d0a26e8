// A JPEG 2000 picture within the bound is decoded whole in bands of rows, so
// that a cancel ends it between two bands: each band gives the samples the
// library's one decode of the picture gives, and the pixmap made of them is
// the library's own, byte for byte, whatever the bands.
#include "engine/devices/JpxBands.h"
#include "engine/devices/PictureDecode.h"
#include "engine/devices/RenderStop.h"
#include "tests/support/JpxEncode.h"
#include "tests/support/JpxPdf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The name under which the linker's --wrap option keeps the library's own decode reachable, while
// calls to plain fz_load_jpx go to the replacement. It is declared here with C linkage so that the
// test can compare the two.
extern "C" fz_pixmap* __real_fz_load_jpx(fz_context* ctx, const unsigned char* data, size_t size,
                                         fz_colorspace* colours);

namespace {

using pwtest::JpxColours;
using pwtest::JpxEncoding;

// The file's colour space given to the decode.
enum class Declared { None, Gray, Rgb, Bgr, Cmyk, Lab, Indexed };

// Gives a reference the caller must drop. The device spaces belong to the context, so each is kept
// first to balance that drop; without a declared space the result is null, which the drop accepts.
fz_colorspace* NewDeclared(fz_context* ctx, Declared declared)
{
    switch (declared) {
    case Declared::Gray:
        return fz_keep_colorspace(ctx, fz_device_gray(ctx));
    case Declared::Rgb:
        return fz_keep_colorspace(ctx, fz_device_rgb(ctx));
    case Declared::Bgr:
        return fz_keep_colorspace(ctx, fz_device_bgr(ctx));
    case Declared::Cmyk:
        return fz_keep_colorspace(ctx, fz_device_cmyk(ctx));
    case Declared::Lab:
        return fz_keep_colorspace(ctx, fz_device_lab(ctx));
    case Declared::Indexed: {
        static const unsigned char kLookup[256 * 3] = {};
        // The indexed space takes the table over and frees it with the context's allocator, so it
        // needs a copy from fz_malloc and cannot be given the static array.
        unsigned char* lookup = static_cast<unsigned char*>(fz_malloc(ctx, sizeof kLookup));
        std::memcpy(lookup, kLookup, sizeof kLookup);
        // 255 is the highest index, not the count: 256 entries of three bytes make the 768 bytes
        // copied above.
        return fz_new_indexed_colorspace(ctx, fz_device_rgb(ctx), 255, lookup);
    }
    default:
        return nullptr;
    }
}

using Decode = std::function<fz_pixmap*(fz_context*, const unsigned char*, std::size_t, fz_colorspace*)>;

// The pixmap `decode` gives, or null with the library's error code in `code`.
fz_pixmap* DecodeWith(fz_context* ctx, const Decode& decode, const std::string& data, fz_colorspace* colours, int* code)
{
    // Stays null when the decode throws. Otherwise the pixmap belongs to the caller, who must drop
    // it.
    fz_pixmap* pixmap = nullptr;
    *code = 0;
    // fz_try is built on setjmp, so a local assigned inside it may lose its value after a throw
    // unless it is marked like this.
    fz_var(pixmap);
    fz_try(ctx) pixmap = decode(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size(), colours);
    // Runs only after a throw, so a code of zero tells the caller that the decode ended without an
    // error.
    fz_catch(ctx) *code = fz_caught(ctx);
    return pixmap;
}

// Where two pixmaps first differ; empty when they are the same.
std::string Difference(fz_context* ctx, const fz_pixmap* a, const fz_pixmap* b)
{
    // The shape is compared first because the loop below walks both pixmaps by the size of the
    // first. In the messages the second pixmap, the one under test, is named before the expected
    // one.
    if (a->w != b->w || a->h != b->h || a->n != b->n || a->alpha != b->alpha || a->x != b->x || a->y != b->y ||
        a->stride != b->stride || a->xres != b->xres || a->yres != b->yres)
        return "of another shape: " + std::to_string(b->w) + " x " + std::to_string(b->h) + " x " +
               std::to_string(b->n) + " against " + std::to_string(a->w) + " x " + std::to_string(a->h) + " x " +
               std::to_string(a->n);
    // Compares the objects, not their contents: the decode under test must end in the very space
    // the library chose, and an equal space built anew would count as different.
    if (a->colorspace != b->colorspace)
        return std::string("in ") + fz_colorspace_name(ctx, b->colorspace) + " against " +
               fz_colorspace_name(ctx, a->colorspace);
    // Each row is found by its stride, but only its width times its components is compared, so
    // padding at the end of a row plays no part.
    for (int y = 0; y < a->h; ++y) {
        const unsigned char* ra = a->samples + static_cast<std::size_t>(y) * a->stride;
        const unsigned char* rb = b->samples + static_cast<std::size_t>(y) * b->stride;
        // The index counts samples, not pixels: with three components, sample 7 is component 1 of
        // pixel 2, as the message works out.
        for (int i = 0; i < a->w * a->n; ++i)
            if (ra[i] != rb[i])
                return "sample " + std::to_string(i % a->n) + " of pixel (" + std::to_string(i / a->n) + ", " +
                       std::to_string(y) + "): " + std::to_string(rb[i]) + " against " + std::to_string(ra[i]);
    }
    return {};
}

// The callback runs after the size and the component count are set, so it can add to the encoding
// or override what is there. What it leaves alone keeps the encoder's defaults.
std::string Picture(std::uint32_t width, std::uint32_t height, int components, auto&& shape)
{
    JpxEncoding e;
    e.width = width;
    e.height = height;
    e.components = components;
    shape(e);
    return pwtest::EncodeJpx(e);
}

// Header boxes of a JP2 file that map its one component through a palette
// of 256 RGB colours.
std::string RgbPalette()
{
    // Entry i holds i, 255 - i and i / 2, so entry 200 is 200, 55, 100. The three columns differ,
    // and a mix-up between them would change the colours.
    std::string entries;
    for (int i = 0; i < 256; ++i)
        entries += {static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i / 2)};
    // The bytes are given as a braced list because some are zero, and a string made from a plain
    // literal would end at the first of them.
    const std::string palette = pwtest::Jp2Box("pclr", std::string{1, 0, 3, 7, 7, 7} + entries);
    return palette + pwtest::Jp2Box("cmap", std::string{0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 2});
}

// One picture with the space declared for it. The flag says which path must produce the pixmap,
// not whether the picture can be decoded at all.
struct Case {
    const char* name;
    std::string data;
    Declared declared;
    bool banded;  // the decode in bands gives the pixmap, else the library
};

}  // namespace

// The library's own decode sets the expected pixmap or error for each picture. DecodeJpxInBands
// must match it for several band heights or decline the picture, and then LoadJpxWhole and the
// replaced fz_load_jpx must give the same outcome whichever path they took.
TEST(JpxBands, EveryBandingGivesTheLibrarysPixmap)
{
    const auto none = [](JpxEncoding&) {};
    // Turns the reversible setting off, which the case names call 9/7; pictures that leave it on
    // are the 5/3 ones.
    const auto lossy = [](JpxEncoding& e) { e.reversible = false; };
    // The cases marked false include an indexed space, sYCC, alpha, subsampled colours, 20-bit
    // samples and a palette of RGB. For these the banded decode gives no pixmap. A palette of one
    // column and channels defined in reverse are still decoded in bands.
    const std::vector<Case> cases = {
        {"grey, 8 bits, 5/3", Picture(97, 61, 1, none), Declared::None, true},
        {"grey, 1 bit, 5/3", Picture(97, 61, 1, [](auto& e) { e.precision = 1; }), Declared::Gray, true},
        {"grey, 4 bits, 9/7", Picture(97, 61, 1, [](auto& e) { e.precision = 4, e.reversible = false; }),
         Declared::None, true},
        {"grey, 12 bits signed, 9/7",
         Picture(97, 61, 1, [](auto& e) { e.precision = 12, e.isSigned = true, e.reversible = false; }),
         Declared::None, true},
        {"grey, 16 bits, 5/3", Picture(97, 61, 1, [](auto& e) { e.precision = 16; }), Declared::None, true},
        {"grey, 16 bits signed, 9/7, tiles",
         Picture(90, 70, 1, [](auto& e) { e.precision = 16, e.isSigned = true, e.reversible = false, e.tileWidth = 32, e.tileHeight = 24; }),
         Declared::None, true},
        {"RGB, 8 bits, 5/3, tiles, origin off the grid's",
         Picture(83, 77, 3, [](auto& e) { e.tileWidth = e.tileHeight = 32, e.x0 = 37, e.y0 = 21; }), Declared::None,
         true},
        {"RGB, 8 bits, 9/7, tiles, origin off the grid's",
         Picture(83, 77, 3, [](auto& e) { e.reversible = false, e.tileWidth = 48, e.tileHeight = 40, e.x0 = 5, e.y0 = 70; }),
         Declared::Rgb, true},
        {"RGB, 12 bits signed, 9/7", Picture(70, 50, 3, [](auto& e) { e.precision = 12, e.isSigned = true, e.reversible = false; }),
         Declared::None, true},
        {"RGB, 4 bits, 5/3", Picture(70, 50, 3, [](auto& e) { e.precision = 4; }), Declared::None, true},
        {"CMYK in a JP2 file, 9/7", Picture(70, 50, 4, [](auto& e) { e.jp2 = true, e.colours = JpxColours::Cmyk, e.reversible = false; }),
         Declared::None, true},
        {"CMYK, the file's space", Picture(70, 50, 4, none), Declared::Cmyk, true},
        {"sRGB in a JP2 file, the file's BGR", Picture(70, 50, 3, [](auto& e) { e.jp2 = true, e.colours = JpxColours::Srgb; }),
         Declared::Bgr, true},
        {"RGB, the file's Lab", Picture(70, 50, 3, lossy), Declared::Lab, true},
        {"RGB, the file's grey, of another count", Picture(70, 50, 3, none), Declared::Gray, true},
        {"grey in a JP2 file", Picture(70, 50, 1, [](auto& e) { e.jp2 = true, e.colours = JpxColours::Grey; }),
         Declared::None, true},
        {"RGB, 9/7, bands cut at the code-blocks",
         Picture(700, 1500, 3, [](auto& e) { e.reversible = false, e.tileWidth = e.tileHeight = 512, e.x0 = 13, e.y0 = 29; }),
         Declared::None, true},
        {"grey, the file's indexed space", Picture(70, 50, 1, none), Declared::Indexed, false},
        {"sYCC in a JP2 file", Picture(70, 50, 3, [](auto& e) { e.jp2 = true, e.colours = JpxColours::Sycc; }),
         Declared::None, false},
        {"RGB with alpha in a JP2 file",
         Picture(70, 50, 4, [](auto& e) { e.jp2 = true, e.colours = JpxColours::Srgb, e.alpha = true; }),
         Declared::None, false},
        {"RGB, colours sampled every other pixel", Picture(70, 50, 3, [](auto& e) { e.step = 2; }), Declared::None,
         false},
        {"grey, 20 bits", Picture(70, 50, 1, [](auto& e) { e.precision = 20; }), Declared::None, false},
        {"two components", Picture(70, 50, 2, none), Declared::None, false},
        {"RGB in a JP2 file whose channels are defined in reverse",
         Picture(70, 50, 3, [](auto& e) { e.jp2 = true, e.colours = JpxColours::Srgb, e.reversedChannels = true; }),
         Declared::None, true},
        {"grey through a palette of one column in a JP2 file",
         pwtest::Jp2File(pwtest::JpxCodestream(64, 48, 1), 1, 17, pwtest::Jp2PaletteOf(120)), Declared::None, true},
        {"indices through a palette of RGB in a JP2 file",
         pwtest::Jp2File(pwtest::JpxCodestream(64, 48, 1), 1, 16, RgbPalette()), Declared::None, false},
    };
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(ctx, nullptr);
    // The library says why it takes another space, or fails a picture.
    fz_set_warning_callback(ctx, nullptr, nullptr);
    fz_set_error_callback(ctx, nullptr, nullptr);
    // Goes straight to the library, past the replacement, to give the reference result.
    const Decode library = [](fz_context* c, const unsigned char* d, std::size_t s, fz_colorspace* cs) {
        return __real_fz_load_jpx(c, d, s, cs);
    };
    // Calls the plain name, as the library itself does when it meets such a picture in a page.
    const Decode wrapped = [](fz_context* c, const unsigned char* d, std::size_t s, fz_colorspace* cs) {
        return fz_load_jpx(c, d, s, cs);
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string& data = test.data;
        fz_colorspace* declared = NewDeclared(ctx, test.declared);
        int expectedCode = 0;
        // May be null with an error code set: a picture the library fails is compared by its error
        // instead of its samples.
        fz_pixmap* expected = DecodeWith(ctx, library, data, declared, &expectedCode);
        // Bands of one row up to a third of the picture's, and as the
        // decoder's speed sizes them; fewer narrow ones on a large picture.
        const std::vector<int> bandRows =
            expected && expected->h > 200 ? std::vector<int>{0, 100, 333} : std::vector<int>{0, 1, 7, 16, 33};
        // A height of zero leaves the choice of bands to the decoder. The small list also serves
        // when there is no expected pixmap to take a height from.
        for (const int rows : bandRows) {
            SCOPED_TRACE("bands of " + std::to_string(rows) + " rows");
            int bands = 0;
            JpxBandPlan plan;
            plan.rows = rows;
            // Called once for each band decoded, which the count below relies on.
            plan.decoded = [&bands](int, int) { ++bands; };
            const JpxBandedDecode banded = DecodeJpxInBands(
                ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size(), declared, plan);
            // Stopped and declined are told apart: without a pixmap and without a stop, the
            // picture is left to the library.
            EXPECT_FALSE(banded.stopped);
            EXPECT_EQ(banded.pixmap != nullptr, test.banded);
            if (banded.pixmap && expected) {
                EXPECT_EQ(Difference(ctx, expected, banded.pixmap), "");
                if (rows > 0) {
                    // Rounds up for a short last band: 61 rows in bands of 7 make 9, eight full
                    // ones and one of 5 rows. With a height of zero the number is not known
                    // beforehand, so it is not checked.
                    EXPECT_EQ(bands, (expected->h + rows - 1) / rows);
                }
            }
            fz_drop_pixmap(ctx, banded.pixmap);
        }
        // What the library's decode gives through the engine, in bands or by
        // the library: the same pixmap, or the same error; where the library
        // fails the picture, the decode it calls leaves the picture out with
        // the error the library goes on past with the rest of the page.
        JpxBandPlan plan;
        // Seven rows put several bands into even the smallest picture here, so the whole path is
        // not tested with a single band.
        plan.rows = 7;
        const Decode whole = [&plan](fz_context* c, const unsigned char* d, std::size_t s, fz_colorspace* cs) {
            return LoadJpxWhole(c, d, s, cs, &plan);
        };
        // Goes over addresses so that the check below can tell which of the two is running.
        for (const Decode* decode : {&whole, &wrapped}) {
            int code = 0;
            fz_pixmap* pixmap = DecodeWith(ctx, *decode, data, declared, &code);
            // LoadJpxWhole passes the library's error code through unchanged, while the replaced
            // function turns a failure into a syntax error. On success both expect zero.
            EXPECT_EQ(code, decode == &wrapped && expectedCode != 0 ? FZ_ERROR_SYNTAX : expectedCode);
            // Both must exist or neither, because the comparison below reads the two of them.
            ASSERT_EQ(pixmap != nullptr, expected != nullptr);
            if (pixmap) {
                EXPECT_EQ(Difference(ctx, expected, pixmap), "");
            }
            fz_drop_pixmap(ctx, pixmap);
        }
        fz_drop_pixmap(ctx, expected);
        fz_drop_colorspace(ctx, declared);
    }
    fz_drop_context(ctx);
}

// The stop comes from inside the decode, in the callback of the first band, so the test needs no
// second thread and no timing.
TEST(JpxBands, AStopEndsTheDecodeAtTheNextBand)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(ctx, nullptr);
    // 160 rows in bands of 16 make ten bands, leaving nine that must not be decoded.
    const std::string data = Picture(64, 160, 3, [](auto&) {});
    bool cancelled = false;
    const std::function<bool()> question = [&cancelled] { return cancelled; };
    fz_cookie cookie = {};
    // LoadJpxWhole is given neither the cookie nor the question, so the stop reaches it through
    // this watch, which must live until the decode ends. It refers to both, so they are declared
    // before it and destroyed after it.
    const RenderStop::CookieWatch watch(cookie, &question);
    // The render is told to stop as the first band of ten ends.
    std::vector<int> ended;
    JpxBandPlan plan;
    plan.rows = 16;
    plan.decoded = [&](int, int bottom) {
        ended.push_back(bottom);
        // The flag is set before the notice, so that the question already answers yes when Notify
        // runs.
        cancelled = true;
        RenderStop::Notify();
    };
    fz_pixmap* pixmap = nullptr;
    int code = 0;
    std::string message;
    // Only the pixmap is assigned inside the try and needs this; the code and the message are
    // written in the catch, after the jump.
    fz_var(pixmap);
    fz_try(ctx) pixmap = LoadJpxWhole(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, &plan);
    fz_catch(ctx)
    {
        // Code and message are copied here because they belong to the context's current error and
        // are checked only after the catch has ended.
        code = fz_caught(ctx);
        message = fz_caught_message(ctx);
    }
    EXPECT_EQ(pixmap, nullptr);
    // Does nothing when the check above holds; if a pixmap came back after all, it is freed before
    // the context goes.
    fz_drop_pixmap(ctx, pixmap);
    // An abort, not the syntax error used for a picture that fails, so a cancelled page is not
    // taken for one with a broken picture.
    EXPECT_EQ(code, FZ_ERROR_ABORT);
    EXPECT_EQ(message, RenderStop::kStoppedMessage);
    // The callback's second argument is the row just past the band, so the first band reports 16.
    // A second band would have added 32.
    EXPECT_EQ(ended, std::vector<int>{16}) << "no band decoded after the stop";
    fz_drop_context(ctx);
}
