// A page filled with a pattern whose cell repeats every hundredth of a point
// through the batch tool, as a program: in the formats that read text and
// those that paint pages, the file ends on its own and the next file of the
// batch converts; a stop signal while it paints ends the batch at once.
#include "tests/support/ChildProgram.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TiledPatternPdf.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <fstream>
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

}  // namespace
