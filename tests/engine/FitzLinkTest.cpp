#include "engine/devices/Fitz.h"
#include "engine/devices/PictureDecode.h"
#include "tests/support/JpxPdf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// The static PDF library and its third-party archives link and start.
TEST(FitzLink, ContextCreatesAndDrops)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(ctx, nullptr);
    fz_drop_context(ctx);
}

namespace {

// What the engine counted of the decodes the library made as it drew the
// page of `pdf` through its own page run, none of which a walk counted.
double DecodedThroughTheEngine(const std::filesystem::path& pdf)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_register_document_handlers(ctx);
    double decoded = -1.0;
    {
        const StandInPictures pictures(ctx);
        fz_document* doc = nullptr;
        fz_page* page = nullptr;
        fz_pixmap* pixmap = nullptr;
        fz_device* device = nullptr;
        fz_var(doc);
        fz_var(page);
        fz_var(pixmap);
        fz_var(device);
        fz_try(ctx)
        {
            doc = fz_open_document(ctx, pdf.c_str());
            page = fz_load_page(ctx, doc, 0);
            pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), 100, 100, nullptr, 0);
            device = fz_new_draw_device(ctx, fz_identity, pixmap);
            fz_run_page(ctx, page, device, fz_scale(0.1f, 0.1f), nullptr);
            fz_close_device(ctx, device);
        }
        fz_always(ctx)
        {
            fz_drop_device(ctx, device);
            fz_drop_pixmap(ctx, pixmap);
            fz_drop_page(ctx, page);
            fz_drop_document(ctx, doc);
        }
        fz_catch(ctx) ADD_FAILURE() << fz_caught_message(ctx);
        decoded = pictures.UncountedBytes();
    }
    fz_drop_context(ctx);
    return decoded;
}

}  // namespace

// The engine bounds the library's decodes of a page's pictures by wrapping,
// at link time, the library's own calls of them: the linker reaches those
// calls only in a static archive that makes them by name. A library linked
// otherwise would decode every picture unbounded, with nothing else to say so.
TEST(FitzLink, TheLibrarysOwnDecodesGoThroughTheEngine)
{
    pwtest::TempDir dir;
    const std::filesystem::path jpx = dir / "jpx.pdf";
    pwtest::SavePdfWithJpxPictures(jpx, {pwtest::JpxCodestream(64, 64, 1)});
    EXPECT_GT(DecodedThroughTheEngine(jpx), 0.0)
        << "the library decoded a JPEG 2000 picture of a page without the engine: the link-time wrap "
           "--wrap=fz_load_jpx did not reach its call (is the PDF library linked otherwise than as its static "
           "archive?), and the decodes it bounds pass unbounded";
    const std::filesystem::path written = dir / "written.pdf";
    const std::string content = "q 100 0 0 100 0 0 cm BI /W 64 /H 64 /CS /G /BPC 8 /F /AHx ID 00> EI Q";
    pwtest::SavePdfObjects(written, {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
                                     "<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents 4 0 R>>",
                                     "<</Length " + std::to_string(content.size()) + ">>stream\n" + content +
                                         "\nendstream"});
    EXPECT_EQ(DecodedThroughTheEngine(written), 64.0 * 64.0)
        << "the library decoded a picture written in a page's content without the engine: the link-time wrap "
           "--wrap=fz_decomp_image_from_stream did not reach its call";
}
