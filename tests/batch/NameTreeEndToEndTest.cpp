// Hostile trees of named destinations through the batch tool and the page
// inspector, as programs: each ends in bounded time, a batch reports the good
// file before it, and a stop signal ends a batch at once.
#include "tests/support/ChildProgram.h"
#include "tests/support/NameTreePdf.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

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
const std::string kPagedump = std::string(PW_TOOLS_DIR) + "/pagedump";

struct Hostile {
    const char* name;
    pwtest::NameChainPdf spec;
};

// Forty lying levels: the library's lookup never ends. Sixty thousand in
// object streams: its recursion overflows the stack. Forty lying levels and
// page 1's content misplaced in the table: the library rebuilds the document
// as the page runs, the tree as the file has it.
std::vector<Hostile> HostileFiles()
{
    return {{"lying-40.pdf", {40, false, false}},
            {"deep-60000.pdf", {60000, true, false}},
            {"lying-40-misplaced.pdf", {40, false, false, "m", 6}}};
}

std::filesystem::path Write(const pwtest::TempDir& dir, const Hostile& hostile)
{
    const std::filesystem::path path = dir / hostile.name;
    std::ofstream(path, std::ios::binary) << pwtest::NameChainPdfBytes(hostile.spec);
    return path;
}

std::filesystem::path WriteGoodFile(const pwtest::TempDir& dir)
{
    pwtest::PdfBuilder builder;
    builder.AddPage(300, 300).Text(50, 50, "Good");
    builder.Save(dir / "good.pdf");
    return dir / "good.pdf";
}

// Field `index` of a tab-separated status line; "" past its end.
std::string Field(const std::string& line, int index)
{
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == '\t')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return index < static_cast<int>(fields.size()) ? fields[index] : "";
}

bool EndedByItself(const std::optional<int>& status)
{
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) <= 1;
}

// The good file first, the hostile one second: the good one is done and
// named in its line, the hostile one ends within a minute, converted without
// the link or failed, and the output folder holds no hidden leftovers.
TEST(NameTreeEndToEnd, BatchReportsTheGoodFileAndEndsTheHostileOne)
{
    for (const Hostile& hostile : HostileFiles()) {
        SCOPED_TRACE(hostile.name);
        pwtest::TempDir dir;
        const std::filesystem::path out = dir / "out";
        ChildProgram convert(kConvert, {"--format", "docx", "--out", out.string(), WriteGoodFile(dir).string(),
                                        Write(dir, hostile).string()});
        const auto deadline = ChildProgram::Clock::now() + 60s;
        const std::optional<std::string> good = convert.ReadLine(deadline);
        ASSERT_TRUE(good) << "no line for the good file within a minute";
        EXPECT_EQ(Field(*good, 0), "done");
        EXPECT_EQ(Field(*good, 3), (out / "good.docx").string());
        const std::optional<std::string> bad = convert.ReadLine(deadline);
        ASSERT_TRUE(bad) << "no line for the hostile file within a minute";
        EXPECT_TRUE(Field(*bad, 0) == "done" || Field(*bad, 0) == "failed") << *bad;
        EXPECT_TRUE(EndedByItself(convert.Wait(deadline)));
        EXPECT_TRUE(std::filesystem::exists(out / "good.docx"));
        for (const auto& entry : std::filesystem::directory_iterator(out))
            EXPECT_NE(entry.path().filename().string().rfind(".pw-", 0), 0u) << entry.path();
    }
}

// A stop signal once the good file is reported ends the batch at once, its
// line kept (it takes well under three seconds; the bound leaves room for a
// loaded machine and the sanitizers).
TEST(NameTreeEndToEnd, StopSignalEndsTheBatchAtOnce)
{
    for (const Hostile& hostile : HostileFiles()) {
        SCOPED_TRACE(hostile.name);
        pwtest::TempDir dir;
        std::vector<std::string> arguments{"--format", "docx", "--out", (dir / "out").string(),
                                           WriteGoodFile(dir).string()};
        for (int copy = 0; copy < 8; ++copy)
            arguments.push_back(Write(dir, hostile).string());
        ChildProgram convert(kConvert, arguments);
        const std::optional<std::string> good = convert.ReadLine(ChildProgram::Clock::now() + 60s);
        ASSERT_TRUE(good);
        EXPECT_EQ(Field(*good, 0), "done");
        convert.Signal(SIGTERM);
        EXPECT_TRUE(EndedByItself(convert.Wait(ChildProgram::Clock::now() + 10s))) << "the batch did not stop";
    }
}

TEST(NameTreeEndToEnd, PageInspectorEndsOnEachHostileFile)
{
    for (const Hostile& hostile : HostileFiles()) {
        SCOPED_TRACE(hostile.name);
        pwtest::TempDir dir;
        ChildProgram pagedump(kPagedump, {Write(dir, hostile).string(), "1"});
        std::string json;
        const auto deadline = ChildProgram::Clock::now() + 60s;
        while (const std::optional<std::string> line = pagedump.ReadLine(deadline))
            json += *line;
        const std::optional<int> status = pagedump.Wait(deadline);
        ASSERT_TRUE(status) << "pagedump did not end within a minute";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        EXPECT_NE(json.find("Chained"), std::string::npos);
    }
}

}  // namespace
