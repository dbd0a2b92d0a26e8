// What decoding a JPEG 2000 picture in bands costs beside the library's one
// decode of it: pictures the size of a scanned A4 page at 600 and 300 dpi,
// coded lossy (9/7) and lossless (5/3), or the JP2 files given, each decoded both
// ways; prints the times, the bands and whether the pixmaps are the same.
//   jpx_bands_bench [FILE.jp2 ...]
//   jpx_bands_bench --keep DIR    (the pictures made are written there too)
//   jpx_bands_bench --rows N FILE.jp2 ...   (bands of N rows each)
#include "engine/devices/JpxBands.h"
#include "tests/support/JpxEncode.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

extern "C" fz_pixmap* __real_fz_load_jpx(fz_context* ctx, const unsigned char* data, size_t size,
                                         fz_colorspace* colours);

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool Same(const fz_pixmap* a, const fz_pixmap* b)
{
    if (!a || !b || a->w != b->w || a->h != b->h || a->n != b->n || a->stride != b->stride ||
        a->colorspace != b->colorspace)
        return false;
    return std::memcmp(a->samples, b->samples, static_cast<std::size_t>(a->stride) * a->h) == 0;
}

// The library's own decode of the picture; null when it fails.
fz_pixmap* LibraryDecode(fz_context* ctx, const unsigned char* bytes, std::size_t size)
{
    fz_pixmap* whole = nullptr;
    fz_var(whole);
    fz_try(ctx) whole = __real_fz_load_jpx(ctx, bytes, size, nullptr);
    fz_catch(ctx) whole = nullptr;
    return whole;
}

// Where the pictures made are kept; empty: nowhere.
std::string g_keep;
// The rows of every band; 0: as the decoder's speed sizes them.
int g_rows = 0;

void Measure(fz_context* ctx, const char* name, const std::string& data)
{
    if (!g_keep.empty()) {
        static int kept = 0;
        std::ofstream(g_keep + "/picture-" + std::to_string(++kept) + ".jp2", std::ios::binary) << data;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    auto started = std::chrono::steady_clock::now();
    fz_pixmap* whole = LibraryDecode(ctx, bytes, data.size());
    const double wholeSeconds = Seconds(started);
    std::vector<std::pair<int, double>> bands;  // rows, seconds
    JpxBandPlan plan;
    plan.rows = g_rows;
    auto bandStarted = std::chrono::steady_clock::now();
    plan.decoded = [&](int top, int bottom) {
        bands.emplace_back(bottom - top, Seconds(bandStarted));
        bandStarted = std::chrono::steady_clock::now();
    };
    started = std::chrono::steady_clock::now();
    bandStarted = started;
    const JpxBandedDecode banded = DecodeJpxInBands(ctx, bytes, data.size(), nullptr, plan);
    const double bandedSeconds = Seconds(started);
    double slowest = 0.0;
    for (const auto& band : bands)
        slowest = std::max(slowest, band.second);
    std::printf("%-34s %8zu bytes  whole %6.2f s  bands %6.2f s (%+5.1f %%)  %zu bands, slowest %.2f s, %s\n", name,
                data.size(), wholeSeconds, bandedSeconds, 100.0 * (bandedSeconds / wholeSeconds - 1.0), bands.size(),
                slowest, Same(whole, banded.pixmap) ? "same pixmap" : "PIXMAPS DIFFER");
    std::printf("  band rows:");
    for (const auto& band : bands)
        std::printf(" %d", band.first);
    std::printf("\n");
    std::fflush(stdout);
    fz_drop_pixmap(ctx, whole);
    fz_drop_pixmap(ctx, banded.pixmap);
}

}  // namespace

int main(int argc, char** argv)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_set_warning_callback(ctx, nullptr, nullptr);
    fz_set_error_callback(ctx, nullptr, nullptr);
    int first = 1;
    if (argc == 3 && std::strcmp(argv[1], "--keep") == 0)
        g_keep = argv[2];
    if (argc > 3 && std::strcmp(argv[1], "--rows") == 0) {
        g_rows = std::atoi(argv[2]);
        first = 3;
    }
    if (argc > 1 && g_keep.empty()) {
        for (int i = first; i < argc; ++i) {
            std::ifstream in(argv[i], std::ios::binary);
            const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            Measure(ctx, argv[i], data);
        }
    } else {
        pwtest::JpxEncoding page;
        page.width = 4960;
        page.height = 7016;
        page.components = 3;
        page.resolutions = 6;
        page.scan = true;
        page.jp2 = true;
        page.colours = pwtest::JpxColours::Srgb;
        page.reversible = false;
        page.ratio = 30.0f;
        Measure(ctx, "scan 4960 x 7016 RGB, 9/7 at 1:30", pwtest::EncodeJpx(page));
        page.reversible = true;
        Measure(ctx, "scan 4960 x 7016 RGB, 5/3 lossless", pwtest::EncodeJpx(page));
        // At 300 dpi, within what the engine decodes whole.
        page.width = 2480;
        page.height = 3508;
        page.reversible = false;
        Measure(ctx, "scan 2480 x 3508 RGB, 9/7 at 1:30", pwtest::EncodeJpx(page));
        page.reversible = true;
        Measure(ctx, "scan 2480 x 3508 RGB, 5/3 lossless", pwtest::EncodeJpx(page));
        page.width = 4960;
        page.height = 7016;
        page.components = 1;
        page.colours = pwtest::JpxColours::Grey;
        page.reversible = false;
        page.ratio = 20.0f;
        Measure(ctx, "scan 4960 x 7016 grey, 9/7 at 1:20", pwtest::EncodeJpx(page));
    }
    fz_drop_context(ctx);
    return 0;
}
