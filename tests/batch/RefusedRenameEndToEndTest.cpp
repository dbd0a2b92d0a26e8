// The batch tool with its temporary folder on a file system that refuses
// renameat2's RENAME_NOREPLACE with EINVAL, as NFS, some FUSE mounts and
// older kernels do (made by preloading a shim into the tool): every package
// of a batch holds only its own parts, and the temporary folder goes.
#include "tests/support/ChildProgram.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/writers/docx/DocxTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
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

// A page with a picture, then a page of text alone, in one batch: the second
// package carried the first one's picture, byte for byte, where the package
// folder could not be emptied between them.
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

        std::optional<int> status;
        {
            ChildEnvironment environment;
            environment.Set("TMPDIR", (dir / "tmp").string());
            environment.Set("LD_PRELOAD", PW_REFUSE_NOREPLACE_SHIM);
            environment.Set("PW_REFUSALS_FILE", (dir / "refusals").string());
            // The shim comes before the sanitizer's runtime in the child.
            const char* asan = std::getenv("ASAN_OPTIONS");
            environment.Set("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
            ChildProgram convert(kConvert, {"--format", format.name, "--threads", "1", "--out", (dir / "out").string(),
                                            (dir / "pictured.pdf").string(), (dir / "plain.pdf").string()});
            status = convert.Wait(ChildProgram::Clock::now() + 120s);
        }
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

        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(dir / "tmp"))
            left.push_back(entry.path().lexically_relative(dir / "tmp").string());
        EXPECT_TRUE(left.empty()) << left.size() << " entries left in the temporary folder, the first "
                                  << left.front();
    }
}

}  // namespace
