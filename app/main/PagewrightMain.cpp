// The program: checks for a display, then runs the application object.
#include "app/DisplayCheck.h"
#include "app/DocwrightApp.h"
#include "batch/ParallelPages.h"
#include "platform/StopWatchdog.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (!HasDisplayToOpen(CurrentDisplayEnvironment())) {
        std::fprintf(stderr, "%s\n", kNoDisplayMessage);
        return kNoDisplayStatus;
    }
    // A window closed during a conversion ends the program in time even
    // while a page thread is inside one long call of the library.
    StopWatchdog::SetWindowStopWatched(true);
    int status = 0;
    {
        // The one application object, made once the display is known to open.
        CDocwrightApp g_app(argc, argv);
        status = g_app.InitInstance();
    }
    // A page given up may still be inside the library, or a cancel may have
    // left the OCR library busy on a thread of its own: the library's static
    // objects must not be torn down under them.
    EndProcessIfLibraryThreadsLeft(status);
    return status;
}
