#include "engine/devices/TintTable.h"

#include "engine/devices/DrawWork.h"
#include "engine/devices/FunctionTables.h"
#include "engine/devices/PictureDecode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tint_colours {

// The most pixels of a picture converted whole from its grid, as its
// transform's base colours: a larger one is left to the library's
// conversion, which scales it first.
constexpr double kMostGridPicturePixels = 4096.0 * 4096.0;

bool ConvertsWhole(const fz_image* image, const fz_colorspace* base)
{
    if (!base || image->use_colorkey || image->imagemask ||
        static_cast<double>(image->w) * image->h > kMostGridPicturePixels)
        return false;
    switch (base->type) {
    case FZ_COLORSPACE_GRAY:
    case FZ_COLORSPACE_RGB:
    case FZ_COLORSPACE_BGR:
    case FZ_COLORSPACE_CMYK:
        return true;
    default:
        return false;
    }
}

double MostDecodedColours(const fz_image* image, const fz_colorspace* cs)
{
    const double bits = static_cast<double>(std::min<int>(image->bpc, 8)) * cs->n;
    return std::min(static_cast<double>(image->w) * image->h, bits < 52 ? std::exp2(bits) : 1e15);
}

}  // namespace tint_colours

using namespace tint_colours;

namespace {

// What the grid's evaluations may take of the page's bound.
constexpr double kGridShareOfBound = 1.0 / 16.0;
// What interpolating a colour takes for each corner of its cell and each
// output, in the drawing work's units, besides a function's own call.
constexpr double kUnitsPerGridCorner = 2.0;
constexpr double kUnitsPerInterpolation = 64.0;

// What making a grid of `side` points along each of `inputs` inputs takes:
// its evaluations, `unitsEach`, and its checks.
double GridUnits(int side, int inputs, double unitsEach)
{
    return (std::pow(side, inputs) + kGridChecks) * unitsEach;
}

// The most points along each input a grid of `inputs` inputs may have
// whose making takes at most `most` units; below 2, none.
int GridSide(int inputs, double unitsEach, double most)
{
    int side = kMostGridSide;
    while (side >= 2 && (std::pow(side, inputs) > kMostGridPoints || GridUnits(side, inputs, unitsEach) > most))
        --side;
    return side;
}

// The library converts a picture of one ink through a table of its 256
// values, and one of fewer pixels than this colour by colour; any other
// through a hash of the distinct colours it met, held until the picture is
// converted: an entry of its table, with its share of the table's room and
// of the table made anew as it grows, some 230 bytes a colour.
constexpr double kLibraryHashedPixels = 256.0;
constexpr double kLibraryBytesPerColour = 240.0;

// Charges `bytes` of the library's hash of `image`'s colours to the page
// that runs on this thread: in the room of the decodes its walk did not
// count, which its share of the raster budget takes in (StandInPictures);
// within that room's own bound where no page runs. False where it has no
// room. Never throws.
bool ChargeColourHash(const fz_image* image, double bytes) noexcept
{
    if (bytes <= 0.0)
        return true;
    StandInPictures* page = PageOnThisThread();
    if (!page)
        return bytes <= kUncountedDecodeBytes;
    // Each picture once, however often it is drawn.
    const std::uint64_t fingerprint = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(image)) *
                                      0x9e3779b97f4a7c15ull;
    if (bytes > page->UncountedRoom(fingerprint))
        return false;
    try {
        page->NoteUncounted(fingerprint, bytes);
    } catch (...) {
        return false;
    }
    return true;
}

// Says that `image` was left out for want of room. Never throws.
void NoteLeftOutPicture(const fz_image* image) noexcept
{
    RefusedPictures* refused = RefusedOnThisThread();
    if (!refused)
        return;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(image);
    try {
        refused->NoteWithoutRoom(reinterpret_cast<const unsigned char*>(&at), sizeof at);
    } catch (...) {
    }
}

// `image`'s colours from a grid of its transform's values in the table of
// the thread's page, where one fits `left`; no grid where none does (no
// table, a transform too cheap to need one unless `anyCost`, of too many
// inputs or outputs, or a grid too dear).
PictureColourPlan GridPlan(fz_context* ctx, const fz_image* image, double left, bool anyCost)
{
    PictureColourPlan plan;
    if (!t_table)
        return plan;
    // A picture whose colours are converted through a tint transform is in
    // the transform's own colour space (PictureEvaluationUnits).
    fz_colorspace* cs = image->colorspace;
    pdf_function* function = static_cast<pdf_function*>(cs->u.separation.tint);
    const double each = TintEvaluationUnits(ctx, cs);
    const int inputs = cs->n;
    const int outputs = cs->u.separation.base ? cs->u.separation.base->n : 0;
    if (!function || (!anyCost && each < kDearEvaluationUnits) || inputs < 1 || inputs > kMostGridInputs ||
        outputs < 1 || outputs > FZ_MAX_COLORS)
        return plan;
    // Each pixel is interpolated, where the picture is converted whole
    // (NewImageInBaseColours), each distinct colour where the library
    // converts it: the pixels bound both.
    const double pixels = static_cast<double>(image->w) * image->h;
    const double interpolation =
        pixels * (kUnitsPerInterpolation + kUnitsPerGridCorner * std::exp2(inputs) * outputs);
    TintGrid* grid = t_table->GridOf(function, inputs, outputs);
    double making = 0.0;
    if (!grid || !grid->made) {
        const int side =
            grid ? grid->side : GridSide(inputs, each, std::min(DrawWork::Bound() * kGridShareOfBound, left / 2.0));
        if (side < 2)
            return plan;
        making = GridUnits(side, inputs, each);
        if (!grid)
            grid = t_table->NewGrid(ctx, function, inputs, outputs, side);
    }
    if (!grid || making + interpolation > left)
        return plan;
    plan.units = making + interpolation;
    plan.grid = grid;
    return plan;
}

// A plan no page can afford: the run ends before the picture.
PictureColourPlan Unaffordable(double left)
{
    PictureColourPlan plan;
    plan.units = left + 1.0;
    return plan;
}

}  // namespace

double LibraryColourBytes(const fz_image* image)
{
    const fz_colorspace* cs = image ? image->colorspace : nullptr;
    if (!cs || TintedSpace(cs) != cs || cs->n < 2)
        return 0.0;
    if (static_cast<double>(image->w) * image->h < kLibraryHashedPixels)
        return 0.0;
    return MostDecodedColours(image, cs) * kLibraryBytesPerColour;
}

PictureColourPlan PlanPictureColours(fz_context* ctx, const fz_image* image, double left) noexcept
{
    PictureColourPlan exact;
    exact.units = PictureEvaluationUnits(ctx, image);
    if (exact.units <= 0.0)
        return exact;
    const double hashBytes = LibraryColourBytes(image);
    if (exact.units <= left && ChargeColourHash(image, hashBytes))
        return exact;
    // Exact colours within the bound whose hash has no room are converted
    // whole, each pixel besides its colour's evaluation read, looked up and
    // written; past what remains, they are drawn from a grid whatever the
    // transform costs, converted whole the same way.
    const bool withoutRoom = exact.units <= left;
    const fz_colorspace* base = image->colorspace->u.separation.base;
    if (withoutRoom && ConvertsWhole(image, base)) {
        PictureColourPlan whole = exact;
        whole.units += static_cast<double>(image->w) * image->h * kUnitsPerConvertedPixel;
        whole.whole = true;
        if (whole.units <= left) {
            if (t_table && !t_table->KeepPlan(ctx, image, whole))
                return Unaffordable(left);
            return whole;
        }
    }
    const PictureColourPlan grid = GridPlan(ctx, image, left, withoutRoom);
    if (grid.grid && (ConvertsWhole(image, base) || (!withoutRoom && ChargeColourHash(image, hashBytes)))) {
        if (!t_table->KeepPlan(ctx, image, grid))
            return Unaffordable(left);
        return grid;
    }
    if (!withoutRoom)
        return exact;  // past the bound: the run ends before it
    PictureColourPlan leftOut;
    leftOut.leftOut = true;
    if (t_table && !t_table->KeepPlan(ctx, image, leftOut))
        return Unaffordable(left);
    NoteLeftOutPicture(image);
    return leftOut;
}

PictureColourPlan PlannedPictureColours(const fz_image* image) noexcept
{
    if (t_table) {
        for (const auto& [planned, plan] : t_table->planned)
            if (planned == image)
                return plan;
    }
    return {};
}

void FillImageAsPlanned(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
                        fz_color_params params, const PictureColourPlan& plan)
{
    if (plan.leftOut)
        return;
    if (!plan.grid && !plan.whole) {
        fz_fill_image(ctx, dev, image, ctm, alpha, params);
        return;
    }
    // A device that draws no pictures (the text's) is spared the conversion.
    if (!dev->fill_image)
        return;
    TintGrid* outer = InterpolateTintsOnThisThread(nullptr);
    InterpolateTintsOnThisThread(outer);
    fz_image* converted = nullptr;
    fz_var(converted);
    fz_try(ctx)
    {
        if (plan.grid)
            MakeTintGrid(ctx, plan.grid);
        converted = NewImageInBaseColours(ctx, image, plan.grid);
        if (converted || plan.grid) {
            InterpolateTintsOnThisThread(plan.grid);
            fz_fill_image(ctx, dev, converted ? converted : image, ctm, alpha, params);
        } else {
            // Not to be converted whole after all: the library's hash of its
            // colours has no room.
            NoteLeftOutPicture(image);
        }
    }
    fz_always(ctx)
    {
        InterpolateTintsOnThisThread(outer);
        fz_drop_image(ctx, converted);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}
