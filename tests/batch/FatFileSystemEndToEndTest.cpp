// The batch tool on a real FAT file system, made by the test in a file image
// and mounted read-write through FUSE: as the output folder, and as the
// temporary folder. There no rename takes RENAME_NOREPLACE, no hard link is
// made, no folder takes the place of a folder, a filled folder renamed loses
// what it holds, and a file unlinked while open cannot be read back (the
// mount removes a file at once when it is unlinked, as FUSE file systems
// that keep no hidden copy of it do). Every format converts each file of a
// batch of three, on one thread and on four, with each output holding its
// own file's words (page images decodable, one a page), and nothing hidden
// is left on the file system nor in the temporary folder. Skips itself,
// saying why, where FUSE, the FAT tools or the mount are not to be had.
#include "tests/batch/EndToEndSupport.h"
#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/OutputFormat.h"
#include "platform/TempFolder.h"
#include "tests/batch/ConversionTestRun.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using docxtest::Quote;
using docxtest::RunCommand;
using pwtest::ChildProgram;

const std::string kConvert = std::string(PW_TOOLS_DIR) + "/convert";

// The program's path: on PATH, or in a folder of system programs that a
// user's PATH may lack; "" when it is nowhere.
std::string FindProgram(const std::string& name)
{
    int status = 0;
    std::string found = RunCommand("command -v " + name + " 2>/dev/null", status);
    while (!found.empty() && (found.back() == '\n' || found.back() == '\r'))
        found.pop_back();
    if (status == 0 && !found.empty())
        return found;
    for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"})
        if (::access((folder + name).c_str(), X_OK) == 0)
            return folder + name;
    return {};
}

// A FAT file system in a file image under `dir`, mounted read-write through
// FUSE at dir/fat while the object lives. Why() tells what was missing when
// it could not be mounted.
class FatMount {
public:
    explicit FatMount(const fs::path& dir) : mount_(dir / "fat")
    {
        const std::string fusefat = FindProgram("fusefat");
        const std::string mkfs = FindProgram("mkfs.fat");
        unmount_ = FindProgram("fusermount3");
        if (unmount_.empty())
            unmount_ = FindProgram("fusermount");
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            why_ = "/dev/fuse is missing or not open to this user";
        else if (fusefat.empty())
            why_ = "fusefat is not installed";
        else if (mkfs.empty())
            why_ = "mkfs.fat (dosfstools) is not installed";
        else if (unmount_.empty())
            why_ = "fusermount is not installed";
        if (!why_.empty())
            return;
        const fs::path image = dir / "fat.img";
        fs::create_directory(mount_);
        int status = 0;
        const std::string made =
            RunCommand("truncate -s 100M " + Quote(image) + " && " + mkfs + " " + Quote(image) + " 2>&1", status);
        if (status != 0) {
            why_ = "mkfs.fat failed: " + made;
            return;
        }
        // Files go at once when unlinked, whether open or not.
        const std::string output = RunCommand(fusefat + " -o rw+,hard_remove " + Quote(image) + " " + Quote(mount_) +
                                                  " 2>&1",
                                              status);
        struct stat above {};
        struct stat at {};
        mounted_ = status == 0 && ::stat(dir.c_str(), &above) == 0 && ::stat(mount_.c_str(), &at) == 0 &&
                   above.st_dev != at.st_dev;
        if (!mounted_)
            why_ = "the FAT image could not be mounted through FUSE: " + output;
        else
            daemon_ = DaemonServing(image);
    }
    ~FatMount()
    {
        if (!mounted_)
            return;
        int status = 0;
        RunCommand(unmount_ + " -u " + Quote(mount_) + " 2>&1", status);
        if (status != 0)
            RunCommand(unmount_ + " -u -z " + Quote(mount_) + " 2>&1", status);
    }
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;

    const std::string& Why() const { return why_; }
    const fs::path& Path() const { return mount_; }

    // Stops the file system's daemon: every call waiting on it fails, so a
    // program whose calls it stopped answering ends, and so does the test.
    void Abort() const
    {
        if (daemon_ > 0)
            ::kill(daemon_, SIGKILL);
    }

private:
    // The process that serves the image, found by its command line.
    static pid_t DaemonServing(const fs::path& image)
    {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc", error)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const std::string command = docxtest::ReadBytes(entry.path() / "cmdline");
            const std::string program = command.substr(0, command.find('\0'));
            if (program.ends_with("fusefat") && command.find(image.string()) != std::string::npos)
                return static_cast<pid_t>(std::stol(name));
        }
        return 0;
    }

    fs::path mount_;
    std::string unmount_;
    std::string why_;
    bool mounted_ = false;
    pid_t daemon_ = 0;
};

struct Format {
    const char* name;
    bool folder;   // the output is a folder (CSV files, page images)
    bool zipped;   // the output is a ZIP package
};
constexpr Format kFormats[] = {{"docx", false, true}, {"doc", false, false},  {"rtf", false, false},
                               {"pptx", false, true}, {"xlsx", false, true},  {"csv", true, false},
                               {"txt", false, false}, {"epub", false, true},  {"jpeg", true, false}};

// What a reader of the output finds in it: every part of a package
// unpacked, every file of a folder, a file's bytes.
std::string ContentOf(const fs::path& output, const Format& format)
{
    int status = 0;
    if (format.zipped)
        return RunCommand("unzip -p " + Quote(output) + " 2>/dev/null", status);
    if (!format.folder)
        return docxtest::ReadBytes(output);
    std::string all;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(output, error))
        all += docxtest::ReadBytes(entry.path());
    return all;
}

// Hidden names this program or FUSE leave, anywhere below `folder`.
std::vector<std::string> HiddenLeftovers(const fs::path& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(".pw-", 0) == 0 || name.rfind(".fuse_hidden", 0) == 0)
            found.push_back(it->path().lexically_relative(folder).string());
    }
    return found;
}

// The batch tool's status lines ("done", "failed"... up to the first tab)
// and their messages.
struct BatchRun {
    std::optional<int> status;
    std::vector<std::string> statuses;
    std::string messages;
};

BatchRun ConvertFiles(const FatMount& fat, const Format& format, const char* threads,
                      const std::vector<fs::path>& inputs, const fs::path& out, const fs::path& temporary,
                      const fs::path& errors)
{
    std::vector<std::string> arguments = {"--format", format.name, "--threads", threads, "--out", out.string()};
    for (const fs::path& input : inputs)
        arguments.push_back(input.string());
    const char* before = std::getenv("TMPDIR");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("TMPDIR", temporary.c_str(), 1);
    BatchRun run;
    {
        ChildProgram convert(kConvert, arguments, errors.string());
        const auto deadline = ChildProgram::Clock::now() + 180s;
        while (const std::optional<std::string> line = convert.ReadLine(deadline)) {
            if (line->empty())
                break;
            run.statuses.push_back(line->substr(0, line->find('\t')));
        }
        run.status = convert.Wait(deadline);
        // A program held in a call the file system never answers cannot
        // even be killed: the mount goes first.
        if (!run.status)
            fat.Abort();
    }
    if (saved)
        setenv("TMPDIR", saved->c_str(), 1);
    else
        unsetenv("TMPDIR");
    run.messages = docxtest::ReadBytes(errors);
    return run;
}

BatchRun Convert(const FatMount& fat, const Format& format, const char* threads, const fs::path& inputs,
                 const fs::path& out, const fs::path& temporary, const fs::path& errors)
{
    std::vector<fs::path> files;
    for (const e2etest::BatchFile& input : e2etest::kBatchFiles)
        files.push_back(inputs / (std::string(input.name) + ".pdf"));
    return ConvertFiles(fat, format, threads, files, out, temporary, errors);
}

// Every format, one thread and four, with the output folder on the FAT file
// system or the temporary folder there.
void ConvertEveryFormatWithFat(bool outputOnFat)
{
    pwtest::TempDir dir;
    const FatMount fat(dir.path());
    if (!fat.Why().empty())
        GTEST_SKIP() << fat.Why();
    e2etest::WriteBatchFiles(dir.path());
    const fs::path local = dir / "local";
    fs::create_directory(local);
    const fs::path outputs = outputOnFat ? fat.Path() : local;
    const fs::path temporary = outputOnFat ? local / "tmp" : fat.Path() / "tmp";
    fs::create_directory(temporary);

    for (const char* threads : {"1", "4"}) {
        for (const Format& format : kFormats) {
            SCOPED_TRACE(std::string(format.name) + ", " + threads + " threads");
            const fs::path out = outputs / (std::string(format.name) + threads);
            fs::create_directory(out);
            const BatchRun run = Convert(fat, format, threads, dir.path(), out, temporary, dir / "errors.txt");
            ASSERT_TRUE(run.status) << "the batch did not end, and the FAT mount was stopped under it";
            EXPECT_TRUE(WIFEXITED(*run.status) && WEXITSTATUS(*run.status) == 0) << *run.status;
            EXPECT_EQ(run.statuses, std::vector<std::string>(3, "done")) << run.messages;

            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(out))
                names.push_back(entry.path().filename().string());
            std::sort(names.begin(), names.end());
            std::vector<std::string> expected;
            for (const e2etest::BatchFile& input : e2etest::kBatchFiles)
                expected.push_back(format.folder ? std::string(input.name)
                                                 : std::string(input.name) + "." + format.name);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(names, expected);

            for (const e2etest::BatchFile& input : e2etest::kBatchFiles) {
                SCOPED_TRACE(input.name);
                const fs::path output =
                    out / (format.folder ? std::string(input.name) : std::string(input.name) + "." + format.name);
                if (std::string(format.name) == "jpeg") {
                    int pages = 0;
                    std::error_code error;
                    for (const auto& entry : fs::directory_iterator(output, error)) {
                        ++pages;
                        EXPECT_NE(e2etest::DecodeJpegSize(entry.path()), e2etest::JpegSize{}) << entry.path();
                    }
                    EXPECT_EQ(pages, input.pages);
                    continue;
                }
                if (format.zipped) {
                    EXPECT_TRUE(docxtest::ZipTestPasses(output));
                }
                EXPECT_NE(ContentOf(output, format).find(input.word), std::string::npos)
                    << "the output lacks its file's word " << input.word;
            }

            const std::vector<std::string> left = e2etest::EntriesBelow(temporary);
            EXPECT_TRUE(left.empty()) << left.size() << " entries left in the temporary folder, the first "
                                      << left.front();
            const std::vector<std::string> hidden = HiddenLeftovers(fat.Path());
            EXPECT_TRUE(hidden.empty()) << hidden.size() << " hidden entries left on the FAT file system, the first "
                                        << hidden.front();
        }
    }
}

// Both folders on FAT, round after round on one mount: a fault that shows
// only now and then, as the file system answers in its own time (a part's
// file closed, moved and opened again at once had a write refused with
// EPERM), fails some file of some round. Every file of every round is done,
// and nothing hidden is left behind.
TEST(FatFileSystemEndToEnd, DocxBatchesConvertRoundAfterRoundWithBothFoldersOnFat)
{
    // Reports of a few pages with their tables and pictures, in three
    // languages, and a page of text.
    const fs::path corpus = PW_CORPUS_DIR;
    const std::vector<fs::path> files = {corpus / "roundtrip/en/report-en.pdf", corpus / "roundtrip/fr/report-fr.pdf",
                                         corpus / "roundtrip/de/report-de.pdf",
                                         corpus / "pdfplumber/hello_structure.pdf"};
    for (const fs::path& file : files)
        if (!fs::exists(file))
            GTEST_SKIP() << file << " is missing: the shared corpus is not here";
    pwtest::TempDir dir;
    const FatMount fat(dir.path());
    if (!fat.Why().empty())
        GTEST_SKIP() << fat.Why();
    const fs::path temporary = fat.Path() / "tmp";
    fs::create_directory(temporary);
    const Format& docx = kFormats[0];
    int failedRounds = 0;
    std::string firstFailure;
    for (int round = 0; round < 10; ++round) {
        const char* threads = round % 3 == 2 ? "4" : "1";
        const fs::path out = fat.Path() / ("docx" + std::to_string(round));
        fs::create_directory(out);
        const BatchRun run = ConvertFiles(fat, docx, threads, files, out, temporary, dir / "errors.txt");
        ASSERT_TRUE(run.status) << "the batch did not end, and the FAT mount was stopped under it";
        if (run.statuses != std::vector<std::string>(files.size(), "done")) {
            ++failedRounds;
            if (firstFailure.empty())
                firstFailure = "round " + std::to_string(round) + ": " + run.messages;
        }
        fs::remove_all(out);
    }
    EXPECT_EQ(failedRounds, 0) << firstFailure;
    const std::vector<std::string> left = e2etest::EntriesBelow(temporary);
    EXPECT_TRUE(left.empty()) << left.size() << " entries left in the temporary folder, the first " << left.front();
    const std::vector<std::string> hidden = HiddenLeftovers(fat.Path());
    EXPECT_TRUE(hidden.empty()) << hidden.size() << " hidden entries left on the FAT file system, the first "
                                << hidden.front();
}

// A package folder that goes (discarded as a job ends, or made afresh over
// an earlier one) goes whole on FAT, whose removal of a filled folder is
// refused with EPERM rather than ENOTEMPTY: nothing of it, nor the hidden
// name it left under, is left once its removal is done.
TEST(FatFileSystemEndToEnd, APackageFolderThatGoesLeavesNothingOnFat)
{
    pwtest::TempDir dir;
    const FatMount fat(dir.path());
    if (!fat.Why().empty())
        GTEST_SKIP() << fat.Why();
    struct Case {
        const char* what;
        void (*remove)(const std::wstring& folder);
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"discarded", [](const std::wstring& folder) { DiscardFolderTree(folder); }, {}},
        {"made afresh", [](const std::wstring& folder) { EXPECT_TRUE(MakeFreshFolder(folder)); }, {"package"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path temporary = fat.Path() / "tmp";
        fs::create_directory(temporary);
        const fs::path package = temporary / "package";
        for (const char* folder : {"word/media", "word/_rels", "docProps", "_rels"})
            fs::create_directories(package / folder);
        for (const char* file : {"word/document.xml", "word/media/image1.png", "word/_rels/document.xml.rels",
                                 "docProps/app.xml", "_rels/.rels", "[Content_Types].xml"})
            std::ofstream(package / file) << file;
        c.remove(Utf8ToWString(package.string()));
        WaitForDiscardedFolders();
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(temporary))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, c.left);
        if (fs::is_directory(package)) {
            EXPECT_TRUE(fs::is_empty(package));
        }
        fs::remove_all(temporary);
    }
}

// Formats one after another in one process, as the window converts them,
// with its private temporary folder and the outputs on FAT: every job is
// done, the page images last among them, and once the package folders that
// went are deleted nothing of them is left in the temporary folder, where
// before they piled up, job after job, until the FAT was full. The test runs
// this program again as the child that converts, its temporary folder on the
// FAT file system (PW_FAT_ONE_PROCESS names the mount).
TEST(FatFileSystemEndToEnd, FormatsOneAfterAnotherInOneProcessLeaveNothingBehind)
{
    const int formats[] = {FORMAT_DOCX, FORMAT_DOC, FORMAT_RTF, FORMAT_PPTX, FORMAT_XLSX,
                           FORMAT_CSV,  FORMAT_TXT, FORMAT_EPUB, FORMAT_IMAGE};
    if (const char* mount = std::getenv("PW_FAT_ONE_PROCESS"); mount && *mount) {
        // The inputs wait beside the mount.
        const fs::path inputs = fs::path(mount).parent_path() / "in";
        for (int round = 0; round < 2; ++round) {
            const fs::path out = fs::path(mount) / ("out" + std::to_string(round));
            fs::create_directory(out);
            for (const e2etest::BatchFile& input : e2etest::kBatchFiles) {
                SCOPED_TRACE(input.name);
                const std::vector<ConversionStatus> results = e2etest::ConvertToFormats(
                    inputs / (std::string(input.name) + ".pdf"), std::vector<int>(std::begin(formats), std::end(formats)),
                    out);
                ASSERT_EQ(results.size(), std::size(formats));
                for (std::size_t i = 0; i < results.size(); ++i)
                    EXPECT_EQ(results[i].kind, CONVERT_DONE) << formats[i] << ": " << WStringToUtf8(results[i].message);
            }
        }
        WaitForDiscardedFolders();
        const std::vector<std::string> hidden = HiddenLeftovers(PrivateTempFolder());
        EXPECT_TRUE(hidden.empty()) << hidden.size() << " hidden entries left in the temporary folder, the first "
                                    << hidden.front();
        return;
    }
    pwtest::TempDir dir;
    const FatMount fat(dir.path());
    if (!fat.Why().empty())
        GTEST_SKIP() << fat.Why();
    fs::create_directory(dir / "in");
    e2etest::WriteBatchFiles(dir / "in");
    const fs::path temporary = fat.Path() / "tmp";
    fs::create_directory(temporary);
    const char* before = std::getenv("TMPDIR");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("TMPDIR", temporary.c_str(), 1);
    setenv("PW_FAT_ONE_PROCESS", fat.Path().c_str(), 1);
    std::string printed;
    std::optional<int> status;
    {
        ChildProgram child("/proc/self/exe",
                           {"--gtest_filter=FatFileSystemEndToEnd.FormatsOneAfterAnotherInOneProcessLeaveNothingBehind"},
                           (dir / "child-errors.txt").string());
        const auto deadline = ChildProgram::Clock::now() + 300s;
        while (const std::optional<std::string> line = child.ReadLine(deadline)) {
            if (line->empty())
                break;
            printed += *line + "\n";
        }
        status = child.Wait(deadline);
    }
    unsetenv("PW_FAT_ONE_PROCESS");
    if (saved)
        setenv("TMPDIR", saved->c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_TRUE(status) << "the child did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << printed;
    const std::vector<std::string> hidden = HiddenLeftovers(fat.Path());
    EXPECT_TRUE(hidden.empty()) << hidden.size() << " hidden entries left on the FAT file system, the first "
                                << hidden.front();
}

TEST(FatFileSystemEndToEnd, EveryFormatConvertsIntoAFolderOnFat)
{
    ConvertEveryFormatWithFat(true);
}

TEST(FatFileSystemEndToEnd, EveryFormatConvertsWithTheTemporaryFolderOnFat)
{
    ConvertEveryFormatWithFat(false);
}

}  // namespace
