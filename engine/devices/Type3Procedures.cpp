#include "engine/devices/Type3Procedures.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

extern "C" fz_buffer* __real_pdf_load_stream(fz_context* ctx, pdf_obj* ref);

namespace {

// The streams loaded for the Type 3 font whose procedures load on this
// thread, by object number, each with a reference of its own.
struct ProcedureLoad {
    fz_context* ctx = nullptr;
    std::vector<std::pair<int, fz_buffer*>> loaded;
    std::size_t bytes = 0;
    // The empty streams that stand for procedures left out.
    std::vector<const fz_buffer*> leftOut;
};

thread_local ProcedureLoad* t_load = nullptr;

// The stream decoded, as the library loads it, when it holds at most `most`
// bytes; null, once `most` + 1 of them are read, when it holds more.
fz_buffer* LoadStreamWithin(fz_context* ctx, pdf_obj* ref, std::size_t most)
{
    fz_stream* stream = pdf_open_stream(ctx, ref);
    fz_buffer* buffer = nullptr;
    fz_var(buffer);
    fz_try(ctx)
    {
        buffer = fz_new_buffer(ctx, std::min<std::size_t>(most + 1, 4096));
        for (;;) {
            if (buffer->len == buffer->cap)
                fz_grow_buffer(ctx, buffer);
            const std::size_t wanted = std::min(buffer->cap - buffer->len, most + 1 - buffer->len);
            const std::size_t got = fz_read(ctx, stream, buffer->data + buffer->len, wanted);
            if (got == 0)
                break;
            buffer->len += got;
            if (buffer->len > most) {
                fz_drop_buffer(ctx, buffer);
                buffer = nullptr;
                break;
            }
        }
    }
    fz_always(ctx)
        fz_drop_stream(ctx, stream);
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, buffer);
        fz_rethrow(ctx);
    }
    return buffer;
}

}  // namespace

void Type3ProcedureLoad::Begin(fz_context* ctx, pdf_obj* dict) noexcept
{
    (void)End();
    bool type3 = false;
    fz_try(ctx) type3 = pdf_name_eq(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Subtype)), PDF_NAME(Type3));
    fz_catch(ctx) type3 = false;
    if (type3) {
        t_load = new (std::nothrow) ProcedureLoad();
        if (t_load)
            t_load->ctx = ctx;
    }
}

std::bitset<256> Type3ProcedureLoad::End(const fz_font* font) noexcept
{
    std::bitset<256> leftOut;
    ProcedureLoad* load = std::exchange(t_load, nullptr);
    if (!load)
        return leftOut;
    for (int i = 0; font && font->t3procs && i < 256; ++i) {
        const fz_buffer* procedure = font->t3procs[i];
        leftOut[i] = procedure && std::find(load->leftOut.begin(), load->leftOut.end(), procedure) !=
                                      load->leftOut.end();
    }
    for (const auto& [number, buffer] : load->loaded)
        fz_drop_buffer(load->ctx, buffer);
    delete load;
    return leftOut;
}

// The library loads each Type 3 glyph's procedure through this.
extern "C" fz_buffer* __wrap_pdf_load_stream(fz_context* ctx, pdf_obj* ref)
{
    ProcedureLoad* load = t_load;
    const int number = load && load->ctx == ctx ? pdf_to_num(ctx, ref) : 0;
    if (number <= 0)
        return __real_pdf_load_stream(ctx, ref);
    for (const auto& [loadedNumber, buffer] : load->loaded) {
        if (loadedNumber == number)
            return fz_keep_buffer(ctx, buffer);
    }
    // A procedure past what the font's may hold is measured as it decodes,
    // and left out once it passes: an empty one stands for it.
    const std::size_t room = kMostType3ProcedureBytes - std::min(load->bytes, kMostType3ProcedureBytes);
    fz_buffer* buffer = LoadStreamWithin(ctx, ref, room);
    const bool leftOut = !buffer;
    if (leftOut)
        buffer = fz_new_buffer(ctx, 1);
    try {
        if (leftOut)
            load->leftOut.push_back(buffer);
        load->loaded.emplace_back(number, buffer);
        fz_keep_buffer(ctx, buffer);
        load->bytes += buffer->len;
    } catch (...) {
        // Not shared: the next code naming it loads it again.
    }
    return buffer;
}

bool SharePreparedType3Glyph(fz_context* ctx, fz_font* font, int gid) noexcept
{
    if (!font || !font->t3procs || !font->t3lists || !font->t3flags || gid < 0 || gid >= 256 ||
        !font->t3procs[gid] || font->t3lists[gid])
        return false;
    for (int other = 0; other < 256; ++other) {
        if (other == gid || font->t3procs[other] != font->t3procs[gid] || !font->t3lists[other])
            continue;
        font->t3lists[gid] = fz_keep_display_list(ctx, font->t3lists[other]);
        // A drawing cut short stays flagged so in every glyph that shows it.
        font->t3flags[gid] = font->t3flags[other];
        if (font->bbox_table && font->bbox_table[0])
            font->bbox_table[0][gid] = font->bbox_table[0][other];
        return true;
    }
    return false;
}

std::size_t Type3ProcedureBytes(const fz_font* font) noexcept
{
    if (!font || !font->t3procs)
        return 0;
    // The drawing of a procedure of path segments holds some nine bytes a
    // segment, about what the segment takes in the procedure.
    constexpr std::size_t kHeldPerByte = 2;
    std::size_t bytes = 0;
    for (int i = 0; i < 256; ++i) {
        const fz_buffer* procedure = font->t3procs[i];
        if (procedure && std::find(font->t3procs, font->t3procs + i, procedure) == font->t3procs + i)
            bytes += procedure->len * kHeldPerByte;
    }
    return bytes;
}
