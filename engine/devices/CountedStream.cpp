#include "engine/devices/CountedStream.h"

#include "engine/devices/DrawWork.h"
#include "engine/devices/RenderStop.h"

namespace {

struct CountedState {
    fz_stream* chain;
    CountBytes count;
    bool ahead;
    unsigned char buffer[4096];
};

int NextCountedBytes(fz_context* ctx, fz_stream* stm, size_t most)
{
    auto* state = static_cast<CountedState*>(stm->state);
    const size_t wanted = most < sizeof state->buffer && !state->ahead ? most : sizeof state->buffer;
    if (RenderStop::ThisThreadStopped())
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", RenderStop::kStoppedMessage);
    const size_t read = fz_read(ctx, state->chain, state->buffer, wanted);
    if (read == 0)
        return EOF;
    DrawWork* work = DrawWork::OfThisThread();
    if (work && !(work->*state->count)(static_cast<double>(read)))
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", kDrawingCutMessage);
    stm->rp = state->buffer;
    stm->wp = state->buffer + read;
    stm->pos += static_cast<int64_t>(read);
    return *stm->rp++;
}

void DropCountedState(fz_context* ctx, void* opaque)
{
    auto* state = static_cast<CountedState*>(opaque);
    fz_drop_stream(ctx, state->chain);
    fz_free(ctx, state);
}

}  // namespace

fz_stream* OpenCountedStream(fz_context* ctx, fz_stream* chain, CountBytes count, bool ahead)
{
    CountedState* state = nullptr;
    fz_var(state);
    fz_try(ctx)
    {
        state = fz_malloc_struct(ctx, CountedState);
        state->chain = chain;
        state->count = count;
        state->ahead = ahead;
    }
    fz_catch(ctx)
    {
        fz_drop_stream(ctx, chain);
        fz_rethrow(ctx);
    }
    return fz_new_stream(ctx, state, NextCountedBytes, DropCountedState);
}

void RaiseAbortRead(fz_context* ctx)
{
    if (RenderStop::ThisThreadStopped())
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", RenderStop::kStoppedMessage);
    const DrawWork* work = DrawWork::OfThisThread();
    if (work && work->Passed())
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", kDrawingCutMessage);
}
