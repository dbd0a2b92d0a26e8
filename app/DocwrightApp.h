// The application object: owns the Qt application, names the program for
// its settings, gives it its fixed look, and runs the main window until it
// closes. One instance, made by main on the main thread after the display
// check.
#pragma once

#include <memory>

class QApplication;

class CDocwrightApp {
public:
    // Takes xcb when an X display is there and no platform is named; a display
    // that cannot be opened ends the process (see DisplayCheck.h).
    CDocwrightApp(int& argc, char** argv);
    ~CDocwrightApp();

    CDocwrightApp(const CDocwrightApp&) = delete;
    CDocwrightApp& operator=(const CDocwrightApp&) = delete;

    // Clears what killed runs of the program left in the temporary folder,
    // shows the main window and runs the event loop; returns the exit status,
    // 0 when the window was closed (by its close button, SIGTERM or SIGINT).
    int InitInstance();

    // The main window and its loop on an application that already exists;
    // SIGTERM and SIGINT close the window while it runs.
    static int RunMainDialog();

    // Organisation, application name and the settings format (INI).
    static void SetProgramIdentity();

private:
    std::unique_ptr<QApplication> m_application;
};
