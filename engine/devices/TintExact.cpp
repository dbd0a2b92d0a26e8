#include "engine/devices/TintTable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace tint_colours;

namespace {

// The base colours of a picture's distinct colours, computed through its
// transform, each kept in a slot its inks pick: a picture of no more colours
// than slots is evaluated once a colour, whatever its size, and its pixels
// converted in bounded memory, where the library's hash would hold each of
// them. A colour of more inks than a key holds is kept by its runs alone.
struct BaseColourSlot {
    // The colour's inks, a byte each from the highest, and a mark that the
    // slot is used; the base colour, a byte each.
    std::uint32_t key[2] = {};
    unsigned char base[4] = {};
};

constexpr std::size_t kBaseColourSlots = std::size_t{1} << 15;
constexpr int kMostKeyedInks = 7;

// The slot of `slots` (kBaseColourSlots) for the colour of `n` `inks`, whose
// key is set in `key`.
BaseColourSlot* SlotOf(BaseColourSlot* slots, const unsigned char* inks, int n, std::uint64_t& key)
{
    key = 1;
    for (int i = 0; i < n; ++i)
        key = key << 8 | inks[i];
    // Two inks pick their slot by their bytes; more are spread over the
    // slots.
    const std::uint64_t at = n <= 2 ? key : (key * 0x9e3779b97f4a7c15ull) >> 40;
    return &slots[at & (kBaseColourSlots - 1)];
}

// Whether `slot` keeps the colour of `key`.
bool Keeps(const BaseColourSlot& slot, std::uint64_t key)
{
    return slot.key[0] == static_cast<std::uint32_t>(key) && slot.key[1] == static_cast<std::uint32_t>(key >> 32);
}

// The pixels of a picture in `cs` converted into its base colour space as
// the library converts them: each colour through the transform, kept in
// `slots` (null: none), and the evaluations past `counted` counted.
struct ExactBaseColours {
    fz_context* ctx;
    fz_colorspace* cs;
    BaseColourSlot* slots;
    double counted;
    double evaluations = 0.0;

    // Writes the base colour of the inks at `s` at `d`. Raises the
    // library's error when the run must end.
    void Convert(const unsigned char* s, unsigned char* d)
    {
        const int inputs = cs->n;
        const int outputs = cs->u.separation.base->n;
        std::uint64_t key = 0;
        BaseColourSlot* slot = slots ? SlotOf(slots, s, inputs, key) : nullptr;
        if (slot && Keeps(*slot, key)) {
            std::memcpy(d, slot->base, static_cast<std::size_t>(outputs));
            return;
        }
        if (++evaluations > counted)
            CountEvaluation(ctx, cs);
        float in[FZ_MAX_COLORS];
        float out[FZ_MAX_COLORS];
        for (int i = 0; i < inputs; ++i)
            in[i] = s[i] / 255.0f;
        // The transform's values, written as the library writes a base
        // colour it converted a pixel of inks into: truncated.
        cs->u.separation.eval(ctx, cs->u.separation.tint, in, inputs, out, outputs);
        for (int k = 0; k < outputs; ++k)
            d[k] = static_cast<unsigned char>(std::clamp(out[k], 0.0f, 1.0f) * 255.0f);
        if (slot) {
            slot->key[0] = static_cast<std::uint32_t>(key);
            slot->key[1] = static_cast<std::uint32_t>(key >> 32);
            std::memcpy(slot->base, d, static_cast<std::size_t>(outputs));
        }
    }
};

}  // namespace

fz_image* NewImageInBaseColours(fz_context* ctx, fz_image* image, const TintGrid* grid)
{
    fz_colorspace* cs = TintedSpace(image->colorspace) == image->colorspace ? image->colorspace : nullptr;
    fz_colorspace* base = cs ? cs->u.separation.base : nullptr;
    if (!base || !ConvertsWhole(image, base) || base->n > 4)
        return nullptr;
    const int inputs = cs->n;
    const int outputs = base->n;
    if (grid && (grid->inputs != inputs || grid->outputs != outputs))
        return nullptr;
    fz_pixmap* inks = nullptr;
    fz_pixmap* colours = nullptr;
    fz_image* converted = nullptr;
    BaseColourSlot* slots = nullptr;
    fz_var(inks);
    fz_var(colours);
    fz_var(converted);
    fz_var(slots);
    fz_try(ctx)
    {
        if (!grid && inputs <= kMostKeyedInks)
            slots = fz_malloc_struct_array(ctx, kBaseColourSlots, BaseColourSlot);
        inks = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
        const int w = fz_pixmap_width(ctx, inks);
        const int h = fz_pixmap_height(ctx, inks);
        if (inks->alpha || inks->n != inputs)
            fz_throw(ctx, FZ_ERROR_GENERIC, "the picture's colours are not its inks");
        colours = fz_new_pixmap(ctx, base, w, h, nullptr, 0);
        // The evaluations the plan counted, each distinct colour once; any
        // past them are counted as they run.
        ExactBaseColours exact{ctx, cs, slots, MostDecodedColours(image, cs)};
        float in[FZ_MAX_COLORS] = {};
        float out[FZ_MAX_COLORS] = {};
        for (int y = 0; y < h; ++y) {
            // Each row answers a cancel and the clock, as an evaluation does.
            AnswerBeforeEvaluation(ctx);
            const unsigned char* s = inks->samples + static_cast<std::ptrdiff_t>(y) * inks->stride;
            unsigned char* d = colours->samples + static_cast<std::ptrdiff_t>(y) * colours->stride;
            const unsigned char* last = nullptr;
            for (int x = 0; x < w; ++x, s += inputs, d += outputs) {
                // A run of one colour is converted once.
                if (last && std::memcmp(s, last, static_cast<std::size_t>(inputs)) == 0) {
                    std::memcpy(d, d - outputs, static_cast<std::size_t>(outputs));
                    continue;
                }
                last = s;
                if (grid) {
                    for (int i = 0; i < inputs; ++i)
                        in[i] = s[i] / 255.0f;
                    Interpolate(*grid, in, out);
                    for (int k = 0; k < outputs; ++k)
                        d[k] = static_cast<unsigned char>(std::clamp(out[k], 0.0f, 1.0f) * 255.0f + 0.5f);
                } else {
                    exact.Convert(s, d);
                }
            }
        }
        converted = fz_new_image_from_pixmap(ctx, colours, nullptr);
        converted->interpolate = image->interpolate;
    }
    fz_always(ctx)
    {
        fz_drop_pixmap(ctx, colours);
        fz_drop_pixmap(ctx, inks);
        fz_free(ctx, slots);
    }
    fz_catch(ctx)
    {
        if (fz_caught(ctx) != FZ_ERROR_GENERIC)
            fz_rethrow(ctx);
        converted = nullptr;
    }
    return converted;
}
