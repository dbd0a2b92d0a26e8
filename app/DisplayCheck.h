// Whether the program has a display to open its window on. Without one, Qt
// would print its own complaint and abort with a core file; the program says
// what to do instead and ends with status 2. Called on the main thread before
// the application object exists.
#pragma once

#include <string>

inline constexpr const char* kNoDisplayMessage =
    "pagewright: no display to open the window on (DISPLAY is not set); start it on a graphical desktop, "
    "or under a virtual display: xvfb-run -a build/pagewright";
inline constexpr int kNoDisplayStatus = 2;

struct DisplayEnvironment {
    std::string qpaPlatform;     // QT_QPA_PLATFORM
    std::string display;         // DISPLAY
    std::string waylandDisplay;  // WAYLAND_DISPLAY
};

DisplayEnvironment CurrentDisplayEnvironment();

// False when no platform is named and neither an X nor a Wayland display is.
bool HasDisplayToOpen(const DisplayEnvironment& environment);

// The shaped, self-moved main window needs X11: with an X display (XWayland
// on a Wayland desktop) and no platform named, the program takes xcb.
bool ShouldChooseXcb(const DisplayEnvironment& environment);

// Brackets the creation of the application object. Meanwhile Qt's messages
// are held back; when the platform plugin fails fatally (a display that
// cannot be reached), the held messages are dropped, kNoDisplayMessage is
// printed and the process ends at once with kNoDisplayStatus. End passes the
// held messages on and restores the previous handler.
void BeginApplicationStartup();
void EndApplicationStartup();
