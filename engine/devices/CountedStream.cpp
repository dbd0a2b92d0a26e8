#include "engine/devices/CountedStream.h"

#include "engine/devices/DrawWork.h"
#include "engine/devices/RenderStop.h"

namespace {

// Where a content stream's lexing stands at the end of a block read, for the
// tokens the next block begins.
struct Lexing {
    bool counts = false;  // the tokens of the stream are counted
    unsigned char last = ' ';
    bool inComment = false;
    int stringDepth = 0;
    bool escaped = false;
};

struct CountedState {
    fz_stream* chain;
    CountBytes count;
    bool ahead;
    Lexing lexing;
    unsigned char buffer[4096];  // what is read for a reader that must not read ahead
};

bool IsSpace(unsigned char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool IsDelimiter(unsigned char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

// The tokens of content that begin in `data`: a number, a name, an
// operator, a string or an array's bracket each, none inside a comment or
// a string, whose bytes the lexer only skips or copies.
double TokensIn(Lexing& lexing, const unsigned char* data, size_t length)
{
    double tokens = 0.0;
    unsigned char last = lexing.last;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = data[i];
        if (lexing.inComment) {
            lexing.inComment = c != '\n' && c != '\r';
            last = ' ';
        } else if (lexing.stringDepth > 0) {
            if (lexing.escaped)
                lexing.escaped = false;
            else if (c == '\\')
                lexing.escaped = true;
            else if (c == '(')
                ++lexing.stringDepth;
            else if (c == ')')
                --lexing.stringDepth;
            last = ')';
        } else if (c == '%') {
            lexing.inComment = true;
        } else if (!IsSpace(c)) {
            // A hex string's brackets begin no token of their own.
            if (IsSpace(last) || IsDelimiter(last) || (IsDelimiter(c) && c != '<' && c != '>' && c != ')'))
                ++tokens;
            if (c == '(')
                lexing.stringDepth = 1;
            last = c;
        } else {
            last = c;
        }
    }
    lexing.last = last;
    return tokens;
}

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
    if (work && state->lexing.counts && !work->ContentTokens(TokensIn(state->lexing, stm->rp, read)))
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
        state->lexing = Lexing{};
    }
    fz_catch(ctx)
    {
        fz_drop_stream(ctx, chain);
        fz_rethrow(ctx);
    }
    return fz_new_stream(ctx, state, NextCountedBytes, DropCountedState);
}

fz_stream* OpenCountedContents(fz_context* ctx, fz_stream* chain)
{
    fz_stream* counted = OpenCountedStream(ctx, chain, &DrawWork::ContentBytes, true);
    static_cast<CountedState*>(counted->state)->lexing.counts = true;
    return counted;
}

void RaiseAbortRead(fz_context* ctx)
{
    const DrawWork* work = DrawWork::OfThisThread();
    if (work && work->Stopped() != DrawWork::Stop::None)
        work->Cut(ctx);
    if (RenderStop::ThisThreadStopped())
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", RenderStop::kStoppedMessage);
}
