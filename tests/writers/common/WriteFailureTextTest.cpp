#include "writers/common/WriteFailureText.h"

#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/WriteFailure.h"
#include "platform/TempFolder.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"
#include "writers/common/OutputFolder.h"
#include "writers/common/SpoolFile.h"
#include "writers/common/StreamedPart.h"
#include "writers/common/ZipPackager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Bytes that do not compress: an archive of them is as large as they are.
std::string Noise(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A folder of the process's private temporary folder, as the writers' package
// folders are, removed with what it holds.
class PrivateFolder {
public:
    explicit PrivateFolder(const std::string& name) : path_(PrivateTempFolder() / name)
    {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~PrivateFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

struct FailureCase {
    const char* name;
    // Writes past the limit; the output the message names.
    std::function<std::wstring(const fs::path& output)> write;
    bool inTemporaryFolder;
};

}  // namespace

// A write refused past the process's file-size limit, as a full disk refuses
// it, is said with the place that refused it, the temporary folder or the
// output, and the system's reason, whichever of the shared pieces failed: a
// full temporary folder is never blamed on the output.
TEST(WriteFailureText, NamesThePlaceThatRefusedTheWriteAndWhy)
{
    constexpr rlim_t kLimit = 64 * 1024;
    const std::vector<FailureCase> cases = {
        {"a page body in the temporary folder",
         [](const fs::path& output) {
             const PrivateFolder package("failure-body");
             PagePositions positions;
             StreamedPart body(positions);
             EXPECT_TRUE(body.Open(package.Path() / "document.xml"));
             EXPECT_FALSE(body.Append(std::string(3 * kLimit, 'w')));
             body.Abandon();
             return Utf8ToWString(output.string());
         },
         true},
        {"a spool in the temporary folder",
         [](const fs::path& output) {
             SpoolFile spool("failure-spool-");
             EXPECT_FALSE(spool.Append(std::string(3 * kLimit, 's')));
             return Utf8ToWString(output.string());
         },
         true},
        {"a part copied into the temporary folder",
         [](const fs::path& output) {
             const PrivateFolder package("failure-part");
             EXPECT_FALSE(WriteStringToFile(Utf8ToWString((package.Path() / "part.xml").string()),
                                            std::string(3 * kLimit, 'p')));
             return Utf8ToWString(output.string());
         },
         true},
        {"an archive too large for the output folder",
         [](const fs::path& output) {
             const PrivateFolder package("failure-archive");
             WriteFile(package.Path() / "a.bin", Noise(kLimit / 2 + 1000, 1));
             WriteFile(package.Path() / "b.bin", Noise(kLimit / 2 + 1000, 2));
             const std::wstring target = Utf8ToWString((output / "book.epub").string());
             EXPECT_NE(PackFolderToZip(target, Utf8ToWString(package.Path().string())), 0);
             EXPECT_TRUE(fs::is_empty(output));
             return target;
         },
         false},
        {"a file of an output folder",
         [](const fs::path& output) {
             const OutputFolder folder(Utf8ToWString(output.string()));
             EXPECT_FALSE(folder.WriteFile(L"1.csv", std::string(3 * kLimit, 'c')));
             return Utf8ToWString(output.string());
         },
         false},
        {"an output file written whole",
         [](const fs::path& output) {
             const std::wstring target = Utf8ToWString((output / "text.txt").string());
             EXPECT_TRUE(WriteNewOutputFile(target, std::string(3 * kLimit, 't')).empty());
             return target;
         },
         false},
    };
    for (const FailureCase& failure : cases) {
        SCOPED_TRACE(failure.name);
        const pwtest::TempDir output;
        ClearWriteFailure();
        std::wstring named;
        {
            const pwtest::FileSizeLimit limit(kLimit);
            named = failure.write(output.path());
        }
        const std::wstring place =
            failure.inTemporaryFolder ? L"into the temporary folder" : L"to " + named;
        EXPECT_EQ(WStringToUtf8(CannotBeWritten(L"the output", named)),
                  WStringToUtf8(L"the output cannot be written " + place + L": File too large"));
    }
}

// The first failure of a job is the one said: the later ones follow from it,
// such as an archive that lacks the part that could not be written.
TEST(WriteFailureText, KeepsTheFirstFailureUntilCleared)
{
    ClearWriteFailure();
    EXPECT_EQ(WStringToUtf8(CannotBeWritten(L"the book", L"/out/b.epub")), "the book cannot be written to /out/b.epub");
    NoteWriteFailure(PrivateTempFolder() / "EPubDir" / "1.jpg", ENOSPC);
    NoteWriteFailure("/out/.pw-zip-1-0.tmp", EIO);
    EXPECT_EQ(WStringToUtf8(CannotBeWritten(L"the book", L"/out/b.epub")),
              "the book cannot be written into the temporary folder: No space left on device");
    ClearWriteFailure();
    NoteWriteFailure(PrivateTempFolder().string() + "-not-it/x", ENOSPC);
    EXPECT_EQ(WStringToUtf8(CannotBeWritten(L"the book", L"/out/b.epub")),
              "the book cannot be written to /out/b.epub: No space left on device");
    ClearWriteFailure();
}
