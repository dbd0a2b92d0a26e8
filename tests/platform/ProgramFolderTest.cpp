/*
 * Checks that the running program's folder is found as an absolute path, with its resources
 * inside, and that the wide form names the same folder.
 */
#include "platform/ProgramFolder.h"

#include "model/Encoding.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(ProgramFolder, HoldsTheRunningProgramAndItsResources)
{
    const fs::path folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(folder.is_absolute());
    // The kernel's link to the running binary gives the expected folder independently.
    EXPECT_EQ(folder, fs::canonical("/proc/self/exe").parent_path());
    // The build stages the run-time files beside every program.
    EXPECT_TRUE(fs::is_regular_file(folder / "Resource/fonts/pagewright-fonts.conf"));

    const std::wstring wide = ProgramFolderW();
    ASSERT_FALSE(wide.empty());
    EXPECT_NE(wide.back(), L'/');
    EXPECT_EQ(WStringToUtf8(wide), folder.native());
}
