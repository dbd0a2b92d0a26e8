/* Preloaded into a process (LD_PRELOAD), it holds each thread that decodes
 * a JPEG picture of a PDF inside the decoder for good, as a call of the PDF
 * library that takes minutes and answers no cancel would: where
 * PW_STUCK_IN_LIBRARY_MARK names a file, a call that reads a picture's rows
 * from the PDF library's own source makes that file, so that a test sees the
 * thread is inside, and never returns: it waits for good, or, where
 * PW_STUCK_IN_LIBRARY_SPIN is set, spends its thread's time for good, as a
 * call that computes without end does. A picture read from a file through
 * the JPEG library's own source (recognition reading its page image) and
 * every call without the mark go on to the JPEG library.
 * Built without the sanitizers: the same small object under every build. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <jpeglib.h>

typedef JDIMENSION (*ReadScanlines)(j_decompress_ptr, JSAMPARRAY, JDIMENSION);

/* Whether the rows come through a source of the JPEG library's own (a file
 * or memory), not one the program made: they lie in the same object. */
static int LibrarysOwnSource(j_decompress_ptr cinfo, ReadScanlines next)
{
    Dl_info source;
    Dl_info library;
    return cinfo->src && dladdr((void*)cinfo->src->fill_input_buffer, &source) && dladdr((void*)next, &library) &&
           source.dli_fbase == library.dli_fbase;
}

JDIMENSION jpeg_read_scanlines(j_decompress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION most)
{
    ReadScanlines next = (ReadScanlines)dlsym(RTLD_NEXT, "jpeg_read_scanlines");
    const char* mark = getenv("PW_STUCK_IN_LIBRARY_MARK");
    if (mark && *mark && !LibrarysOwnSource(cinfo, next)) {
        const int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            close(fd);
        if (getenv("PW_STUCK_IN_LIBRARY_SPIN")) {
            for (volatile unsigned long turns = 0;; turns = turns + 1) {
            }
        }
        for (;;)
            pause();
    }
    return next ? next(cinfo, scanlines, most) : 0;
}
