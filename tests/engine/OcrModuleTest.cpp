// The recognition module is opened when a page first needs it; where it is
// missing or is not the module of this build, the reason comes back instead
// of a crash.
#include "engine/OcrModule.h"

#include "tests/support/LoadedLibraries.h"
#include "tests/support/TempDir.h"

#include "platform/ProgramFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(OcrModule, WhatCannotBeLoadedSaysWhy)
{
    pwtest::TempDir dir;
    std::ofstream(dir / "notalibrary.so") << "plain text";
    const std::string other = pwtest::LoadedLibrary("libc.so");
    ASSERT_FALSE(other.empty());
    struct Case {
        std::vector<fs::path> candidates;
        std::string says;
    };
    for (const Case& c : {
             Case{{dir / "none" / ocrmodule::kFileName, dir / ocrmodule::kFileName}, "is not installed"},
             Case{{dir / "notalibrary.so"}, "cannot be loaded"},
             Case{{other}, "is not the recognition module"},  // a library without the entry
         }) {
        const LoadedOcrModule module = LoadOcrModule(c.candidates);
        EXPECT_EQ(module.functions, nullptr) << c.candidates.front();
        EXPECT_NE(module.error.find(c.says), std::string::npos) << module.error;
    }
}

// A module another user could have put or changed is never run: a copy of
// the program in a shared folder would otherwise run whatever lies there.
TEST(OcrModule, AModuleOthersMayChangeIsRefused)
{
    pwtest::TempDir dir;
    const fs::path built = ProgramFolder() / ocrmodule::kFileName;
    ASSERT_TRUE(fs::is_regular_file(built));
    const fs::path copy = dir / ocrmodule::kFileName;
    fs::copy_file(built, copy);
    fs::create_symlink(built, dir / "link.so");
    struct Case {
        const char* name;
        fs::path path;
        fs::perms perms;
        std::string says;
    };
    const Case cases[] = {
        {"group may write", copy, fs::perms(0664), "may be changed by other users"},
        {"everyone may write", copy, fs::perms(0646), "may be changed by other users"},
        {"a link", dir / "link.so", fs::perms(0644), "cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::permissions(copy, c.perms);
        const LoadedOcrModule module = LoadOcrModule({c.path});
        EXPECT_EQ(module.functions, nullptr);
        EXPECT_NE(module.error.find(c.says), std::string::npos) << module.error;
    }
    if (geteuid() == 0) {
        fs::permissions(copy, fs::perms(0755));
        ASSERT_EQ(chown(copy.c_str(), 65534, 65534), 0);
        const LoadedOcrModule module = LoadOcrModule({copy});
        EXPECT_EQ(module.functions, nullptr);
        EXPECT_NE(module.error.find("belongs to another user"), std::string::npos) << module.error;
    }
    // The build's own copy passes: ours, and only we may write it.
    const struct stat status = [&] {
        struct stat s {};
        EXPECT_EQ(stat(built.c_str(), &s), 0);
        return s;
    }();
    EXPECT_EQ(status.st_mode & 022, 0u);
}

TEST(OcrModule, TheBuildsModuleLoadsFromBesideTheProgram)
{
    const LoadedOcrModule& module = TheOcrModule();
    ASSERT_NE(module.functions, nullptr) << module.error;
    EXPECT_EQ(module.functions->version, ocrmodule::kVersion);
    EXPECT_EQ(OcrModuleIfLoaded(), module.functions);
    EXPECT_EQ(&TheOcrModule(), &module);
}

}  // namespace
