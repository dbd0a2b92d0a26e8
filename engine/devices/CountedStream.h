// Data the library reads by itself, counted into the drawing work of the
// run on the thread (DrawWork::OfThisThread) as it is read: the bytes of a
// content stream the interpreter runs, the data of a mesh shading or of a
// picture written in a page's content as the library decompresses it. The
// library pays for such data a block at a time, inside one call that looks
// at no cookie; a read past the bound, or once the thread's render is told
// to stop (RenderStop::ThisThreadStopped), raises the library's abort there.
// Any thread, with that thread's context.
#pragma once

#include "engine/devices/Fitz.h"

class DrawWork;

// How a block of bytes read counts: a DrawWork method, true while the run
// is within its bound.
using CountBytes = bool (DrawWork::*)(double bytes);

// A stream of what `chain` reads, each block counted with `count` as it is
// handed on; takes `chain`, which the new stream drops. It reads from
// `chain` no more than its reader asks for, unless `ahead`: then a block at
// a time, for a reader of a byte at a time whose chain nothing else reads.
fz_stream* OpenCountedStream(fz_context* ctx, fz_stream* chain, CountBytes count, bool ahead = false);

// The same, for a content stream the interpreter reads: its bytes counted
// (DrawWork::ContentBytes), read ahead, and the tokens they hold
// (DrawWork::ContentTokens), what the interpreter's time on it goes with.
fz_stream* OpenCountedContents(fz_context* ctx, fz_stream* chain);

// The library's reads take an abort for the end of the data: after a call
// that read a counted stream, raises again the abort a read met (the run on
// the thread past its bound, or its render told to stop).
void RaiseAbortRead(fz_context* ctx);

// The bytes of the stream `ref` decoded, up to one past `most`, read and
// let go, so that what a load would hold is known before it is made; 0
// where it cannot be read, which the library's load meets as it does.
std::size_t DecodedStreamBytes(fz_context* ctx, pdf_obj* ref, std::size_t most) noexcept;
