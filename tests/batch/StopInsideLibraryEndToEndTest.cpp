// A stop signal that comes while a page thread is inside one long call of
// the PDF library, which answers no cancel until it returns: the batch tool
// ends all the same, in the watchdog's grace, with nothing left behind.
#include "tests/support/ChildEnvironment.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/FunctionPdf.h"
#include "tests/support/HeavyPrimitivePdf.h"
#include "tests/support/JpxPdf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using pwtest::ChildProgram;
using namespace std::chrono_literals;

const std::string kConvert = std::string(PW_TOOLS_DIR) + "/convert";

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether `mark` was made before the deadline.
bool WaitForFile(const std::filesystem::path& mark, ChildProgram::Clock::time_point deadline)
{
    while (!std::filesystem::exists(mark)) {
        if (ChildProgram::Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The signal goes once a page thread is inside the picture's decoder, which
// the preloaded shim holds there for good. The tool ends by itself, says the
// file was cancelled, and leaves no output, no hidden work beside it (a
// page-image job builds its folder there) and no private temporary folder;
// so it does where its output is a pipe that nobody reads, full, on which
// what it says would wait for ever.
// The limits only guard against a hang: far above the grace.
TEST(StopInsideLibraryEndToEnd, TheBatchToolEndsAndLeavesNothingWhileAPageIsInsideOneLibraryCall)
{
    pwtest::TempDir dir;
    const std::filesystem::path pdf = dir / "picture.pdf";
    pwtest::SaveJpegPicturePdf(pdf);
    struct Case {
        const char* format;
        bool stalledOutput;
    };
    for (const Case& c : {Case{"txt", false}, Case{"jpeg", false}, Case{"txt", true}}) {
        const std::string name = std::string(c.format) + (c.stalledOutput ? "-stalled" : "");
        SCOPED_TRACE(name);
        const std::filesystem::path out = dir / ("out-" + name);
        const std::filesystem::path temporary = dir / ("tmp-" + name);
        const std::filesystem::path mark = dir / ("inside-" + name);
        const std::filesystem::path errors = dir / ("errors-" + name);
        std::filesystem::create_directories(out);
        std::filesystem::create_directories(temporary);
        std::optional<ChildProgram> convert;
        {
            pwtest::EnvironmentOfChildren environment;
            environment.Set("TMPDIR", temporary.string());
            // The tool ends with the page thread still inside the library,
            // by design.
            environment.HoldInsideTheLibrary(PW_STUCK_IN_LIBRARY_SHIM, mark);
            convert.emplace(kConvert,
                            std::vector<std::string>{"--format", c.format, "--threads", "1", "--out", out.string(),
                                                     pdf.string()},
                            errors.string(), c.stalledOutput);
        }
        ASSERT_TRUE(WaitForFile(mark, ChildProgram::Clock::now() + 120s)) << "no page reached the decoder";
        convert->Signal(SIGTERM);
        const auto limit = ChildProgram::Clock::now() + 30s;
        const std::optional<std::string> line = convert->ReadLine(limit);
        const std::optional<int> status = convert->Wait(limit);
        ASSERT_TRUE(status) << "the tool did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status << "\n" << ReadText(errors);
        if (!c.stalledOutput) {
            ASSERT_TRUE(line);
            EXPECT_EQ(line->substr(0, line->find('\t')), "cancelled");
        }
        EXPECT_TRUE(std::filesystem::is_empty(out)) << "no output and no hidden work are left";
        EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "no private temporary folder is left";
    }
}

// A page that computes without end inside one call of the library (the
// preloaded decoder spends its thread's time there for good) is given up
// once past its page's clock: the tool goes on with the other pages, writes
// the file with the words of every other page and those of the page given
// up, read again for its text alone (the text before the picture and after
// it), says which page was given up, never that the file is damaged, goes on
// with the next file, and ends by itself with that thread still inside. A
// page recognised has no text to read alone: it is lost, given up. Alone in
// its job, the page given up is the file's output all the same. With one page thread and a light format the file's pages convert
// on one page thread beside the file's own, which the batch leaves there; so
// do those of a file converted ahead of its turn, behind a first file, on a
// thread of its own, and those of a file recognised on one page thread, in
// its turn or ahead of it.
// It runs on the page clock of a real run, so the wait is some twenty
// seconds of CPU time.
TEST(StopInsideLibraryEndToEnd, APagePastItsClockInsideOneLibraryCallIsGivenUpAndTheFileGoesOn)
{
    struct Case {
        const char* name;
        const char* threads;
        bool nextFile;   // a second file follows the one given up
        bool ahead;      // a first file goes before it, so that it converts ahead
        bool recognised; // its pages are recognised
        const char* pages = nullptr;  // the job's page range; all when null
    };
    const bool recognition = std::filesystem::exists(std::string(PW_TOOLS_DIR) + "/tessdata/eng.traineddata");
    for (const Case& c : {Case{"page threads", "2", false, false, false}, Case{"lent engine", "1", true, false, false},
                          Case{"converted ahead", "2", true, true, false},
                          Case{"recognised", "1", true, false, true},
                          Case{"recognised ahead", "2", true, true, true},
                          Case{"page alone", "1", false, false, false, "2"}}) {
        SCOPED_TRACE(c.name);
        if (c.recognised && !recognition) {
            std::printf("skipped %s: no English recognition data beside the tool\n", c.name);
            continue;
        }
        pwtest::TempDir dir;
        const std::filesystem::path pdf = dir / "pages.pdf";
        pwtest::SaveJpegPictureAmongTextPagesPdf(pdf);
        const std::filesystem::path next = dir / "next.pdf";
        pwtest::SavePdfObjects(next, {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
                                      "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R"
                                      "/Resources<</Font<</F1 5 0 R>>>>>>",
                                      pwtest::StreamObject("", "BT /F1 12 Tf 72 740 Td (Next file words) Tj ET"),
                                      "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"});
        const std::filesystem::path first = dir / "first.pdf";
        if (c.ahead)
            std::filesystem::copy_file(next, first);
        const std::filesystem::path out = dir / "out";
        const std::filesystem::path temporary = dir / "tmp";
        const std::filesystem::path mark = dir / "inside";
        const std::filesystem::path errors = dir / "errors";
        std::filesystem::create_directories(out);
        std::filesystem::create_directories(temporary);
        std::vector<std::string> arguments{"--format", "txt", "--threads", c.threads, "--out", out.string()};
        if (c.recognised)
            arguments.insert(arguments.end(), {"--ocr", "eng"});
        if (c.pages)
            arguments.insert(arguments.end(), {"--pages", c.pages});
        if (c.ahead)
            arguments.push_back(first.string());
        arguments.push_back(pdf.string());
        if (c.nextFile)
            arguments.push_back(next.string());
        std::optional<ChildProgram> convert;
        {
            pwtest::EnvironmentOfChildren environment;
            environment.Set("TMPDIR", temporary.string());
            environment.HoldInsideTheLibrary(PW_STUCK_IN_LIBRARY_SHIM, mark, true);
            convert.emplace(kConvert, arguments, errors.string());
        }
        ASSERT_TRUE(WaitForFile(mark, ChildProgram::Clock::now() + 120s)) << "no page reached the decoder";
        // Only a guard against a hang: the page is given up on its thread's
        // CPU time, however loaded the machine.
        const auto limit = ChildProgram::Clock::now() + 15min;
        const std::optional<std::string> firstLine =
            c.ahead ? convert->ReadLine(limit) : std::optional<std::string>("done");
        const std::optional<std::string> line = convert->ReadLine(limit);
        const std::optional<std::string> nextLine =
            c.nextFile ? convert->ReadLine(limit) : std::optional<std::string>("done");
        const std::optional<int> status = convert->Wait(limit);
        ASSERT_TRUE(status) << "the tool did not end";
        const std::string said = ReadText(errors);
        EXPECT_TRUE(WIFEXITED(*status)) << *status << "\n" << said;
        EXPECT_NE(said.find(c.recognised ? "page 2 could not be converted"
                                         : "page 2: one step of the PDF library ran past its time: the page was given "
                                           "up, its text kept"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("given up"), std::string::npos) << said;
        EXPECT_EQ(said.find("damaged"), std::string::npos) << said;
        ASSERT_TRUE(firstLine);
        EXPECT_EQ(firstLine->substr(0, firstLine->find('\t')), "done") << *firstLine << "\n" << said;
        ASSERT_TRUE(line);
        EXPECT_EQ(line->substr(0, line->find('\t')), "done") << *line << "\n" << said;
        const std::string text = ReadText(out / "pages.txt");
        if (!c.pages) {
            EXPECT_NE(text.find("First page words"), std::string::npos) << text;
            EXPECT_NE(text.find("Third page words"), std::string::npos) << text;
        }
        if (!c.recognised) {
            EXPECT_NE(text.find("Picture page words"), std::string::npos) << text;
            EXPECT_NE(text.find("Words after the picture"), std::string::npos) << text;
        }
        ASSERT_TRUE(nextLine);
        EXPECT_EQ(nextLine->substr(0, nextLine->find('\t')), "done") << *nextLine << "\n" << said;
        if (c.nextFile) {
            const std::string nextText = ReadText(out / "next.txt");
            EXPECT_NE(nextText.find("Next file words"), std::string::npos) << nextText;
        }
        EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "no private temporary folder is left";
    }
}

}  // namespace
