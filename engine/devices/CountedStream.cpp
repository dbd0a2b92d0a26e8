#include "engine/devices/CountedStream.h"

#include "engine/devices/DrawWork.h"
#include "engine/devices/RenderStop.h"

namespace {

struct CountedState {
    fz_stream* chain;
    CountBytes count;
    bool ahead;
    unsigned char buffer[4096];  // what is read for a reader that must not read ahead
};

// What is asked of the chain at once when reading ahead: the interpreter's
// reader asks for one byte, and a stream that takes the number at its word
// (a stream of a given length over the file) would then hand one byte a call.
constexpr size_t kAheadSpan = 4096;

// Hands on the next block of the chain, counted: read ahead, the chain's
// own buffer as it fills it, so that the count costs a call a block and
// copies nothing; otherwise no more than the reader asks for.
int NextCountedBytes(fz_context* ctx, fz_stream* stm, size_t most)
{
    auto* state = static_cast<CountedState*>(stm->state);
    // A cancel is answered before a byte more is read.
    DrawWork* work = DrawWork::OfThisThread();
    if (work && !work->Check())
        work->Cut(ctx);
    if (!work && RenderStop::ThisThreadStopped())
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", RenderStop::kStoppedMessage);
    size_t read = 0;
    if (state->ahead) {
        fz_stream* chain = state->chain;
        read = fz_available(ctx, chain, most > kAheadSpan ? most : kAheadSpan);
        if (read == 0)
            return EOF;
        stm->rp = chain->rp;
        stm->wp = chain->wp;
        chain->rp = chain->wp;
    } else {
        read = fz_read(ctx, state->chain, state->buffer, most < sizeof state->buffer ? most : sizeof state->buffer);
        if (read == 0)
            return EOF;
        stm->rp = state->buffer;
        stm->wp = state->buffer + read;
    }
    // Counted before a byte of it is used.
    if (work && !(work->*state->count)(static_cast<double>(read)))
        work->Cut(ctx);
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
    const DrawWork* work = DrawWork::OfThisThread();
    if (work && work->Stopped() != DrawWork::Stop::None)
        work->Cut(ctx);
    if (RenderStop::ThisThreadStopped())
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", RenderStop::kStoppedMessage);
}
