// The program: checks for a display, then runs the application object.
#include "app/DisplayCheck.h"
#include "app/DocwrightApp.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (!HasDisplayToOpen(CurrentDisplayEnvironment())) {
        std::fprintf(stderr, "%s\n", kNoDisplayMessage);
        return kNoDisplayStatus;
    }
    CDocwrightApp app(argc, argv);
    return app.InitInstance();
}
