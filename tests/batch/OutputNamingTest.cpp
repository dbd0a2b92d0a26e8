#include "batch/ConversionJob.h"
#include "batch/OutputNaming.h"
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
        // A file of the folder's name used to leave the folder uncreated and the output lost.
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
