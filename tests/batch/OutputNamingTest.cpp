#include "batch/ConversionJob.h"
#include "batch/OutputNaming.h"
#include "model/WorkLocks.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct NamingCase {
    const char* name;
    int format;
    std::vector<std::string> files;    // present in the output folder before the call
    std::vector<std::string> folders;
    std::string expected;              // name in the output folder
};

std::wstring Wide(const fs::path& path)
{
    const std::string s = path.string();
    return std::wstring(s.begin(), s.end());
}

TEST(OutputNaming, UniqueNamesFollowTheTable)
{
    const std::vector<NamingCase> cases = {
        {"free name", FORMAT_DOCX, {}, {}, "report.docx"},
        {"two taken", FORMAT_DOCX, {"report.docx", "report(1).docx"}, {}, "report(2).docx"},
        {"the first free number", FORMAT_DOCX, {"report.docx", "report(2).docx"}, {}, "report(1).docx"},
        {"a folder blocks a file name", FORMAT_DOCX, {}, {"report.docx"}, "report(1).docx"},
        {"other extension does not block", FORMAT_TXT, {"report.docx"}, {}, "report.txt"},
        {"folder output blocked by folder", FORMAT_CSV, {}, {"report"}, "report(1)"},
        // A file of the folder's name: the folder takes the next name, and the output is kept.
        {"folder output blocked by file", FORMAT_IMAGE, {"report"}, {}, "report(1)"},
        {"extensions", FORMAT_DOC, {}, {}, "report.doc"},
        {"epub", FORMAT_EPUB, {}, {}, "report.epub"},
    };
    for (const NamingCase& c : cases) {
        SCOPED_TRACE(c.name);
        pwtest::TempDir dir;
        for (const auto& f : c.files)
            std::ofstream(dir / f) << "x";
        for (const auto& f : c.folders)
            fs::create_directory(dir / f);
        const std::wstring path = MakeUniqueOutputPath(Wide(dir.path()), L"report.pdf", c.format);
        EXPECT_EQ(path, Wide(dir / c.expected));
        // Outputs, folders too, claim their names when complete, not here.
        EXPECT_FALSE(fs::exists(dir / c.expected));
    }
}

TEST(OutputNaming, SeparatorAndTitle)
{
    pwtest::TempDir dir;
    const std::wstring folder = Wide(dir.path());
    EXPECT_EQ(MakeUniqueOutputPath(folder + L"/", L"a.PDF", FORMAT_TXT), folder + L"/a.txt");
    EXPECT_EQ(MakeUniqueOutputPath(folder, L"a.pdf", FORMAT_TXT), folder + L"/a.txt");

    EXPECT_EQ(TitleOfFileName(L"report.pdf"), L"report");
    EXPECT_EQ(TitleOfFileName(L"Report.Pdf"), L"Report");
    EXPECT_EQ(TitleOfFileName(L"notes"), L"notes");  // no ".pdf": kept whole
    EXPECT_EQ(TitleOfFileName(L".pdf"), L"");
    EXPECT_EQ(FileNameOfPath(L"/a/b/c.pdf"), L"c.pdf");
    EXPECT_EQ(FileNameOfPath(L"c.pdf"), L"c.pdf");
    // On Linux a backslash belongs to the name.
    EXPECT_EQ(FileNameOfPath(L"/a/back\\slash.pdf"), L"back\\slash.pdf");
    EXPECT_EQ(MakeUniqueOutputPath(folder, L"back\\slash.pdf", FORMAT_TXT), folder + L"/back\\slash.txt");
    // A file named only ".pdf" has no title: not a hidden ".txt", not "(1)".
    EXPECT_EQ(MakeUniqueOutputPath(folder, L".pdf", FORMAT_TXT), folder + L"/pdf.txt");
    EXPECT_EQ(MakeUniqueOutputPath(folder, L".pdf", FORMAT_CSV), folder + L"/pdf");
}

// An input named like the hidden work beside outputs made an output of that
// very name, which a later run's sweep deleted as a killed run's leftover:
// no input name gives a work name, and names that only look alike stay.
TEST(OutputNaming, NoInputNameGivesANameOfTheHiddenWork)
{
    const struct {
        const wchar_t* input;
        int format;
        const char* expected;
    } cases[] = {
        {L".pw-gone-999999-3.pdf", FORMAT_IMAGE, ".pw-gone-999999-3(1)"},
        {L".pw-999999-ahead-0.pdf", FORMAT_DOCX, ".pw-999999-ahead-0(1).docx"},
        {L".pw-999999-ahead-0.pdf", FORMAT_TXT, ".pw-999999-ahead-0(1).txt"},
        {L".pw-999999-3.tmp.pdf", FORMAT_CSV, ".pw-999999-3.tmp(1)"},
        {L".pw-zip-999999-3.tmp.pdf", FORMAT_IMAGE, ".pw-zip-999999-3.tmp(1)"},
        {L".pw-gone-999999-3", FORMAT_CSV, ".pw-gone-999999-3(1)"},  // no ".pdf": the name whole
        // Alike, but no work name: kept.
        {L".pw-gone-999999-3.pdf", FORMAT_DOCX, ".pw-gone-999999-3.docx"},
        {L".pw-999999-3.tmp.pdf", FORMAT_TXT, ".pw-999999-3.tmp.txt"},
        {L".pw-gone-x.pdf", FORMAT_IMAGE, ".pw-gone-x"},
        {L"pw-999999-ahead-0.pdf", FORMAT_DOCX, "pw-999999-ahead-0.docx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        pwtest::TempDir dir;
        const std::wstring path = MakeUniqueOutputPath(Wide(dir.path()), c.input, c.format);
        EXPECT_EQ(path, Wide(dir / c.expected));
        EXPECT_EQ(LeftoverProcessId(fs::path(std::string(path.begin(), path.end())).filename().native()), 0);
    }
    // Taken names number on past the work name as before.
    pwtest::TempDir dir;
    std::ofstream(dir / ".pw-999999-ahead-0(1).docx") << "x";
    EXPECT_EQ(MakeUniqueOutputPath(Wide(dir.path()), L".pw-999999-ahead-0.pdf", FORMAT_DOCX),
              Wide(dir / ".pw-999999-ahead-0(2).docx"));
}

TEST(OutputNaming, FormatNamesAndLanguageCodes)
{
    EXPECT_EQ(OutputFormatName(FORMAT_IMAGE), L"image");
    EXPECT_EQ(OutputFormatName(FORMAT_HTML), L"Html");
    EXPECT_EQ(OutputFormatName(11), L"");
    EXPECT_EQ(OutputFormatExtension(FORMAT_CSV), L"");
    EXPECT_EQ(OutputFormatExtension(FORMAT_PPTX), L".pptx");
    EXPECT_EQ(OutputFormatExtension(0), L"");
    EXPECT_EQ(OcrLanguageCode(1), "eng");
    EXPECT_EQ(OcrLanguageCode(9), "swe");
    EXPECT_EQ(OcrLanguageCode(10), "");
    EXPECT_EQ(OcrLanguageIndex("nld"), 0);
    EXPECT_EQ(OcrLanguageIndex("xx"), -1);
}

}  // namespace
