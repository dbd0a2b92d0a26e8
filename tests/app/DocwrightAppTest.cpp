#include "app/DisplayCheck.h"
#include "app/DocwrightApp.h"
#include "app/DocwrightDlg.h"
#include "ui/skin/SkinArt.h"
#include "app/ProcessTexts.h"
#include "platform/TempFolder.h"
#include "ui/controls/RegistrySettings.h"

#include <QApplication>
#include <QSettings>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

TEST(DisplayCheck, WhetherThereIsADisplayAndWhichPlatform)
{
    struct Case {
        DisplayEnvironment environment;
        bool hasDisplay;
        bool chooseXcb;
    };
    const Case cases[] = {
        {{"", "", ""}, false, false},
        {{"", ":0", ""}, true, true},
        {{"", ":0", "wayland-0"}, true, true},  // XWayland: the shaped frame needs X11
        {{"", "", "wayland-0"}, true, false},
        {{"offscreen", "", ""}, true, false},
        {{"wayland", ":0", "wayland-0"}, true, false},  // a platform the user named stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment.qpaPlatform + "|" + c.environment.display + "|" + c.environment.waylandDisplay);
        EXPECT_EQ(HasDisplayToOpen(c.environment), c.hasDisplay);
        EXPECT_EQ(ShouldChooseXcb(c.environment), c.chooseXcb);
    }
}

TEST(ProcessTexts, AsTheFileListShowsThem)
{
    EXPECT_EQ(g_statusWaiting, L"Waiting...");
    EXPECT_EQ(g_statusSkipped, L"Skipped");
    EXPECT_EQ(g_statusConverting, L"Converting");
    EXPECT_EQ(g_statusFailed, L"Failed");
    EXPECT_EQ(g_allPagesKeyword, L"ALL PAGES");
    EXPECT_EQ(g_allPagesText, L"All Pages");
    EXPECT_EQ(g_partPagesText, L"Part");
}

TEST(DocwrightApp, NamesTheProgramForItsSettings)
{
    EXPECT_EQ(QCoreApplication::organizationName(), "Orvane");
    EXPECT_EQ(QCoreApplication::applicationName(), "Pagewright");
    EXPECT_EQ(QSettings::defaultFormat(), QSettings::IniFormat);
    // The settings store reaches the same file as Qt's own settings object.
    const QSettings settings;
    EXPECT_EQ(settings.fileName().toStdString(), SettingsFilePath());
    EXPECT_EQ(settings.fileName().toStdString(),
              std::string(std::getenv("XDG_CONFIG_HOME")) + "/Orvane/Pagewright.ini");
}

TEST(DocwrightDlg, MainWindowAtItsStartupSizeWithItsFrame)
{
    CDocwrightDlg dialog;
    EXPECT_EQ(dialog.size(), QSize(1026, 613));
    EXPECT_TRUE(dialog.isWindow());
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.windowTitle(), "Pagewright");
    EXPECT_FALSE(dialog.windowIcon().isNull());

    const QImage grabbed = dialog.grab().toImage();
    ASSERT_EQ(grabbed.size(), QSize(1026, 613));
    // The title bar's left piece at the top-left, the grip's corner at the bottom-right.
    const QImage titleLeft = SkinBitmap(211).toImage();
    const QImage grip = SkinBitmap(162).toImage();
    EXPECT_EQ(grabbed.pixelColor(20, 10), titleLeft.pixelColor(20, 10));
    EXPECT_EQ(grabbed.pixelColor(1025 - 5, 612 - 5), grip.pixelColor(grip.width() - 6, grip.height() - 6));
}

TEST(DocwrightApp, ClosingTheMainWindowEndsTheLoopWithStatusZero)
{
    QTimer::singleShot(0, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<CDocwrightDlg*>(widget) && widget->isVisible())
                widget->close();
        }
    });
    EXPECT_EQ(CDocwrightApp::RunMainDialog(), 0);
}

struct ProgramRun {
    int status = -1;        // the exit status, or -1 when it did not exit
    bool signalled = false;
    std::string errors;
};

// Runs the program with the given environment changes (an empty value unsets).
ProgramRun RunProgram(const std::vector<std::pair<std::string, std::string>>& environment)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        for (const auto& [name, value] : environment) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        execl(PW_PROGRAM, PW_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    ProgramRun run;
    char buffer[512];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        run.errors.append(buffer, static_cast<size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.signalled = WIFSIGNALED(status);
    if (WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

// An X display number that no server answers on.
std::string UnusedDisplay()
{
    for (int number = 77; number < 200; ++number) {
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) &&
            !std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
            return ":" + std::to_string(number);
    }
    return ":199";
}

TEST(PagewrightProgram, WithoutADisplaySaysSoAndEndsWithStatusTwo)
{
    const std::string expected = std::string(kNoDisplayMessage) + "\n";
    const std::vector<std::pair<std::string, std::string>> cases[] = {
        {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
        {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", UnusedDisplay()}, {"WAYLAND_DISPLAY", ""}},
    };
    for (const auto& environment : cases) {
        SCOPED_TRACE(environment[1].second);
        const ProgramRun run = RunProgram(environment);
        EXPECT_FALSE(run.signalled) << "aborted";
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.errors, expected);
    }
}

// A logout (SIGTERM) or Ctrl+C (SIGINT) ends the window as its close button
// does: status 0 and no private temporary folder left. Folders that killed
// runs left are gone once the window is up.
TEST(PagewrightProgram, StopSignalsCloseTheWindowAndLeaveNoTemporaryFolder)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const std::filesystem::path scratch =
            std::filesystem::temp_directory_path() / ("pw-signal-test-" + std::to_string(getpid()));
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
        const pid_t ended = fork();
        if (ended == 0)
            _exit(0);
        waitpid(ended, nullptr, 0);
        const std::filesystem::path left = scratch / ("pagewright-" + std::to_string(ended) + "-aB3xY9");
        std::filesystem::create_directories(left / "TempCreateDir");
        std::ofstream(left / kPrivateTempFolderMark);

        const pid_t child = fork();
        if (child == 0) {
            setenv("TMPDIR", scratch.c_str(), 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            execl(PW_PROGRAM, PW_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
        // The window is up once its conversion worker has made the private folder.
        const std::string own = "pagewright-" + std::to_string(child) + "-";
        auto ownFolder = [&] {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(scratch, ec)) {
                if (entry.path().filename().native().rfind(own, 0) == 0)
                    return true;
            }
            return false;
        };
        // The sweep runs beside the window, which neither waits for it to
        // open nor to end: on a busy machine it may finish long after the
        // window is up, and a signal before then stops it half-way. So the
        // signal goes once both are seen; the limit only guards against a
        // hang (a busy machine may take long to start the program).
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!(ownFolder() && !std::filesystem::exists(left)) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(ownFolder());
        EXPECT_FALSE(std::filesystem::exists(left)) << "swept at the start";

        kill(child, signal);
        int status = -1;
        pid_t waited = 0;
        while ((waited = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (waited == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(std::filesystem::is_empty(scratch)) << "no temporary folder is left";
        std::filesystem::remove_all(scratch);
    }
}

}  // namespace
