/*
 * Turns PDF pages into packed RGB images through MuPDF, and roughens such images with plain pixel
 * arithmetic. Each render or copy opens the source in its own context, held together with the
 * document in one object; the library calls that can raise an error go through one guard, which
 * turns it into a PdfError. A copy takes the pages in order, renders each and hands the picture to
 * a builder that makes a page of the same size in points. The two image functions use no library
 * context and return a new image, so they can be chained in either order.
 */
#include "tests/support/ScannedPdf.h"

#include "engine/devices/Fitz.h"
#include "engine/devices/FitzHandle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <memory>
#include <string>

namespace pwtest {
namespace {

// Takes the place of the library's default callbacks, which print errors and warnings to stderr.
void Quiet(void*, const char*) {}

// Runs `body` under the library's try; it may only call the library and
// assign plain values, since a library error skips destructors.
template <class Body>
void Guard(fz_context* ctx, const char* what, Body&& body)
{
    // The C++ exception is thrown only after fz_catch has ended, so it never leaves through the
    // library's own error handling.
    bool failed = false;
    fz_try(ctx) { body(); }
    fz_catch(ctx) { failed = true; }
    if (failed)
        throw PdfError(std::string(what) + ": " + fz_caught_message(ctx));
}

struct ContextDeleter {
    void operator()(fz_context* ctx) const { fz_drop_context(ctx); }
};
using ContextPtr = std::unique_ptr<fz_context, ContextDeleter>;

// One open document with its own quiet context.
class OpenPdf {
public:
    // With no lock functions given, the context and all made from it must stay on one thread.
    explicit OpenPdf(const std::filesystem::path& path) : ctx_(fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT))
    {
        if (!ctx_)
            throw PdfError("the PDF library could not make a context");
        fz_set_error_callback(ctx_.get(), Quiet, nullptr);
        fz_set_warning_callback(ctx_.get(), Quiet, nullptr);
        fz_context* ctx = ctx_.get();
        // Made before the guarded call, because a string built inside it would not be destroyed
        // when the library jumps out. If opening fails, the constructor throws and the finished
        // member ctx_ still frees the context.
        const std::string file = path.string();
        fz_document* opened = nullptr;
        Guard(ctx, "open PDF", [&] {
            fz_register_document_handlers(ctx);
            opened = fz_open_document(ctx, file.c_str());
        });
        document_ = FitzHandle<fz_document, fz_drop_document>(ctx, opened);
    }

    int PageCount()
    {
        int count = 0;
        Guard(ctx_.get(), "count pages", [&] { count = fz_count_pages(ctx_.get(), document_.get()); });
        return count;
    }

    // The page's size in points and its rendering at `dpi`.
    RgbImage Render(int index, double dpi, double& width, double& height)
    {
        fz_context* ctx = ctx_.get();
        fz_page* loaded = nullptr;
        Guard(ctx, "load page", [&] { loaded = fz_load_page(ctx, document_.get(), index); });
        // The page gets its owner before rendering starts, so a failure there still drops it.
        const FitzHandle<fz_page, fz_drop_page> page(ctx, loaded);
        fz_rect bounds{};
        fz_pixmap* rendered = nullptr;
        // PDF units are 1/72 inch, so 200 dpi scales by about 2.78 and a page 842 points wide
        // becomes about 2339 pixels.
        const float scale = static_cast<float>(dpi / 72.0);
        Guard(ctx, "render page", [&] {
            bounds = fz_bound_page(ctx, page.get());
            // The last argument asks for no alpha channel: the background is white and each pixel
            // is three bytes, which the row copy below relies on.
            rendered = fz_new_pixmap_from_page(ctx, page.get(), fz_scale(scale, scale), fz_device_rgb(ctx), 0);
        });
        const FitzHandle<fz_pixmap, fz_drop_pixmap> pixmap(ctx, rendered);
        width = bounds.x1 - bounds.x0;
        height = bounds.y1 - bounds.y0;

        RgbImage image;
        image.width = fz_pixmap_width(ctx, pixmap.get());
        image.height = fz_pixmap_height(ctx, pixmap.get());
        const unsigned char* samples = fz_pixmap_samples(ctx, pixmap.get());
        // The library's rows may be longer than width * 3 bytes, while RgbImage is filled without
        // gaps, so the rows are copied one by one.
        const std::ptrdiff_t stride = fz_pixmap_stride(ctx, pixmap.get());
        const size_t row = static_cast<size_t>(image.width) * 3;
        image.pixels.resize(row * static_cast<size_t>(image.height));
        for (int y = 0; y < image.height; ++y)
            std::memcpy(image.pixels.data() + y * row, samples + y * stride, row);
        return image;
    }

private:
    // Declared before document_: members are destroyed in reverse order, and dropping the document
    // still needs the context.
    ContextPtr ctx_;
    FitzHandle<fz_document, fz_drop_document> document_;
};

}  // namespace

RgbImage RenderPdfPage(const std::filesystem::path& path, int pageIndex, double dpi)
{
    OpenPdf pdf(path);
    double width = 0;
    double height = 0;
    return pdf.Render(pageIndex, dpi, width, height);
}

void SaveScannedCopy(const std::filesystem::path& source, const std::filesystem::path& target, double dpi)
{
    OpenPdf pdf(source);
    PdfBuilder scanned;
    const int count = pdf.PageCount();
    for (int i = 0; i < count; ++i) {
        double width = 0;
        double height = 0;
        const RgbImage image = pdf.Render(i, dpi, width, height);
        // The picture is stretched over the page in points, so dpi changes only its pixel count:
        // 612 x 792 points at 200 dpi hold 1700 x 2200 pixels.
        scanned.AddPage(width, height).Image(0, 0, width, height, image);
    }
    // Written after the last page, so a page that fails to render throws before the target is
    // saved.
    scanned.Save(target);
}

RgbImage ScannedLook(const RgbImage& clean, unsigned seed)
{
    // Starts as a copy because the loops leave out the outermost pixels, whose 3 x 3 neighbourhood
    // would reach outside; that border keeps its clean values.
    RgbImage scan = clean;
    // One draw is made for each inner pixel, row by row, so a change of loop order gives another
    // grain for the same seed.
    std::mt19937 random(seed);
    std::normal_distribution<double> grain(0.0, 9.0);
    const int row = clean.width * 3;
    for (int y = 1; y + 1 < clean.height; ++y)
        for (int x = 1; x + 1 < clean.width; ++x) {
            // Averages the first channel only, which stands for the gray of the whole pixel. Three
            // black and six white neighbours give 1530 / 9 = 170, then 164 after darkening, before
            // the grain is added.
            double sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += clean.pixels[(y + dy) * row + (x + dx) * 3];
            // Without the clamp, black paper (0 - 6) or strong grain on white would leave the
            // range of a byte.
            const double value = std::clamp(sum / 9.0 - 6.0 + grain(random), 0.0, 255.0);
            for (int k = 0; k < 3; ++k)
                scan.pixels[y * row + x * 3 + k] = static_cast<std::uint8_t>(value);
        }
    return scan;
}

// Walks over the target pixels and looks up where each came from, so no target pixel is left
// unfilled, as could happen when pushing source pixels forward.
RgbImage Turned(const RgbImage& image, double degrees)
{
    RgbImage turned = RgbImage::Solid(image.width, image.height, 255, 255, 255);
    const double angle = degrees * 3.14159265358979 / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double cx = image.width / 2.0;
    const double cy = image.height / 2.0;
    const size_t row = static_cast<size_t>(image.width) * 3;
    // Reads white outside the image, so the blend below needs no edge cases and the sheet's edges
    // fade into white.
    auto at = [&](int x, int y, int k) -> double {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height)
            return 255.0;
        return image.pixels[static_cast<size_t>(y) * row + static_cast<size_t>(x) * 3 + static_cast<size_t>(k)];
    };
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // The source point that lands on (x, y); y grows downward, so a
            // turn counter-clockwise as seen is clockwise in these axes.
            const double dx = x - cx;
            const double dy = y - cy;
            // At 90 degrees c is 0 and s is 1, so the target pixel 10 to the right of the centre
            // reads the source 10 below it: the bottom edge moves to the right.
            const double sx = cx + dx * c - dy * s;
            const double sy = cy + dx * s + dy * c;
            // Needs floor, not a bare cast: -0.5 must give -1 with fraction 0.5, where a cast
            // would give 0 and a negative weight.
            const int x0 = static_cast<int>(std::floor(sx));
            const int y0 = static_cast<int>(std::floor(sy));
            const double fx = sx - x0;
            const double fy = sy - y0;
            for (int k = 0; k < 3; ++k) {
                const double top = at(x0, y0, k) * (1 - fx) + at(x0 + 1, y0, k) * fx;
                const double bottom = at(x0, y0 + 1, k) * (1 - fx) + at(x0 + 1, y0 + 1, k) * fx;
                // The four weights add up to 1, so the rounded blend stays within 0 to 255.
                turned.pixels[static_cast<size_t>(y) * row + static_cast<size_t>(x) * 3 + static_cast<size_t>(k)] =
                    static_cast<std::uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
            }
        }
    return turned;
}

}  // namespace pwtest
