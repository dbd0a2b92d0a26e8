// The recognition module is opened when a page first needs it; where it is
// missing or is not the module of this build, the reason comes back instead
// of a crash.
#include "engine/OcrModule.h"

#include "tests/support/LoadedLibraries.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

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

TEST(OcrModule, TheBuildsModuleLoadsFromBesideTheProgram)
{
    const LoadedOcrModule& module = TheOcrModule();
    ASSERT_NE(module.functions, nullptr) << module.error;
    EXPECT_EQ(module.functions->version, ocrmodule::kVersion);
    EXPECT_EQ(OcrModuleIfLoaded(), module.functions);
    EXPECT_EQ(&TheOcrModule(), &module);
}

}  // namespace
