#include "engine/devices/CountedStream.h"

#include "engine/devices/DrawWork.h"
#include "engine/devices/RenderStop.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Where a content stream's lexing stands at the end of a block read, for the
// tokens the next block begins.
struct Lexing {
    bool counts = false;  // the tokens of the stream are counted
    bool between = true;  // the last byte ended a token, or none began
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

// What a byte is to the lexer: part of a number, a name or an operator;
// white space; a bracket or a name's slash, which begins a token; a hex
// string's bracket or a string's end, which begins none; a string's start;
// a comment's.
enum ByteClass : unsigned char { kRegular, kSpace, kBeginning, kBetween, kString, kComment };

struct ByteClasses {
    unsigned char of[256];
    constexpr ByteClasses() : of()
    {
        for (unsigned char& c : of)
            c = kRegular;
        for (unsigned char c : {' ', '\n', '\r', '\t', '\f', '\0'})
            of[c] = kSpace;
        for (unsigned char c : {'[', ']', '{', '}', '/'})
            of[c] = kBeginning;
        for (unsigned char c : {'<', '>', ')'})
            of[c] = kBetween;
        of[static_cast<unsigned char>('(')] = kString;
        of[static_cast<unsigned char>('%')] = kComment;
    }
};
constexpr ByteClasses kByteClasses;

// Whether a byte of a class up to kBetween begins a token, after a byte
// that ended one (or white space) or not.
constexpr unsigned char kBegins[2][kString] = {{0, 0, 1, 0}, {1, 0, 1, 0}};

#if defined(__SSE2__)
// The tokens that begin in the 16-byte blocks from `p` on, while no byte of
// a block opens a string or a comment: a bracket or a slash each, and a
// byte of a number, a name or an operator after one that is not; `p` is
// left at the first block that opens one, or at the last short block. The
// same count as the byte classes give, a block at a time, as content runs
// to megabytes a page.
std::size_t TokensOfPlainBlocks(const unsigned char*& p, const unsigned char* end, unsigned& between)
{
    const auto is = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    std::size_t tokens = 0;
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(_mm_or_si128(is(v, '('), is(v, '%'))) != 0)
            break;
        const __m128i space = _mm_or_si128(_mm_or_si128(_mm_or_si128(is(v, ' '), is(v, '\n')),
                                                        _mm_or_si128(is(v, '\r'), is(v, '\t'))),
                                           _mm_or_si128(is(v, '\f'), is(v, '\0')));
        const __m128i beginning = _mm_or_si128(_mm_or_si128(_mm_or_si128(is(v, '['), is(v, ']')),
                                                            _mm_or_si128(is(v, '{'), is(v, '}'))),
                                               is(v, '/'));
        const __m128i ending = _mm_or_si128(_mm_or_si128(is(v, '<'), is(v, '>')), is(v, ')'));
        const unsigned begins = static_cast<unsigned>(_mm_movemask_epi8(beginning));
        const unsigned regular =
            ~static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(space, beginning), ending))) &
            0xFFFFu;
        // A regular byte begins a token where the byte before it is not one;
        // a bracket or a slash is never a regular byte.
        const unsigned regularBefore = (regular << 1) | (between ? 0u : 1u);
        tokens += static_cast<std::size_t>(__builtin_popcount(begins | (regular & ~regularBefore)));
        between = (regular >> 15) != 0 ? 0u : 1u;
        p += 16;
    }
    return tokens;
}
#endif

// The tokens of content that begin in `data`: a number, a name, an
// operator, a string or an array's bracket each, none inside a comment or
// a string, whose bytes the lexer only skips or copies.
double TokensIn(Lexing& lexing, const unsigned char* data, size_t length)
{
    size_t tokens = 0;
    const unsigned char* p = data;
    const unsigned char* const end = data + length;
    unsigned between = lexing.between ? 1 : 0;
    while (p < end) {
        if (lexing.inComment) {
            while (p < end && *p != '\n' && *p != '\r')
                ++p;
            if (p < end)
                lexing.inComment = false;
            between = 1;
            continue;
        }
        if (lexing.stringDepth > 0) {
            for (; p < end && lexing.stringDepth > 0; ++p) {
                const unsigned char c = *p;
                if (lexing.escaped)
                    lexing.escaped = false;
                else if (c == '\\')
                    lexing.escaped = true;
                else if (c == '(')
                    ++lexing.stringDepth;
                else if (c == ')')
                    --lexing.stringDepth;
            }
            between = 1;
            continue;
        }
#if defined(__SSE2__)
        tokens += TokensOfPlainBlocks(p, end, between);
#endif
        for (; p < end; ++p) {
            const unsigned char k = kByteClasses.of[*p];
            if (k >= kString)
                break;
            tokens += kBegins[between][k];
            between = k != kRegular ? 1 : 0;
        }
        if (p == end)
            break;
        if (*p++ == '%') {
            lexing.inComment = true;
        } else {
            ++tokens;
            lexing.stringDepth = 1;
        }
    }
    lexing.between = between != 0;
    return static_cast<double>(tokens);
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

std::size_t DecodedStreamBytes(fz_context* ctx, pdf_obj* ref, std::size_t most) noexcept
{
    std::size_t bytes = 0;
    fz_stream* stream = nullptr;
    fz_var(stream);
    fz_var(bytes);
    fz_try(ctx)
    {
        stream = pdf_open_stream(ctx, ref);
        bytes = fz_skip(ctx, stream, most + 1);
    }
    fz_always(ctx)
        fz_drop_stream(ctx, stream);
    fz_catch(ctx)
        bytes = 0;
    return bytes;
}
