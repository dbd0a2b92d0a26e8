// The batch tool run as a program with --ocr for formats that never
// recognise text: it says so on its error stream, converts as without the
// option, and its status lines stay one a file. A language it cannot read
// is a usage error that names the problem.
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kConvert = std::string(PW_TOOLS_DIR) + "/convert";
const std::string kNotice = "--ocr is ignored";

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(ConvertOcrNotice, FormatsThatNeverRecogniseTextSaySo)
{
    struct Case {
        const char* format;
        const char* ocr;  // nullptr: no --ocr
        bool notice;
    } cases[] = {
        {"epub", "eng", true},
        {"jpeg", "deu", true},
        {"epub", nullptr, false},
        {"txt", "eng", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.ocr ? " with --ocr" : ""));
        pwtest::TempDir dir;
        pwtest::PdfBuilder pdf;
        pdf.AddPage(300, 300).Text(50, 50, "Harbour");
        pdf.Save(dir / "in.pdf");
        std::string command = kConvert + " --format " + c.format + " --out '" + (dir / "out").string() + "'";
        if (c.ocr)
            command += std::string(" --ocr ") + c.ocr;
        command += " '" + (dir / "in.pdf").string() + "' >'" + (dir / "stdout").string() + "' 2>'" +
                   (dir / "stderr").string() + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << command;
        EXPECT_EQ(WEXITSTATUS(status), 0) << ReadAll(dir / "stderr");
        const std::vector<std::string> out = Lines(ReadAll(dir / "stdout"));
        ASSERT_EQ(out.size(), 1u) << ReadAll(dir / "stdout");
        EXPECT_EQ(out[0].rfind("done\t1\t", 0), 0u) << out[0];
        const std::string errors = ReadAll(dir / "stderr");
        EXPECT_EQ(errors.find(kNotice) != std::string::npos, c.notice) << errors;
        if (c.notice) {
            EXPECT_NE(errors.find(std::string(c.format) + " output"), std::string::npos) << errors;
        }
    }
}

// Several languages in one --ocr (as the OCR library's own tools take them)
// are a usage error whose line says that one language is read per file, more
// than the usage text; an unknown code says it is unknown. Nothing converts.
TEST(ConvertOcrNotice, ALanguageItCannotReadIsAUsageErrorThatSaysWhy)
{
    struct Case {
        const char* ocr;
        const char* problem;
    } cases[] = {
        {"pol+swe", "--ocr pol+swe: one language is read per file"},
        {"eng,deu", "--ocr eng,deu: one language is read per file"},
        {"klingon", "--ocr klingon: unknown language"},
        {"ENG", "--ocr ENG: unknown language"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ocr);
        pwtest::TempDir dir;
        pwtest::PdfBuilder pdf;
        pdf.AddPage(300, 300).Text(50, 50, "Harbour");
        pdf.Save(dir / "in.pdf");
        const std::string command = kConvert + " --format docx --out '" + (dir / "out").string() + "' --ocr '" +
                                    c.ocr + "' '" + (dir / "in.pdf").string() + "' >'" + (dir / "stdout").string() +
                                    "' 2>'" + (dir / "stderr").string() + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << command;
        EXPECT_EQ(WEXITSTATUS(status), 2);
        const std::vector<std::string> errors = Lines(ReadAll(dir / "stderr"));
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0].rfind(c.problem, 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find("give one of nld eng fra deu ita pol por rus spa swe"), std::string::npos)
            << errors[0];
        EXPECT_EQ(ReadAll(dir / "stdout"), "");
        EXPECT_FALSE(std::filesystem::exists(dir / "out")) << "nothing converts";
    }
}

}  // namespace
