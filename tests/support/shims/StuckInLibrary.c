/* Preloaded into a process (LD_PRELOAD), it holds the first thread that
 * decodes a JPEG picture inside the decoder for good, as a call of the PDF
 * library that takes minutes and answers no cancel would: where
 * PW_STUCK_IN_LIBRARY_MARK names a file, the first call that reads a
 * picture's rows makes that file, so that a test sees the thread is inside,
 * and never returns: it waits for good, or, where PW_STUCK_IN_LIBRARY_SPIN is
 * set, spends its thread's time for good, as a call that computes without
 * end does. Without the mark every call goes on to the JPEG library.
 * Built without the sanitizers: the same small object under every build. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

typedef unsigned int (*ReadScanlines)(void*, void*, unsigned int);

unsigned int jpeg_read_scanlines(void* cinfo, void* scanlines, unsigned int most)
{
    const char* mark = getenv("PW_STUCK_IN_LIBRARY_MARK");
    if (mark && *mark) {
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
    ReadScanlines next = (ReadScanlines)dlsym(RTLD_NEXT, "jpeg_read_scanlines");
    return next ? next(cinfo, scanlines, most) : 0;
}
