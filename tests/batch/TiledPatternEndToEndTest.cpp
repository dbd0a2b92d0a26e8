// A page filled with a pattern whose cell repeats every hundredth of a point
// through the batch tool, as a program: in the formats that read text and
// those that paint pages, the file ends on its own and the next file of the
// batch converts; a stop signal while it paints ends the batch at once. A
// pattern that paints with itself, through the worker, costs only its
// painting inside itself, and says so.
#include "batch/ConversionBatch.h"
#include "batch/ConversionJob.h"
#include "model/Encoding.h"
#include "tests/batch/ConversionTestRun.h"
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TiledPatternPdf.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using pwtest::ChildProgram;
using namespace std::chrono_literals;

const std::string kConvert = std::string(PW_TOOLS_DIR) + "/convert";

std::filesystem::path WriteTiled(const pwtest::TempDir& dir)
{
    const std::filesystem::path path = dir / "tiled.pdf";
    std::ofstream(path, std::ios::binary) << pwtest::TiledPatternPdfBytes(0.01);
    return path;
}

std::filesystem::path WriteGoodFile(const pwtest::TempDir& dir)
{
    pwtest::PdfBuilder builder;
    builder.AddPage(300, 300).Text(50, 50, "Good");
    builder.Save(dir / "good.pdf");
    return dir / "good.pdf";
}

std::string FirstField(const std::string& line)
{
    return line.substr(0, line.find('\t'));
}

bool EndedByItself(const std::optional<int>& status)
{
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) <= 1;
}

TEST(TiledPatternEndToEnd, TheFileEndsAndTheNextOneConverts)
{
    for (const char* format : {"txt", "jpeg", "docx"}) {
        SCOPED_TRACE(format);
        pwtest::TempDir dir;
        ChildProgram convert(kConvert, {"--format", format, "--out", (dir / "out").string(), WriteTiled(dir).string(),
                                        WriteGoodFile(dir).string()});
        const auto deadline = ChildProgram::Clock::now() + 60s;
        const std::optional<std::string> tiled = convert.ReadLine(deadline);
        ASSERT_TRUE(tiled) << "no line for the tiled file within a minute";
        EXPECT_EQ(FirstField(*tiled), "done") << *tiled;
        const std::optional<std::string> good = convert.ReadLine(deadline);
        ASSERT_TRUE(good) << "no line for the next file";
        EXPECT_EQ(FirstField(*good), "done") << *good;
        EXPECT_TRUE(EndedByItself(convert.Wait(deadline)));
    }
}

// Eight copies, the signal once the first is reported: the batch ends well
// within the bound, which leaves room for a loaded machine and the sanitizers.
TEST(TiledPatternEndToEnd, StopSignalEndsTheBatchAtOnce)
{
    for (const char* format : {"txt", "jpeg"}) {
        SCOPED_TRACE(format);
        pwtest::TempDir dir;
        std::vector<std::string> arguments{"--format", format, "--out", (dir / "out").string()};
        for (int copy = 0; copy < 8; ++copy) {
            const std::filesystem::path path = dir / ("tiled-" + std::to_string(copy) + ".pdf");
            std::filesystem::copy_file(WriteTiled(dir), path, std::filesystem::copy_options::overwrite_existing);
            arguments.push_back(path.string());
        }
        ChildProgram convert(kConvert, arguments);
        ASSERT_TRUE(convert.ReadLine(ChildProgram::Clock::now() + 60s));
        convert.Signal(SIGTERM);
        EXPECT_TRUE(EndedByItself(convert.Wait(ChildProgram::Clock::now() + 10s))) << "the batch did not stop";
    }
}

// The library runs such a pattern's cell inside itself until its own stack
// of exceptions overflows: the page image failed whole where the cell went
// on to paint a shading, or ran past the drawing bound where it painted
// itself three times; the text formats kept the text and said nothing.
TEST(TiledPatternEndToEnd, APatternThatPaintsWithItselfKeepsWhatFollowsAndSaysSo)
{
    constexpr const char* kSaid = "page 1: a pattern that paints with itself was left out inside itself";
    for (const pwtest::SelfPainting how :
         {pwtest::SelfPainting::Once, pwtest::SelfPainting::ThenShading, pwtest::SelfPainting::Thrice}) {
        SCOPED_TRACE(static_cast<int>(how));
        pwtest::TempDir dir;
        const std::filesystem::path pdf = dir / "self.pdf";
        std::ofstream(pdf, std::ios::binary) << pwtest::SelfPaintingPatternPdfBytes(how);
        for (const int format : {FORMAT_TXT, FORMAT_IMAGE}) {
            SCOPED_TRACE(format);
            const std::filesystem::path out = dir / ("out-" + std::to_string(format));
            std::filesystem::create_directories(out);
            const std::unique_ptr<CDocumentItem> item = e2etest::ImportForTest(pdf, format, 1);
            const std::vector<ConversionStatus> results =
                e2etest::ConvertJobs({BuildConversionJob(*item, Utf8ToWString(out.string()))});
            ASSERT_EQ(results.size(), 1u);
            ASSERT_EQ(results[0].kind, CONVERT_DONE) << WStringToUtf8(results[0].message);
            EXPECT_EQ(WStringToUtf8(results[0].message), kSaid);
            int outputs = 0;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
                if (entry.path().extension() == ".txt") {
                    ++outputs;
                    std::ifstream in(entry.path(), std::ios::binary);
                    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
                    if (text.rfind("\xEF\xBB\xBF", 0) == 0)  // the text file's byte-order mark
                        text.erase(0, 3);
                    EXPECT_EQ(e2etest::Tokens(text), e2etest::Tokens(pwtest::kSelfPaintingPatternLine));
                } else if (entry.path().extension() == ".jpeg" || entry.path().extension() == ".jpg") {
                    ++outputs;
                    // The line's rows hold its ink; the rows below it none.
                    const double line = e2etest::JpegMeanLevel(entry.path(), 0.19, 0.27);
                    const double blank = e2etest::JpegMeanLevel(entry.path(), 0.35, 0.45);
                    EXPECT_GT(blank, 250.0);
                    EXPECT_LT(line, blank - 5.0) << "the line after the pattern is not drawn";
                }
            }
            EXPECT_EQ(outputs, 1);
        }
    }
}

}  // namespace
