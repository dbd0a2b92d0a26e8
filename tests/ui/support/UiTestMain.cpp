// The main of both window test programs. Before Qt starts, HOME and the XDG
// folders point into a private temporary folder, so no test reads or writes
// the user's settings, and no update check reaches anything but loopback;
// test_ui takes the offscreen platform unless one is named, test_ui_x11 the X
// display it is started on (xvfb-run).
#include "app/DocwrightApp.h"
#include "app/DocwrightDlg.h"
#include "tests/ui/support/UpdateGuard.h"
#include "ui/skin/SkinColors.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

std::filesystem::path MakePrivateHome()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pw-ui-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return {};
    const std::filesystem::path home(pattern);
    for (const char* sub : {"config", "cache", "runtime"})
        std::filesystem::create_directory(home / sub);
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    return home;
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery) needs no Qt at all.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    const std::filesystem::path home = MakePrivateHome();
    if (home.empty()) {
        std::fprintf(stderr, "cannot make a private home folder\n");
        return 1;
    }
#if PW_UI_TEST_OFFSCREEN
    // The offscreen screen is as large as the X tests' (its own is 800 x
    // 800), so the main window opens at its full size in both.
    const std::filesystem::path screens = home / "offscreen.json";
    std::FILE* config = std::fopen(screens.c_str(), "w");
    if (config) {
        std::fputs("{\"screens\": [{\"name\": \"offscreen\", \"x\": 0, \"y\": 0, \"width\": 1280, "
                   "\"height\": 1024, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n",
                   config);
        std::fclose(config);
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform) == "offscreen")
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.string()).c_str(), 1);
#else
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "test_ui_x11 needs an X display: run it under xvfb-run -a\n");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 0);
#endif

    int result = 0;
    {
        CDocwrightApp::SetProgramIdentity();
        QApplication app(argc, argv);
        ApplyProgramLook(app);
        // Windows made here check for updates only where a test asks for it
        // (with its own loopback server); programs started here check the
        // address of the private settings, which leads nowhere.
        CHelpCommands::SetUpdateCheckAtStartUp(false);
        PointUpdateCheckAtNothing();
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
