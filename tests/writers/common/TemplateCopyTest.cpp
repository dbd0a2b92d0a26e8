/*
 * Runs the two template copiers on real folders and checks what arrives: contents, the one renamed
 * relationship file, folders without files, and write permission. Each test builds a source tree
 * in its own temporary folder, hands both paths over as wide strings, and then inspects the target
 * through std::filesystem and ReadFile. The copiers return nothing, so the state of the target
 * folder is the only evidence of what they did.
 */
#include "writers/common/TemplateCopy.h"

#include "model/Encoding.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& bytes)
{
    // An ofstream creates the file but not its folders, so those must exist first.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, so a missing copy shows up as a
    // content mismatch.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::wstring Wide(const fs::path& path)
{
    return Utf8ToWString(path.string());
}

}  // namespace

TEST(CopyTemplateTree, CopiesTreeRenamingTempRels)
{
    // The presentation writer's copy and the spreadsheet writers' copy alike.
    for (void (*copy)(const std::wstring&, const std::wstring&) : {CopyTemplateTree, CopyFolderTree}) {
        // A fresh folder for each copier, so the second cannot pass on what the first left behind.
        pwtest::TempDir temp;
        const fs::path source = temp / "PptxRes";
        WriteFile(source / "_rels/temp.rels", "<Relationships/>");
        WriteFile(source / "Temp.rels", "letter case differs");
        WriteFile(source / "ppt/presentation.xml", "<p:presentation/>");
        WriteFile(source / "ppt/theme/theme1.xml", "<a:theme/>");
        WriteFile(source / "[Content_Types].xml", "<Types/>");
        // Holds no file, so it reaches the target only if folders are copied for their own sake.
        fs::create_directories(source / "ppt/slides/_rels");
        const fs::path target = temp / "TempCreateDir";
        // Longer than the template's part (26 bytes against 17), so a copy that did not truncate
        // would leave a tail.
        WriteFile(target / "ppt/presentation.xml", "an older part, overwritten");

        // Callers join paths with '\' as well as '/'.
        copy(Wide(source), Wide(temp.path()) + L"/TempCreateDir");

        const std::pair<const char*, const char*> expected[] = {
            {"_rels/.rels", "<Relationships/>"}, {"Temp.rels", "letter case differs"},
            {"ppt/presentation.xml", "<p:presentation/>"}, {"ppt/theme/theme1.xml", "<a:theme/>"},
            {"[Content_Types].xml", "<Types/>"},
        };
        for (const auto& [name, content] : expected)
            EXPECT_EQ(ReadFile(target / name), content) << name;
        EXPECT_FALSE(fs::exists(target / "_rels/temp.rels"));
        EXPECT_TRUE(fs::is_directory(target / "ppt/slides/_rels"));
        // Exactly those files and folders, nothing else.
        int count = 0;
        for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(target))
            ++count;
        EXPECT_EQ(count, 10);  // 5 files, _rels, ppt, ppt/theme, ppt/slides, ppt/slides/_rels
        // The template is left as it was.
        EXPECT_TRUE(fs::exists(source / "_rels/temp.rels"));
    }
}

TEST(CopyTemplateTree, LeavesCopiesOfReadOnlyTemplatesWritable)
{
    pwtest::TempDir temp;
    WriteFile(temp / "res/docProps/app.xml", "<Properties/>");
    // No write bit for anyone: a copy that took over the source's permissions would be read-only
    // too.
    fs::permissions(temp / "res/docProps/app.xml", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(temp / "pkg");

    CopyTemplateTree(Wide(temp / "res"), Wide(temp / "pkg"));

    const fs::perms copied = fs::status(temp / "pkg/docProps/app.xml").permissions();
    EXPECT_NE(copied & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(ReadFile(temp / "pkg/docProps/app.xml"), "<Properties/>");
}

TEST(CopyTemplateTree, MissingSourceCopiesNothing)
{
    pwtest::TempDir temp;
    fs::create_directory(temp / "pkg");
    CopyTemplateTree(Wide(temp / "no-such-template"), Wide(temp / "pkg"));
    // is_empty throws if the folder is gone, so this also shows that the target folder itself
    // survives.
    EXPECT_TRUE(fs::is_empty(temp / "pkg"));
}
