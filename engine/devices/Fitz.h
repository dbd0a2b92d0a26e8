// The one way into the PDF library's headers. NDEBUG is forced around them:
// the library's inline lock helpers otherwise call a debug-only symbol that
// the installed release archive lacks.
#pragma once

#ifdef NDEBUG
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
#else
#define NDEBUG
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
#undef NDEBUG
#endif
