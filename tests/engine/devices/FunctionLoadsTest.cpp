// What the library computes as it loads a shading, its functions evaluated
// at each of its sample points, is counted into the page's drawing work
// before the load, once for as long as the library keeps the shading, and
// neither a page past its bound nor a cancelled conversion lets the load
// begin. The library is called as the interpreter calls it, through the
// engine's link-time wraps.
#include "engine/devices/DrawWork.h"
#include "engine/devices/FunctionTables.h"
#include "engine/devices/RenderStop.h"
#include "tests/engine/devices/RecordingTestSupport.h"
#include "tests/support/FunctionPdf.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// A program of 1 MB: its evaluation at a shading's 256 points takes the
// library about half a second.
constexpr std::size_t kProgramBytes = std::size_t{1} << 20;

struct Loaded {
    int error = FZ_ERROR_NONE;  // the library's error code, none when loaded
    std::string message;
};

// Loads the first shading of the page, as the interpreter's "sh" does.
Loaded LoadShading(rectest::Library& library)
{
    fz_context* ctx = library.ctx();
    pdf_page* page = pdf_page_from_fz_page(ctx, library.page());
    pdf_obj* shading = pdf_dict_getp(ctx, page->obj, "Resources/Shading/Sh0");
    Loaded loaded;
    fz_shade* shade = nullptr;
    fz_var(shade);
    fz_try(ctx) shade = pdf_load_shading(ctx, page->doc, shading);
    fz_catch(ctx)
    {
        loaded.error = fz_caught(ctx);
        loaded.message = fz_caught_message(ctx);
    }
    fz_drop_shade(ctx, shade);
    return loaded;
}

rectest::Library& Opened(rectest::Library& library)
{
    const std::string bytes = pwtest::ShadingsPdfBytes(1, kProgramBytes);
    EXPECT_TRUE(library.Open(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
    return library;
}

}  // namespace

// Within the bound, a shading's load counts its evaluations, at what its
// program takes, and the second load, which the library's store answers,
// counts nothing; past what remains of the bound the shading is left out
// and the page goes on, and once the conversion is cancelled the library
// never begins the load: the page stops there.
TEST(FunctionLoads, AShadingsSamplingIsCountedOnceBeforeItsLoad)
{
    const double sampling = kShadingSamples * kProgramBytes * kUnitsPerProgramByte;
    struct Case {
        const char* name;
        double bound;
        bool cancelled;
        int error;
        std::string message;
    };
    const Case cases[] = {
        {"within the bound", 1.0e12, false, FZ_ERROR_NONE, ""},
        {"past what remains of the bound", sampling / 2, false, FZ_ERROR_SYNTAX,
         "a shading too large to compute is left out"},
        {"cancelled", 1.0e12, true, FZ_ERROR_ABORT, RenderStop::kStoppedMessage},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        rectest::Library library;
        Opened(library);
        fz_cookie cookie = {};
        const std::function<bool()> stop = [&each] { return each.cancelled; };
        const RenderStop::CookieWatch watch(cookie, &stop);
        DrawWork work(fz_empty_rect, fz_identity, each.bound);
        const Loaded first = LoadShading(library);
        EXPECT_EQ(first.error, each.error);
        EXPECT_EQ(first.message, each.message);
        if (each.error != FZ_ERROR_NONE) {
            EXPECT_FALSE(work.Passed()) << "a shading left out costs only itself";
            continue;
        }
        const double counted = work.Counted();
        EXPECT_GE(counted, sampling);
        EXPECT_EQ(LoadShading(library).error, FZ_ERROR_NONE);
        EXPECT_EQ(work.Counted(), counted);
    }
}

// The tables of the functions a page loads are charged to it before the
// library makes them, and past what a page may hold a function is refused:
// three tint transforms of 30 MB on one page, the third refused, each asked
// of the page's budget once.
TEST(FunctionLoads, APagesTablesAreChargedAsTheyLoadAndBoundedTogether)
{
    constexpr std::size_t kSamples = 2621440;  // 30 MB of table
    const std::string bytes = pwtest::SeparationsPdfBytes(1, 3, kSamples);
    rectest::Library library;
    ASSERT_TRUE(library.Open(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
    std::vector<std::size_t> asked;
    LeftOutFunctions leftOut;
    {
        PageFunctionTables tables(library.ctx(), [&asked](std::size_t held, std::size_t more) {
            asked.push_back(held + more);
            return true;
        });
        library.Record();
        EXPECT_EQ(tables.HeldBytes(), 2 * kSamples * 12);
    }
    EXPECT_EQ(asked, (std::vector<std::size_t>{kSamples * 12, 2 * kSamples * 12}));
    EXPECT_EQ(leftOut.ColourSpaces(), 1);
}
