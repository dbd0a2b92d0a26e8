// Pages whose shadings or colours need functions of sizes a few bytes of file
// declare: a function whose tables pass the bound is left out with what needs
// it, the page converts without it and the file's message says so; one
// within the bound is drawn. Fixtures are made here (tests/support/FunctionPdf.h).
#include "batch/ConversionBatch.h"
#include "batch/ConversionJob.h"
#include "engine/devices/DrawWork.h"
#include "model/Encoding.h"
#include "tests/batch/ConversionTestRun.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/FunctionPdf.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace e2etest;
using namespace std::chrono_literals;

namespace {

const std::string kConvert = std::string(PW_TOOLS_DIR) + "/convert";
const std::string kShadingLeftOut = "page 1: a shading too large to compute was left out";

fs::path WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

fs::path WriteTextFile(const pwtest::TempDir& dir, const std::string& name, const std::string& word)
{
    pwtest::PdfBuilder builder;
    builder.AddPage(300, 300).Text(50, 50, word);
    builder.Save(dir / name);
    return dir / name;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string FirstField(const std::string& line)
{
    return line.substr(0, line.find('\t'));
}

}  // namespace

// A shading whose sampled function declares 33,554,432 samples along its one
// input (128 MB of floats, within what the library's allocation takes): the
// library's evaluation rounds its last position to the table's length and
// reads past the table, where the programs' allocator ends the block on an
// unmapped page. Between two plain files, through the batch tool on one
// and on eight page threads: every file converts, the middle one without
// its shading, said on its message, and no hidden file stays.
TEST(FunctionTablesEndToEnd, AShadingTooLargeToComputeCostsOnlyItselfInABatch)
{
    struct Case {
        const char* format;
        const char* threads;
        const char* extension;
    };
    for (const Case& run : {Case{"txt", "1", ".txt"}, Case{"txt", "8", ".txt"}, Case{"docx", "8", ".docx"},
                            Case{"jpeg", "8", ""}}) {
        SCOPED_TRACE(std::string(run.format) + " on " + run.threads + " threads");
        pwtest::TempDir dir;
        const fs::path out = dir / "out";
        fs::create_directories(out);
        const fs::path first = WriteTextFile(dir, "first.pdf", "First");
        const fs::path shaded =
            WriteBytes(dir / "shaded.pdf", pwtest::ShadedPagePdfBytes(pwtest::SampledFunction({33554432}, 1)));
        const fs::path third = WriteTextFile(dir, "third.pdf", "Third");
        ASSERT_LT(fs::file_size(shaded), 4096u);
        const fs::path messages = dir / "messages.txt";
        pwtest::ChildProgram convert(kConvert,
                                     {"--format", run.format, "--threads", run.threads, "--out", out.string(),
                                      first.string(), shaded.string(), third.string()},
                                     messages.string());
        const auto deadline = pwtest::ChildProgram::Clock::now() + 120s;
        for (const char* name : {"first", "shaded", "third"}) {
            const std::optional<std::string> line = convert.ReadLine(deadline);
            ASSERT_TRUE(line) << "no status line for " << name;
            EXPECT_EQ(FirstField(*line), "done") << name << ": " << *line;
        }
        const std::optional<int> status = convert.Wait(deadline);
        ASSERT_TRUE(status);
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
        EXPECT_EQ(WEXITSTATUS(*status), 0);
        EXPECT_EQ(ReadFile(messages), "file 2: " + kShadingLeftOut + "\n");
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(out))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        const std::string ext = run.extension;
        EXPECT_EQ(names, (std::vector<std::string>{"first" + ext, "shaded" + ext, "third" + ext}));
        if (ext == ".txt") {
            EXPECT_NE(ReadFile(out / "shaded.txt").find("Shaded"), std::string::npos);
        }
    }
}

// What a page's functions may take, case by case through the worker: within
// the bound the shading stays and nothing is said; past it (in one input's
// samples, in the table's bytes, in a size whose product the library counts
// in 32 bits, in a stitching function's parts together, in a calculator
// program's length) the page converts without the shading and says so. A
// picture whose colour space's tint transform is past the bound is left out
// with it.
TEST(FunctionTablesEndToEnd, AFunctionPastTheBoundIsLeftOutWithWhatNeedsIt)
{
    using pwtest::SampledFunction;
    const auto stitching = [](int parts) {
        std::string refs, bounds, encode;
        for (int i = 0; i < parts; ++i) {
            refs += " 8 0 R";
            encode += " 0 1";
            if (i + 1 < parts)
                bounds += " " + std::to_string((i + 1.0) / parts);
        }
        return "<</FunctionType 3/Domain[0 1]/Functions[" + refs + "]/Bounds[" + bounds + "]/Encode[" + encode +
               "]>>";
    };
    struct Case {
        const char* name;
        std::string pdf;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"16,777,216 samples, 64 MB", pwtest::ShadedPagePdfBytes(SampledFunction({16777216}, 1)), ""},
        {"16,777,217 samples along one input",
         pwtest::ShadedPagePdfBytes(SampledFunction({16777217}, 1)), kShadingLeftOut},
        {"4096 x 4096 samples of 4 outputs, 256 MB",
         pwtest::ShadedPagePdfBytes(SampledFunction({4096, 4096}, 4)), kShadingLeftOut},
        {"65536 x 65536 samples, a count past 32 bits",
         pwtest::ShadedPagePdfBytes(SampledFunction({65536, 65536}, 1)), kShadingLeftOut},
        {"a stitching function of 2 parts of 4,194,304 samples",
         pwtest::ShadedPagePdfBytes(stitching(2), {SampledFunction({4194304}, 1)}), ""},
        {"a stitching function of 20 parts of 4,194,304 samples",
         pwtest::ShadedPagePdfBytes(stitching(20), {SampledFunction({4194304}, 1)}), kShadingLeftOut},
        {"a calculator program of 2 MB", pwtest::ShadedPagePdfBytes(pwtest::CalculatorFunction(2u << 20)),
         kShadingLeftOut},
        {"a picture whose tint transform has 33,554,432 samples",
         pwtest::InkedPicturePdfBytes(SampledFunction({33554432}, 3), 16, [](int, int) { return 0x4080u; }),
         "page 1: a colour too large to compute was left out, with what was painted in it"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        pwtest::TempDir dir;
        const fs::path pdf = WriteBytes(dir / "page.pdf", each.pdf);
        const ConversionStatus result = ConvertOne(pdf, FORMAT_TXT, dir / "out");
        EXPECT_EQ(result.kind, CONVERT_DONE);
        EXPECT_EQ(WStringToUtf8(result.message), each.message);
    }
}

// A picture in a DeviceN colour space has each of its distinct colours run
// through the tint transform's program as it is drawn. Within the page's
// bound (a program of 2,000 operators, a picture of 1024 x 1024 pixels of
// 256 colours) the page converts as it stands; a program of 400 KB over
// 65,536 distinct colours would run for minutes inside one drawing call,
// where no bound nor cancel reaches: it is counted before it is drawn, and
// the page, recorded or drawn as its image, draws such a picture in colours
// interpolated from a grid of the transform's values, and says so, its text
// kept.
TEST(FunctionTablesEndToEnd, APictureThroughATintTransformIsCountedAsItsColoursAreComputed)
{
    struct Case {
        const char* name;
        std::string tint;
        int side;
        unsigned (*pixel)(int, int);
        std::string message;
        int format = FORMAT_TXT;
    };
    const std::vector<Case> cases = {
        {"2,000 operators, 256 colours", pwtest::CalculatorTint(12000), 1024,
         [](int x, int y) { return static_cast<unsigned>((x >> 6) * 17 | ((y >> 6) * 17) << 8); }, ""},
        {"400 KB of program, 65,536 colours", pwtest::CalculatorTint(400000), 256,
         [](int x, int y) { return static_cast<unsigned>(x | y << 8); },
         "page 1: a picture of too many colours to compute was drawn in colours close to its own"},
        {"400 KB of program, 65,536 colours, drawn", pwtest::CalculatorTint(400000), 256,
         [](int x, int y) { return static_cast<unsigned>(x | y << 8); },
         "page 1: a picture of too many colours to compute was drawn in colours close to its own", FORMAT_IMAGE},
    };
    // The units alone decide here: a build that runs programs slower (a
    // sanitizer's) on a busy machine takes longer, never reaching a page's
    // clock.
    const DrawWork::ClockOfEveryPage clock(1.0e6);
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        pwtest::TempDir dir;
        const fs::path pdf = WriteBytes(dir / "inked.pdf", pwtest::InkedPicturePdfBytes(each.tint, each.side, each.pixel));
        const ConversionStatus result = ConvertOne(pdf, each.format, dir / "out");
        EXPECT_EQ(result.kind, CONVERT_DONE);
        EXPECT_EQ(WStringToUtf8(result.message), each.message);
        if (each.format == FORMAT_TXT)
            EXPECT_NE(ReadFile(dir / "out" / "inked.txt").find("Inked"), std::string::npos);
        else
            EXPECT_TRUE(fs::is_regular_file(dir / "out" / "inked" / "1.jpeg"));
    }
}

// A picture of four inks, 512 pixels a side, whose transform (a program of
// 5,000 steps) turns over far faster than the steps of the grid its colours
// are interpolated from: its colours may be far from its own, and the file's
// message says they were approximated, in its text and its page image alike.
TEST(FunctionTablesEndToEnd, APictureFromAGridThatDoesNotFollowItsTransformIsSaidApproximated)
{
    const DrawWork::ClockOfEveryPage clock(1.0e6);
    for (const int format : {FORMAT_TXT, FORMAT_IMAGE}) {
        SCOPED_TRACE(format);
        pwtest::TempDir dir;
        const fs::path pdf = WriteBytes(dir / "inked.pdf", pwtest::OscillatingPicturePdfBytes(512, 5000));
        const ConversionStatus result = ConvertOne(pdf, format, dir / "out");
        EXPECT_EQ(result.kind, CONVERT_DONE);
        EXPECT_EQ(WStringToUtf8(result.message),
                  "page 1: a picture of too many colours to compute was drawn in approximated colours, which may be "
                  "far from its own");
    }
}

namespace {

// Converts `pdf` with the batch tool on `threads` page threads into `out`:
// the file's message (empty when none) and whether it was done.
std::pair<std::string, bool> ConvertWithTool(const fs::path& pdf, const char* format, const char* threads,
                                             const fs::path& out)
{
    fs::create_directories(out);
    const fs::path messages = out.parent_path() / "messages.txt";
    pwtest::ChildProgram convert(kConvert, {"--format", format, "--threads", threads, "--out", out.string(),
                                            pdf.string()},
                                 messages.string());
    const auto deadline = pwtest::ChildProgram::Clock::now() + 300s;
    const std::optional<std::string> line = convert.ReadLine(deadline);
    const std::optional<int> status = convert.Wait(deadline);
    const bool done = line && FirstField(*line) == "done" && status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    std::string message = ReadFile(messages);
    if (message.ends_with('\n'))
        message.pop_back();
    return {message, done};
}

}  // namespace

// The sample tables of a page's functions are memory of the page, counted
// together: past what a page may hold, a colour space whose tint transform
// would take more is left out with what is painted in it, the file's
// message says so, and every line of text stays. The tables a page held go
// with it: a page naming the colour spaces of the page before loads and
// charges them again on the same engine, rather than find them kept for it.
TEST(FunctionTablesEndToEnd, APageWhoseTablesPassItsMemoryLeavesOutWhatNeedsThem)
{
    const std::string leftOut = ": a colour too large to compute was left out, with what was painted in it";
    struct Case {
        const char* name;
        int pages;
        int spaces;
        std::size_t samples;  // 12 bytes of table each
        bool shared;
        const char* format;
        const char* threads;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"3 tables of 16 MB", 1, 3, 1398101, false, "txt", "1", ""},
        {"3 tables of 30 MB", 1, 3, 2621440, false, "txt", "1", "file 1: page 1" + leftOut},
        {"3 tables of 30 MB, drawn", 1, 3, 2621440, false, "jpeg", "1", "file 1: page 1" + leftOut},
        {"40 tables of 60 MB", 1, 40, 5242880, false, "txt", "8", "file 1: page 1" + leftOut},
        {"2 pages of the same 3 tables of 30 MB", 2, 3, 2621440, true, "txt", "1", "file 1: pages 1-2" + leftOut},
        {"4 pages of 3 tables of 30 MB each", 4, 3, 2621440, false, "docx", "4", "file 1: pages 1-4" + leftOut},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        pwtest::TempDir dir;
        const fs::path pdf = WriteBytes(
            dir / "inks.pdf", pwtest::SeparationsPdfBytes(each.pages, each.spaces, each.samples, each.shared));
        const auto [message, done] = ConvertWithTool(pdf, each.format, each.threads, dir / "out");
        EXPECT_TRUE(done);
        EXPECT_EQ(message, each.message);
        if (std::string(each.format) != "txt")
            continue;
        const std::string text = ReadFile(dir / "out" / "inks.txt");
        for (int page = 1; page <= each.pages; ++page)
            for (int i = 0; i < each.spaces; ++i) {
                const std::string line = "Ink " + std::to_string(i) + " on page " + std::to_string(page);
                EXPECT_NE(text.find(line), std::string::npos) << line;
            }
    }
}

// Sixteen shadings whose functions run a program of 1 MB: the library
// evaluates each at 256 points as it loads it, seconds of work no call of
// a device sees. Each load is counted before it is made: a shading whose
// sampling would pass what remains of the page's bound is left out and
// said, and every line of the page is kept, in every format.
TEST(FunctionTablesEndToEnd, ShadingsOfLongProgramsAreCountedBeforeTheyLoad)
{
    // The units alone decide here: a build that runs programs slower (a
    // sanitizer's) takes longer, never reaching a page's clock. A tenth of
    // the bound leaves shadings out all the same, in a tenth of the time.
    const DrawWork::ClockOfEveryPage clock(1.0e6);
    const DrawWork::BoundOfEveryPage bound(DrawWork::kMostPerPage / 10.0);
    pwtest::TempDir dir;
    const fs::path pdf = WriteBytes(dir / "shadings.pdf", pwtest::ShadingsPdfBytes(16, 1u << 20));
    ASSERT_LT(fs::file_size(pdf), 16384u);
    for (const int format : {FORMAT_TXT, FORMAT_DOCX, FORMAT_IMAGE}) {
        SCOPED_TRACE(format);
        const fs::path out = dir / ("out" + std::to_string(format));
        const ConversionStatus result = ConvertOne(pdf, format, out);
        EXPECT_EQ(result.kind, CONVERT_DONE);
        EXPECT_EQ(WStringToUtf8(result.message), "page 1: a shading too large to compute was left out");
        if (format == FORMAT_TXT) {
            const std::string text = ReadFile(out / "shadings.txt");
            EXPECT_NE(text.find("Line 0"), std::string::npos);
            EXPECT_NE(text.find("Line 15"), std::string::npos) << "the shadings left out cost only themselves";
        }
    }
}
