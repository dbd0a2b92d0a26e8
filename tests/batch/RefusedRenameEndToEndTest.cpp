// The batch tool with its output and temporary folders on file systems that
// lack calls a rename that never replaces tries first, made by preloading a
// shim into the tool: one that refuses renameat2's RENAME_NOREPLACE with
// EINVAL (NFS, some FUSE mounts, older kernels), and one that besides refuses
// hard links and a folder renamed over a folder with EPERM (FAT through
// FUSE). Every package of a batch holds only its own parts, every format
// converts every file, and nothing is left behind.
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/writers/docx/DocxTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pwtest::ChildProgram;

const std::string kConvert = std::string(PW_TOOLS_DIR) + "/convert";

// Sets the variables for the next child started and puts them back as they were.
class ChildEnvironment {
public:
    void Set(const char* name, const std::string& value)
    {
        const char* before = std::getenv(name);
        saved_.push_back({name, before ? std::optional<std::string>(before) : std::nullopt});
        setenv(name, value.c_str(), 1);
    }
    ~ChildEnvironment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first, it->second->c_str(), 1);
            else
                unsetenv(it->first);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

struct BatchRun {
    std::optional<int> status;       // empty when the batch did not end
    std::vector<std::string> lines;  // its status lines
};

// The batch tool on `arguments` with the shim preloaded, the temporary folder
// under `dir` and the shim's refusals written to dir/refusals: RENAME_NOREPLACE
// alone, or hard links and a folder renamed over a folder too.
BatchRun ConvertUnderRefusal(const fs::path& dir, const std::vector<std::string>& arguments,
                             bool linksAndFolderRenamesToo)
{
    BatchRun run;
    ChildEnvironment environment;
    environment.Set("TMPDIR", (dir / "tmp").string());
    environment.Set("LD_PRELOAD", PW_REFUSE_NOREPLACE_SHIM);
    environment.Set("PW_REFUSE_LINKS_AND_FOLDER_RENAMES", linksAndFolderRenamesToo ? "1" : "");
    environment.Set("PW_REFUSALS_FILE", (dir / "refusals").string());
    // The shim comes before the sanitizer's runtime in the child.
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.Set("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
    ChildProgram convert(kConvert, arguments);
    const auto deadline = ChildProgram::Clock::now() + 120s;
    while (const std::optional<std::string> line = convert.ReadLine(deadline)) {
        if (line->empty())
            break;
        run.lines.push_back(*line);
    }
    run.status = convert.Wait(deadline);
    return run;
}

struct Format {
    const char* name;
    const char* pictures;  // where a package keeps the pictures of its pages
    const char* cover;     // a picture there that every package has of its own, or ""
};

std::vector<std::string> PagePictures(const fs::path& package, const Format& format)
{
    const std::string prefix = format.pictures;
    std::vector<std::string> found;
    std::istringstream names(docxtest::ZipNames(package));
    for (std::string name; std::getline(names, name);)
        if (name.rfind(prefix, 0) == 0 && name.back() != '/' && name != prefix + format.cover)
            found.push_back(name);
    return found;
}

// A page with a picture, then a page of text alone, in one batch, where the
// flag is refused: the second package holds no picture, since its package
// folder is emptied between the two, and nothing stays in the temporary folder.
TEST(RefusedRenameEndToEnd, EachPackageOfABatchHoldsOnlyItsOwnParts)
{
    const Format formats[] = {
        {"docx", "word/media/", ""}, {"pptx", "ppt/media/", ""}, {"epub", "OEBPS/Images/", "cover.jpg"}};
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        pwtest::TempDir dir;
        pwtest::PdfBuilder pictured;
        pwtest::PdfPage& page = pictured.AddPage(400, 400);
        page.Text(50, 50, "Pictured");
        page.Image(50, 100, 200, 200, pwtest::RgbImage::Quadrants(64, 64));
        pictured.Save(dir / "pictured.pdf");
        pwtest::PdfBuilder plain;
        plain.AddPage(400, 400).Text(50, 50, "Plain");
        plain.Save(dir / "plain.pdf");
        fs::create_directory(dir / "out");
        fs::create_directory(dir / "tmp");

        const std::optional<int> status =
            ConvertUnderRefusal(dir.path(),
                                {"--format", format.name, "--threads", "1", "--out", (dir / "out").string(),
                                 (dir / "pictured.pdf").string(), (dir / "plain.pdf").string()},
                                false)
                .status;
        ASSERT_TRUE(status) << "the batch did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
        ASSERT_TRUE(fs::exists(dir / "refusals")) << "the file system did not refuse the flag";

        const fs::path first = dir / "out" / (std::string("pictured.") + format.name);
        const fs::path second = dir / "out" / (std::string("plain.") + format.name);
        ASSERT_TRUE(fs::exists(first));
        ASSERT_TRUE(fs::exists(second));
        EXPECT_FALSE(PagePictures(first, format).empty()) << "the picture is missing from its own package";
        const std::vector<std::string> borrowed = PagePictures(second, format);
        EXPECT_TRUE(borrowed.empty()) << "the text-only package holds " << borrowed.front();
        // Nor anywhere a removal may have moved it.
        EXPECT_EQ(docxtest::ZipNames(second).find(".pw-"), std::string::npos) << docxtest::ZipNames(second);
        EXPECT_EQ(docxtest::PackageProblems(second), "");

        const std::vector<std::string> left = e2etest::EntriesBelow(dir / "tmp");
        EXPECT_TRUE(left.empty()) << left.size() << " entries left in the temporary folder, the first "
                                  << left.front();
    }
}

// Where neither RENAME_NOREPLACE, nor hard links, nor a folder renamed over
// a folder are to be had, as on FAT through FUSE, and both the output and
// the temporary folder lie there: every format converts each file of a batch
// of three, one thread or several (files converted ahead into hidden names),
// each output under its own name, and neither a hidden entry in the output
// folder nor anything in the temporary folder stays.
TEST(RefusedRenameEndToEnd, EveryFormatConvertsABatchWithoutLinksNorFolderRenamedOverFolder)
{
    struct Case {
        const char* format;
        bool folder;  // the output is a folder (CSV files, page images)
    };
    const Case cases[] = {{"docx", false}, {"doc", false}, {"rtf", false}, {"pptx", false}, {"xlsx", false},
                          {"csv", true},   {"txt", false}, {"epub", false}, {"jpeg", true}};
    for (const char* threads : {"1", "4"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.format) + ", " + threads + " threads");
            pwtest::TempDir dir;
            e2etest::WriteBatchFiles(dir.path());
            fs::create_directory(dir / "out");
            fs::create_directory(dir / "tmp");
            std::vector<std::string> arguments = {"--format", c.format, "--threads", threads, "--out",
                                                  (dir / "out").string()};
            for (const e2etest::BatchFile& file : e2etest::kBatchFiles)
                arguments.push_back((dir / (std::string(file.name) + ".pdf")).string());
            const auto [status, lines] = ConvertUnderRefusal(dir.path(), arguments, true);
            ASSERT_TRUE(status) << "the batch did not end";
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
            std::string refusals;
            std::getline(std::ifstream(dir / "refusals"), refusals);
            // What each kind of output needs of the file system was refused.
            EXPECT_NE(refusals.find('n'), std::string::npos) << refusals;
            EXPECT_NE(refusals.find(c.folder ? 'd' : 'l'), std::string::npos) << refusals;

            std::vector<std::string> statuses;
            for (const std::string& line : lines)
                statuses.push_back(line.substr(0, line.find('\t')));
            EXPECT_EQ(statuses, std::vector<std::string>(3, "done"));
            std::vector<std::string> outputs;
            for (const auto& entry : fs::directory_iterator(dir / "out"))
                outputs.push_back(entry.path().filename().string());
            std::sort(outputs.begin(), outputs.end());
            std::vector<std::string> expected;
            for (const e2etest::BatchFile& file : e2etest::kBatchFiles)
                expected.push_back(c.folder ? file.name : std::string(file.name) + "." + c.format);
            EXPECT_EQ(outputs, expected);
            for (const std::string& output : expected) {
                const fs::path path = dir / "out" / output;
                std::error_code error;
                if (c.folder) {
                    EXPECT_TRUE(fs::is_directory(fs::symlink_status(path))) << output;
                    for (const auto& entry : fs::directory_iterator(path, error))
                        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
                } else {
                    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << output;
                    EXPECT_GT(fs::file_size(path, error), 0u) << output;
                }
            }
            if (std::string(c.format) == "jpeg" && fs::is_directory(dir / "out" / "pictured")) {
                EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out" / "pictured"), fs::directory_iterator()), 2);
            }

            const std::vector<std::string> left = e2etest::EntriesBelow(dir / "tmp");
            EXPECT_TRUE(left.empty()) << left.size() << " entries left in the temporary folder, the first "
                                      << left.front();
        }
    }
}

}  // namespace
