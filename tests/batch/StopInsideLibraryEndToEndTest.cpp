// A stop signal that comes while a page thread is inside one long call of
// the PDF library, which answers no cancel until it returns: the batch tool
// ends all the same, in the watchdog's grace, with nothing left behind.
#include "tests/support/ChildProgram.h"
#include "tests/support/HeavyPrimitivePdf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using pwtest::ChildProgram;
using namespace std::chrono_literals;

const std::string kConvert = std::string(PW_TOOLS_DIR) + "/convert";

// TMPDIR for the programs the test starts, as it was again afterwards.
class TemporaryFolderOfChildren {
public:
    explicit TemporaryFolderOfChildren(const std::filesystem::path& folder)
    {
        if (const char* before = std::getenv("TMPDIR"))
            before_ = before;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderOfChildren()
    {
        if (before_)
            setenv("TMPDIR", before_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    TemporaryFolderOfChildren(const TemporaryFolderOfChildren&) = delete;
    TemporaryFolderOfChildren& operator=(const TemporaryFolderOfChildren&) = delete;

private:
    std::optional<std::string> before_;
};

// The signal goes once the tool has drawn for two seconds of CPU, well inside
// the stroke. It ends by itself, says the file was cancelled, and leaves no
// output, no hidden work beside it (a page-image job builds its folder there)
// and no private temporary folder. The limit on its end only guards against
// a hang: it lies far below the stroke's time, far above the grace.
TEST(StopInsideLibraryEndToEnd, TheBatchToolEndsAndLeavesNothingWhileAPageIsInsideOneLibraryCall)
{
    pwtest::TempDir dir;
    const std::filesystem::path pdf = dir / "stroke.pdf";
    pwtest::SaveWideStrokePdf(pdf);
    for (const char* format : {"txt", "jpeg"}) {
        SCOPED_TRACE(format);
        const std::filesystem::path out = dir / (std::string("out-") + format);
        const std::filesystem::path temporary = dir / (std::string("tmp-") + format);
        std::filesystem::create_directories(out);
        std::filesystem::create_directories(temporary);
        std::optional<ChildProgram> convert;
        {
            const TemporaryFolderOfChildren children(temporary);
            convert.emplace(kConvert,
                            std::vector<std::string>{"--format", format, "--threads", "1", "--out", out.string(),
                                                     pdf.string()});
        }
        ASSERT_TRUE(convert->WaitForCpuSeconds(2.0, ChildProgram::Clock::now() + 120s)) << "the tool never drew";
        convert->Signal(SIGTERM);
        const auto limit = ChildProgram::Clock::now() + 30s;
        const std::optional<std::string> line = convert->ReadLine(limit);
        const std::optional<int> status = convert->Wait(limit);
        ASSERT_TRUE(status) << "the tool did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
        ASSERT_TRUE(line);
        EXPECT_EQ(line->substr(0, line->find('\t')), "cancelled");
        EXPECT_TRUE(std::filesystem::is_empty(out)) << "no output and no hidden work are left";
        EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "no private temporary folder is left";
    }
}

}  // namespace
