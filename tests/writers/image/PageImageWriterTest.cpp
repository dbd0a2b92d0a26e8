/*
 * Checks that rendered page images end up as numbered JPEG files in an output folder, through a
 * CPageImageWriter (begin, one AddOcrPage per page, end) and through CopyPageImageToOutput
 * directly. The tests write small JPEGs into a temporary folder, pass their paths in a CTextPage
 * and then look at the disk: position n must become n.jpeg. A delivered image leaves its source
 * path, while a failed one must stay there.
 */
#include "writers/image/PageImageWriter.h"

#include "model/FileHelpers.h"
#include "tests/support/TempDir.h"
#include "tests/writers/docx/DocxTestSupport.h"
#include "tests/writers/docx/TestJpeg.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

using namespace docxtest;

TEST(JpegPageOutput, EachPageImageMovesToItsPositionName)
{
    pwtest::TempDir temp;
    const fs::path outputFolder = temp / "pages";
    fs::create_directories(outputFolder);
    // This text is no JPEG, so the size check on 1.jpeg below passes only if the old file was
    // really replaced.
    ASSERT_TRUE(WriteStringToFile(Wide(outputFolder / "1.jpeg"), "an older page, to be replaced"));
    CPageImageWriter writer;
    writer.BeginOcrDocument(Wide(outputFolder));

    for (int position : {1, 2, 3}) {
        const fs::path rendered = temp / ("pgw" + std::to_string(position) + ".jpeg");
        // The widths 10, 20 and 30 show which image landed under which number.
        ASSERT_TRUE(WriteTestJpeg(rendered, 10 * position, 12, 128));
        nsPDFData::CTextPage page;
        page.imagePath = Wide(rendered);
        EXPECT_TRUE(writer.AddOcrPage(page, position));
        // The page is still alive here, so the file was taken by AddOcrPage and not by the page's
        // destructor.
        EXPECT_FALSE(fs::exists(rendered));
    }
    EXPECT_TRUE(writer.EndOcrDocument());

    for (int position : {1, 2, 3}) {
        SCOPED_TRACE(position);
        EXPECT_EQ(DecodeJpegSize(outputFolder / (std::to_string(position) + ".jpeg")), (JpegSize{10 * position, 12}));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(outputFolder), fs::directory_iterator()), 3);
}

TEST(JpegPageOutput, AFailedCopyKeepsTheSourceAndIsReported)
{
    pwtest::TempDir temp;
    const fs::path rendered = temp / "pgwA.jpeg";
    ASSERT_TRUE(WriteTestJpeg(rendered, 4, 4, 10));
    const fs::path readOnly = temp / "readonly";
    fs::create_directories(readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    // Where the mode bits do not stop writing, the copy would succeed, so that case is skipped.
    const bool permissionsHold = ::access(readOnly.c_str(), W_OK) != 0;  // root writes anyway

    struct Case {
        const char* name;
        fs::path folder;
        bool skip;
    };
    const Case cases[] = {
        {"missing output folder", temp / "missing", false},
        {"output folder not writable", readOnly, !permissionsHold},
        {"no output folder given", fs::path(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.skip)
            continue;
        nsPDFData::CTextPage page;
        page.imagePath = Wide(rendered);
        EXPECT_FALSE(CopyPageImageToOutput(1, OutputFolder(Wide(c.folder)), page));
        page.imagePath.clear();  // keep the source past the page's destructor
        EXPECT_EQ(DecodeJpegSize(rendered), (JpegSize{4, 4}));
        // For the empty folder this is the relative path 1.jpeg, so the working directory is
        // checked.
        EXPECT_FALSE(fs::exists(c.folder / "1.jpeg"));
    }
    fs::permissions(readOnly, fs::perms::owner_all);

    nsPDFData::CTextPage withoutImage;
    // The folder is writable here, so the missing image path alone must make the copy fail.
    EXPECT_FALSE(CopyPageImageToOutput(1, OutputFolder(Wide(temp.path())), withoutImage));
    EXPECT_FALSE(fs::exists(temp / "1.jpeg"));
}

// The page-picture folder is the one made for the job: swapped for a link
// while the job runs, it still gets the pictures, and the link's target none.
TEST(JpegPageOutput, PicturesGoToTheJobsFolderWhateverItsPathNamesLater)
{
    pwtest::TempDir temp;
    const fs::path folder = temp / "scan";
    const fs::path elsewhere = temp / "elsewhere";
    fs::create_directories(folder);
    fs::create_directories(elsewhere);
    CPageImageWriter writer;
    ASSERT_TRUE(writer.BeginOcrDocument(Wide(folder)));

    // From here the path given to BeginOcrDocument leads to elsewhere. A writer that looked the
    // path up again for each page would put the pictures there.
    fs::rename(folder, temp / "moved");
    fs::create_directory_symlink(elsewhere, folder);
    for (int position : {1, 2}) {
        const fs::path rendered = temp / ("pgw" + std::to_string(position) + ".jpeg");
        ASSERT_TRUE(WriteTestJpeg(rendered, 4, 4, 10));
        nsPDFData::CTextPage page;
        page.imagePath = Wide(rendered);
        EXPECT_TRUE(writer.AddOcrPage(page, position));
    }
    EXPECT_TRUE(writer.EndOcrDocument());
    EXPECT_TRUE(fs::is_regular_file(temp / "moved" / "1.jpeg"));
    EXPECT_TRUE(fs::is_regular_file(temp / "moved" / "2.jpeg"));
    EXPECT_TRUE(fs::is_empty(elsewhere));

    // A link already at the path when the job begins is refused outright.
    CPageImageWriter second;
    // The path is still the link made above. The refusal is checked through AddOcrPage, which must
    // fail and leave the link's target empty.
    second.BeginOcrDocument(Wide(folder));
    const fs::path rendered = temp / "pgw3.jpeg";
    ASSERT_TRUE(WriteTestJpeg(rendered, 4, 4, 10));
    nsPDFData::CTextPage page;
    page.imagePath = Wide(rendered);
    EXPECT_FALSE(second.AddOcrPage(page, 1));
    page.imagePath.clear();
    EXPECT_TRUE(fs::is_empty(elsewhere));
}
