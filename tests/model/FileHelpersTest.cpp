#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/FolderClaim.h"
#include "tests/support/ImmutableEntry.h"
#include "tests/support/NoReplaceRefusal.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FileHelpers : public ::testing::Test {
protected:
    std::wstring Wide(const std::string& name) const { return Utf8ToWString((dir_ / name).string()); }
    fs::path Path(const std::string& name) const { return dir_ / name; }

    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Make(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

    pwtest::TempDir dir_;
};

}  // namespace

TEST_F(FileHelpers, Utf8FileIsWrittenWithoutBomAndTruncates)
{
    Make(Path("a.xml"), "a much longer old content");
    EXPECT_TRUE(WriteUtf8File(Wide("a.xml"), L"<w>\u5b8b\U0001F600</w>"));
    EXPECT_EQ(Read(Path("a.xml")), "<w>\xe5\xae\x8b\xf0\x9f\x98\x80</w>");

    // An empty text reports failure and leaves the file as it was.
    EXPECT_FALSE(WriteUtf8File(Wide("a.xml"), L""));
    EXPECT_EQ(Read(Path("a.xml")), "<w>\xe5\xae\x8b\xf0\x9f\x98\x80</w>");
    EXPECT_FALSE(WriteUtf8File(Wide("new.xml"), L""));
    EXPECT_FALSE(fs::exists(Path("new.xml")));
}

TEST_F(FileHelpers, WidePathsReachTheFileAndBackslashesAreNameCharacters)
{
    fs::create_directories(Path("\u6587\u4ef6/word"));
    const std::wstring path = Utf8ToWString(dir_.path().string()) + L"/\u6587\u4ef6/word/document.xml";
    EXPECT_TRUE(WriteUtf8File(path, L"x"));
    EXPECT_EQ(Read(Path("\u6587\u4ef6/word/document.xml")), "x");
    EXPECT_TRUE(FileExists(path));

    // On Linux "a\\b.xml" is one file in this folder, never b.xml in "a".
    fs::create_directories(Path("a"));
    EXPECT_TRUE(WriteUtf8File(Utf8ToWString(dir_.path().string()) + L"/a\\b.xml", L"y"));
    EXPECT_EQ(Read(Path("a\\b.xml")), "y");
    EXPECT_FALSE(fs::exists(Path("a/b.xml")));
}

TEST_F(FileHelpers, FailuresAreReported)
{
    const std::wstring missingFolder = Wide("no/such/folder/file.txt");
    EXPECT_FALSE(WriteUtf8File(missingFolder, L"x"));
    EXPECT_FALSE(WriteStringToFile(missingFolder, "x"));
    EXPECT_FALSE(WriteStringRangeToFile(std::vector<std::string>{"x"}, missingFolder, 0, 1));
    EXPECT_FALSE(WriteChsTextFile(missingFolder, L"x"));
    EXPECT_FALSE(AppendUtf8FileWithBom(missingFolder, L"x"));
    EXPECT_FALSE(WriteBytesToFile(missingFolder, "x", 1));
    EXPECT_FALSE(WriteUtf8File(L"", L"x"));
    EXPECT_FALSE(WriteChsTextFile(L"", L"x"));
    EXPECT_FALSE(WriteBytesToFile(Wide("null.bin"), nullptr, 4));
    EXPECT_FALSE(fs::exists(Path("null.bin")));
}

TEST_F(FileHelpers, AFullDiskIsNoSuccess)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "/dev/full is not available here";
    // The bytes fit the stream's buffer; only closing finds the disk full.
    EXPECT_FALSE(WriteUtf8File(L"/dev/full", L"x"));
    EXPECT_FALSE(WriteStringToFile(L"/dev/full", "x"));
    EXPECT_FALSE(WriteStringRangeToFile(std::vector<std::string>{"a", "b"}, L"/dev/full", 0, 2));
    EXPECT_FALSE(AppendUtf8FileWithBom(L"/dev/full", L"x"));
    EXPECT_FALSE(WriteBytesToFile(L"/dev/full", "x", 1));
}

TEST_F(FileHelpers, StringRangeWritesTheStringsInTheRange)
{
    const std::vector<std::string> parts{"<head>", "<p>1</p>", "<p>2</p>", "</html>"};
    struct Case {
        int start, end;
        std::string expected;
    };
    const Case cases[] = {
        {0, 4, "<head><p>1</p><p>2</p></html>"},
        {1, 3, "<p>1</p><p>2</p>"},
        {2, 100, "<p>2</p></html>"},
        {-3, 1, "<head>"},
        {3, 3, ""},
        {9, 12, ""},
    };
    for (const Case& c : cases) {
        Make(Path("range.html"), "stale");
        EXPECT_TRUE(WriteStringRangeToFile(parts, Wide("range.html"), c.start, c.end)) << c.start;
        EXPECT_EQ(Read(Path("range.html")), c.expected) << c.start << ".." << c.end;
    }
    EXPECT_TRUE(WriteStringRangeToFile(Wide("first.html"), parts, 3, 4));
    EXPECT_EQ(Read(Path("first.html")), "</html>");

    EXPECT_FALSE(WriteStringRangeToFile(std::vector<std::string>{}, Wide("none.html"), 0, 1));
    EXPECT_FALSE(fs::exists(Path("none.html")));
}

TEST_F(FileHelpers, StringsAndBytesAreWrittenAsTheyAre)
{
    const std::string bytes("a\0b\xff", 4);
    EXPECT_TRUE(WriteStringToFile(Wide("s.bin"), bytes));
    EXPECT_EQ(Read(Path("s.bin")), bytes);
    EXPECT_FALSE(WriteStringToFile(Wide("empty.bin"), ""));
    EXPECT_FALSE(fs::exists(Path("empty.bin")));

    EXPECT_TRUE(WriteBytesToFile(Wide("b.bin"), bytes.data(), bytes.size()));
    EXPECT_EQ(Read(Path("b.bin")), bytes);
    EXPECT_TRUE(WriteBytesToFile(Wide("b.bin"), nullptr, 0));
    EXPECT_EQ(Read(Path("b.bin")), "");
}

TEST_F(FileHelpers, ChsTextIsNarrowAndMayBeEmpty)
{
    EXPECT_TRUE(WriteChsTextFile(Wide("t.csv"), L"\u540d\u79f0,Wert\n"));
    EXPECT_EQ(Read(Path("t.csv")), "\xe5\x90\x8d\xe7\xa7\xb0,Wert\n");
    EXPECT_TRUE(WriteChsTextFile(Wide("t.csv"), L""));
    EXPECT_TRUE(fs::exists(Path("t.csv")));
    EXPECT_EQ(Read(Path("t.csv")), "");
}

TEST_F(FileHelpers, AppendWritesABomOnEveryCall)
{
    EXPECT_TRUE(AppendUtf8FileWithBom(Wide("out.txt"), L"page 1\n"));
    EXPECT_TRUE(AppendUtf8FileWithBom(Wide("out.txt"), L"\u00e9"));
    EXPECT_EQ(Read(Path("out.txt")), "\xef\xbb\xbfpage 1\n\xef\xbb\xbf\xc3\xa9");
}

// A folder deleted here and now, and one deleted on the process's own thread
// once it has moved out of the way, end the same.
struct Deletion {
    const char* name;
    void (*remove)(const std::wstring& folder);
};
const Deletion kDeletions[] = {
    {"delete", DeleteFolderTree},
    {"discard", [](const std::wstring& folder) {
         DiscardFolderTree(folder);
         WaitForDiscardedFolders();
     }},
};

TEST_F(FileHelpers, DeleteFolderTreeRemovesEverythingBelow)
{
    for (const Deletion& deletion : kDeletions) {
        SCOPED_TRACE(deletion.name);
        fs::create_directories(Path("pkg/word/media/image"));
        Make(Path("pkg/[Content_Types].xml"), "x");
        Make(Path("pkg/word/media/image/1.jpeg"), "x");
        fs::create_directories(Path("pkg/.hidden"));
        deletion.remove(Wide("pkg"));
        EXPECT_FALSE(fs::exists(Path("pkg")));

        deletion.remove(Wide("missing"));  // nothing to do, nothing reported
        deletion.remove(L"");
        EXPECT_TRUE(fs::exists(dir_.path()));
        EXPECT_TRUE(fs::is_empty(dir_.path()));
    }
}

// Folders are made one level at a time under a base that exists, never the
// base itself nor outside it.
TEST_F(FileHelpers, MakeFoldersUnderMakesNothingAboveItsBase)
{
    fs::create_directory(Path("base"));
    EXPECT_TRUE(MakeFoldersUnder(Wide("base"), L"TempCreateDir/word/media/image"));
    EXPECT_TRUE(fs::is_directory(Path("base/TempCreateDir/word/media/image")));
    EXPECT_TRUE(MakeFoldersUnder(Wide("base"), L"TempCreateDir/word/"));  // there already
    Make(Path("base/file"), "x");
    EXPECT_FALSE(MakeFoldersUnder(Wide("base"), L"file/below"));
    EXPECT_FALSE(MakeFoldersUnder(Wide("base"), L"../outside"));
    EXPECT_FALSE(fs::exists(Path("outside")));

    fs::remove_all(Path("base"));
    EXPECT_FALSE(MakeFoldersUnder(Wide("base"), L"TempCreateDir/word"));
    EXPECT_FALSE(MakeFoldersUnder(L"", L"TempCreateDir"));
    EXPECT_FALSE(fs::exists(Path("base")));
}

TEST_F(FileHelpers, DeleteFolderTreeNeverFollowsLinks)
{
    for (const Deletion& deletion : kDeletions) {
        SCOPED_TRACE(deletion.name);
        fs::create_directories(Path("keep"));
        Make(Path("keep/precious.txt"), "x");
        fs::create_directories(Path("tree"));
        fs::create_directory_symlink(Path("keep"), Path("tree/link"));
        fs::create_directory_symlink(Path("keep"), Path("toplink"));
        Make(Path("plain.txt"), "x");

        deletion.remove(Wide("toplink"));
        deletion.remove(Wide("plain.txt"));
        EXPECT_TRUE(fs::exists(Path("keep/precious.txt")));
        EXPECT_TRUE(fs::exists(Path("plain.txt")));
        EXPECT_TRUE(fs::is_symlink(Path("toplink")));

        deletion.remove(Wide("tree"));
        EXPECT_FALSE(fs::exists(Path("tree")));
        EXPECT_TRUE(fs::exists(Path("keep/precious.txt")));
        fs::remove_all(Path("keep"));
        fs::remove(Path("toplink"));
        fs::remove(Path("plain.txt"));
    }
}

TEST_F(FileHelpers, DiscardedFolderFreesItsNameAtOnce)
{
    // Many package folders of one name, each discarded and made again at
    // once, as one file after another makes its own.
    for (int i = 0; i < 20; ++i) {
        fs::create_directories(Path("TempCreateDir/word"));
        Make(Path("TempCreateDir/word/document.xml"), std::to_string(i));
        DiscardFolderTree(Wide("TempCreateDir/"));
        EXPECT_FALSE(fs::exists(Path("TempCreateDir")));
    }
    WaitForDiscardedFolders();
    EXPECT_TRUE(fs::is_empty(dir_.path())) << "every discarded folder is gone";
}

namespace {

// The deleting thread held inside a discarded folder: its first raise of a
// filled folder waits until released. Every other rename is noted where it
// takes a name that ends in `watched` while the thread is held there.
struct HeldReaper {
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline bool held = false;
    static inline bool released = false;
    static inline std::string watched;
    static inline std::vector<std::string> movedWhileHeld;

    static int Rename(int fromFolder, const char* from, int toFolder, const char* to)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (std::string_view(to).starts_with(".pw-up-") && !released) {
            held = true;
            changed.notify_all();
            changed.wait(lock, [] { return released; });
        } else if (held && !released && std::string_view(from).ends_with(watched)) {
            movedWhileHeld.push_back(from);
        }
        lock.unlock();
        return ::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
    }
    static void WaitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [] { return held; });
    }
    static void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

}  // namespace

// A job's temporary folder discarded while the package it discarded is still
// being deleted inside it: nothing moves or deletes the folder around that
// work (on a FUSE file system that locks paths, that rename or removal and
// the deletion inside could wait on each other for ever). The folder goes
// after the package, and a folder made afresh at its name stays.
TEST_F(FileHelpers, AFolderIsNeverMovedWhileAFolderInsideIsBeingDeleted)
{
    fs::create_directories(Path("ahead-0/TempCreateDir/word/media"));
    Make(Path("ahead-0/TempCreateDir/word/document.xml"), "body");
    Make(Path("ahead-0/TempCreateDir/word/media/image1.png"), "picture");
    HeldReaper::held = HeldReaper::released = false;
    HeldReaper::movedWhileHeld.clear();
    HeldReaper::watched = "/ahead-0";
    const pwtest::NoReplaceRefusal seam(HeldReaper::Rename);

    DiscardFolderTree(Wide("ahead-0/TempCreateDir"));
    HeldReaper::WaitUntilHeld();
    DiscardFolderTree(Wide("ahead-0/"));
    EXPECT_TRUE(HeldReaper::movedWhileHeld.empty()) << HeldReaper::movedWhileHeld.front();
    EXPECT_TRUE(fs::is_directory(Path("ahead-0"))) << "the folder keeps its name until it goes";

    HeldReaper::Release();
    EXPECT_TRUE(MakeFreshFolder(Wide("ahead-0")));
    Make(Path("ahead-0/next.txt"), "the next job's");
    WaitForDiscardedFolders();
    EXPECT_EQ(Read(Path("ahead-0/next.txt")), "the next job's");
    fs::remove_all(Path("ahead-0"));
    EXPECT_TRUE(fs::is_empty(dir_.path())) << "every discarded folder is gone";
}

TEST_F(FileHelpers, FileExistsForFilesAndFolders)
{
    Make(Path("f.txt"), "x");
    fs::create_directories(Path("d"));
    EXPECT_TRUE(FileExists(Wide("f.txt")));
    EXPECT_TRUE(FileExists(Wide("d")));
    EXPECT_FALSE(FileExists(Wide("nothing")));
    EXPECT_FALSE(FileExists(L""));
}

namespace {

// A file system with neither RENAME_NOREPLACE nor hard links, where another
// process takes the name at the moment it is tried.
std::string takenMeanwhile;
int RenameUnsupportedWhileAnotherTakesTheName(int, const char*, int, const char* to)
{
    if (to == takenMeanwhile)
        std::ofstream(to) << "another's";
    errno = EINVAL;
    return -1;
}

}  // namespace

// Where the system can claim a name neither by renameat2 nor by link, the
// name is created exclusively and the output renamed over that placeholder:
// a file that is there, or that comes meanwhile, is never replaced.
TEST_F(FileHelpers, OutputsAreClaimedWhereTheSystemHasNoRenameNoReplaceNorLinks)
{
    const pwtest::NoReplaceRefusal unsupported(pwtest::NoReplaceSupport::AsFatThroughFuse);
    EXPECT_EQ(WriteNewOutputFile(Wide("out.docx"), "first"), Wide("out.docx"));
    EXPECT_EQ(Read(Path("out.docx")), "first");
    EXPECT_EQ(WriteNewOutputFile(Wide("out.docx"), "second"), Wide("out(1).docx"));
    EXPECT_EQ(Read(Path("out.docx")), "first");
    EXPECT_EQ(Read(Path("out(1).docx")), "second");
    fs::create_directory(Path("elsewhere"));
    fs::create_symlink(Path("elsewhere") / "x.docx", Path("link.docx"));
    EXPECT_EQ(WriteNewOutputFile(Wide("link.docx"), "third"), Wide("link(1).docx"));
    EXPECT_FALSE(fs::exists(Path("elsewhere") / "x.docx"));
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        EXPECT_NE(entry.path().filename().string().rfind(".pw-", 0), 0u) << entry.path();

    // A folder output claims its name on the same system.
    fs::path made;
    ASSERT_TRUE(MakeNewFolderBeside(Path("pages"), made));
    EXPECT_EQ(ClaimOutputFolder(Utf8ToWString(made.string()), Wide("pages")), Wide("pages"));
}

TEST_F(FileHelpers, AFileThatTakesTheNameMeanwhileIsNeverReplaced)
{
    takenMeanwhile = Path("report.rtf").string();
    const pwtest::NoReplaceRefusal unsupported(RenameUnsupportedWhileAnotherTakesTheName);
    EXPECT_EQ(WriteNewOutputFile(Wide("report.rtf"), "ours"), Wide("report(1).rtf"));
    EXPECT_EQ(Read(Path("report.rtf")), "another's");
    EXPECT_EQ(Read(Path("report(1).rtf")), "ours");
}

namespace {

// What a rename may move, and what may stand at its target, each made at a
// path and then told apart from anything else by what it is and holds.
struct EntryKind {
    const char* name;
    void (*make)(const fs::path& path, const std::string& mark);
    bool (*is)(const fs::path& path, const std::string& mark);
};

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const EntryKind kMovedKinds[] = {
    {"file", [](const fs::path& p, const std::string& mark) { std::ofstream(p) << mark; },
     [](const fs::path& p, const std::string& mark) {
         return fs::is_regular_file(fs::symlink_status(p)) && ReadWhole(p) == mark;
     }},
    {"link", [](const fs::path& p, const std::string& mark) { fs::create_symlink("nowhere-" + mark, p); },
     [](const fs::path& p, const std::string& mark) {
         return fs::is_symlink(p) && fs::read_symlink(p) == "nowhere-" + mark;
     }},
    {"folder",
     [](const fs::path& p, const std::string& mark) {
         fs::create_directories(p / "word");
         std::ofstream(p / "word" / "part") << mark;
     },
     [](const fs::path& p, const std::string& mark) {
         return fs::is_directory(fs::symlink_status(p)) && ReadWhole(p / "word" / "part") == mark;
     }},
};

const EntryKind kStandingKinds[] = {
    kMovedKinds[0],
    kMovedKinds[1],  // a dangling link
    {"empty folder", [](const fs::path& p, const std::string&) { fs::create_directory(p); },
     [](const fs::path& p, const std::string&) { return fs::is_directory(fs::symlink_status(p)) && fs::is_empty(p); }},
    kMovedKinds[2],
};

}  // namespace

// The runs of these tests under the preloaded refusal stand for a file
// system that refuses the flag only while it does.
TEST_F(FileHelpers, ThePreloadedRefusalIsInForce)
{
    if (!pwtest::UnderPreloadedRefusal())
        GTEST_SKIP() << "not run under the preloaded refusal of RENAME_NOREPLACE";
    EXPECT_EQ(pwtest::RenameNoReplaceAnswer(dir_.path()), EINVAL);
    const char* more = std::getenv("PW_REFUSE_LINKS_AND_FOLDER_RENAMES");
    if (!more || !*more)
        return;
    Make(Path("file"), "x");
    errno = 0;
    EXPECT_EQ(::link(Path("file").c_str(), Path("linked").c_str()), -1);
    EXPECT_EQ(errno, EPERM);
    fs::create_directory(Path("folder"));
    fs::create_directory(Path("empty"));
    errno = 0;
    EXPECT_EQ(::rename(Path("folder").c_str(), Path("empty").c_str()), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(::rename(Path("folder").c_str(), Path("free").c_str()), 0) << "a free name is taken";
}

// The program's one rename that never replaces, on every kind of file system:
// a file, a link and a folder take a free name, through folder descriptors
// too; none replaces a file, a dangling link, an empty or a full folder
// standing at the name (EEXIST), and the source then stays as it was.
TEST_F(FileHelpers, RenameWithoutReplacingNeverReplacesWhateverTheFileSystemLacks)
{
    const fs::path from = Path("from");
    const fs::path to = Path("to");
    const int folder = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (const pwtest::NoReplaceSupport support : pwtest::kEveryNoReplaceSupport) {
        SCOPED_TRACE(pwtest::Describe(support));
        const pwtest::NoReplaceRefusal refusal(support);
        for (const EntryKind& moved : kMovedKinds) {
            SCOPED_TRACE(moved.name);
            moved.make(from, "ours");
            EXPECT_EQ(RenameWithoutReplacing(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()), 0) << errno;
            EXPECT_TRUE(moved.is(to, "ours"));
            EXPECT_FALSE(fs::exists(fs::symlink_status(from)));
            EXPECT_EQ(RenameWithoutReplacing(folder, "to", folder, "back"), 0) << errno;
            EXPECT_TRUE(moved.is(Path("back"), "ours"));
            fs::remove_all(Path("back"));

            for (const EntryKind& standing : kStandingKinds) {
                SCOPED_TRACE(standing.name);
                moved.make(from, "ours");
                standing.make(to, "theirs");
                errno = 0;
                EXPECT_EQ(RenameWithoutReplacing(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()), -1);
                EXPECT_EQ(errno, EEXIST);
                EXPECT_TRUE(standing.is(to, "theirs"));
                EXPECT_TRUE(moved.is(from, "ours"));
                fs::remove_all(from);
                fs::remove_all(to);
            }
        }
        EXPECT_TRUE(fs::is_empty(dir_.path())) << "no placeholder is left behind";
    }
    ::close(folder);
}

namespace {

fs::path g_theirs;

// A rename that finds the placeholder it was to move over replaced by
// another's empty folder, and then fails as `error` says.
template <int error>
int RenameAfterAnotherTookThePlaceholder(int, const char*, int toFolder, const char* to)
{
    // Made before the placeholder went, so it is another folder, not the
    // placeholder's inode used again.
    ::unlinkat(toFolder, to, AT_REMOVEDIR);
    ::renameat(AT_FDCWD, g_theirs.c_str(), toFolder, to);
    errno = error;
    return -1;
}

ino_t Inode(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

// A folder's placeholder that another's empty folder replaced before the
// move failed is no longer ours: it stays, and the name counts as taken,
// whether the file system refused a folder over a folder (EPERM) or the move
// failed otherwise.
TEST_F(FileHelpers, AnothersFolderInThePlaceholdersPlaceStays)
{
    using Rename = int (*)(int, const char*, int, const char*);
    const std::pair<const char*, Rename> cases[] = {
        {"EPERM", RenameAfterAnotherTookThePlaceholder<EPERM>},
        {"EXDEV", RenameAfterAnotherTookThePlaceholder<EXDEV>},
    };
    for (const auto& [name, rename] : cases) {
        SCOPED_TRACE(name);
        const pwtest::NoReplaceRefusal refusal(pwtest::NoReplaceSupport::AsFatThroughFuse);
        NoReplaceCallsInUse().rename = rename;
        fs::create_directories(Path("ours/word"));
        Make(Path("ours/word/part"), "ours");
        g_theirs = Path("theirs");
        fs::create_directory(g_theirs);
        const ino_t theirs = Inode(g_theirs);
        errno = 0;
        EXPECT_EQ(RenameWithoutReplacing(AT_FDCWD, Path("ours").c_str(), AT_FDCWD, Path("to").c_str()), -1);
        EXPECT_EQ(errno, EEXIST);
        EXPECT_TRUE(fs::is_directory(Path("to")));
        EXPECT_EQ(Inode(Path("to")), theirs);
        EXPECT_EQ(Read(Path("ours/word/part")), "ours");
        fs::remove_all(Path("ours"));
        fs::remove_all(Path("to"));
    }
}

namespace {

// Another's entry, made at g_theirs, takes the place of the placeholder at
// the moment the move of the output ("ours") over it fails as `error` says.
template <int error>
int RenameWhileAnotherTakesThePlaceholdersPlace(int fromFolder, const char* from, int toFolder, const char* to)
{
    if (fs::path(from).filename() == "ours") {
        if (!g_theirs.empty()) {
            const fs::path placeholder = pwtest::PathAt(toFolder, to);
            std::error_code ignored;
            fs::remove(placeholder, ignored);
            fs::rename(g_theirs, placeholder, ignored);
            g_theirs.clear();
        }
        errno = error;
        return -1;
    }
    return pwtest::RenameLosingFolderContents(fromFolder, from, toFolder, to);
}

}  // namespace

// A placeholder left over is removed in place, and only while it is still
// the one made: another's folder or file put at the name before the removal
// is never removed, but stays at the name, which counts as taken; the output
// stays where it was, and no hidden name is left.
TEST_F(FileHelpers, AnothersEntryPutInThePlaceholdersPlaceIsNeverRemoved)
{
    using Rename = int (*)(int, const char*, int, const char*);
    struct Case {
        const char* what;
        bool folder;  // what moves, and what another puts at the name
        Rename rename;
    };
    const Case cases[] = {
        {"folder, the move failing otherwise", true, RenameWhileAnotherTakesThePlaceholdersPlace<EXDEV>},
        {"folder, the move failing with EIO", true, RenameWhileAnotherTakesThePlaceholdersPlace<EIO>},
        {"file", false, RenameWhileAnotherTakesThePlaceholdersPlace<EXDEV>},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pwtest::NoReplaceRefusal refusal(pwtest::NoReplaceSupport::AsFatThroughFuse);
        NoReplaceCallsInUse().rename = c.rename;
        g_theirs = Path("theirs");
        if (c.folder) {
            fs::create_directories(Path("ours/word"));
            Make(Path("ours/word/part"), "ours");
            fs::create_directory(g_theirs);
            Make(g_theirs / "mark", "theirs");
        } else {
            Make(Path("ours"), "ours");
            Make(g_theirs, "theirs");
        }
        errno = 0;
        EXPECT_EQ(RenameWithoutReplacing(AT_FDCWD, Path("ours").c_str(), AT_FDCWD, Path("to").c_str()), -1);
        EXPECT_EQ(errno, EEXIST);
        EXPECT_TRUE(g_theirs.empty()) << "another's entry took the placeholder's place";
        EXPECT_EQ(Read(c.folder ? Path("to/mark") : Path("to")), "theirs");
        EXPECT_EQ(Read(c.folder ? Path("ours/word/part") : Path("ours")), "ours");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"ours", "to"}));
        g_theirs.clear();
        fs::remove_all(Path("ours"));
        fs::remove_all(Path("to"));
    }
}

namespace {

// Our files' names, and whether another program has written into the
// placeholder yet.
const char* const kOurNames[] = {"a.csv", "b.csv", "c.csv"};
bool g_anotherWrote = false;

std::vector<std::string> NamesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Another program writes into the placeholder `placeholder` of a folder of
// ours: a file and a folder of its own, and files at the names of ours
// still to come (all but `moving`).
void AnotherWritesInto(const fs::path& placeholder, const fs::path& moving)
{
    g_anotherWrote = true;
    std::ofstream(placeholder / "theirs.txt") << "theirs";
    fs::create_directory(placeholder / "sub");
    std::ofstream(placeholder / "sub" / "deep.txt") << "theirs";
    for (const char* name : kOurNames)
        if (moving.filename() != name)
            std::ofstream(placeholder / name) << "theirs";
}

// The plain rename of FAT through FUSE (no folder over a folder, and a
// filled folder renamed arrives empty), while another program writes into
// the placeholder of a folder as our files move into it one by one: at the
// first file moved.
int RenameWhileAnotherWritesIntoThePlaceholder(int fromFolder, const char* from, int toFolder, const char* to)
{
    struct stat source {};
    if (!g_anotherWrote && ::fstatat(fromFolder, from, &source, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(source.st_mode))
        AnotherWritesInto(pwtest::PathAt(toFolder, to).parent_path(), to);
    return pwtest::RenameLosingFolderContents(fromFolder, from, toFolder, to);
}

// The same where a file's rename runs out of space (while files can still
// be made) and another program writes into the placeholder as the first
// file is to move.
int RenameOutOfSpaceWhileAnotherWritesIntoThePlaceholder(int fromFolder, const char* from, int toFolder,
                                                         const char* to)
{
    struct stat source {};
    if (::fstatat(fromFolder, from, &source, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(source.st_mode)) {
        if (!g_anotherWrote)
            AnotherWritesInto(pwtest::PathAt(toFolder, to).parent_path(), to);
        errno = ENOSPC;
        return -1;
    }
    return pwtest::RenameLosingFolderContents(fromFolder, from, toFolder, to);
}

}  // namespace

// A folder that moves entry by entry into its placeholder, where another
// program writes meanwhile, fails at the first of its names the other took
// (EEXIST): what it moved goes back, and only that. The placeholder, which
// holds the other's files, is never renamed (on FAT through FUSE that loses
// them) but stays at the name with all of them, and nothing hidden is left.
TEST_F(FileHelpers, AFailedMoveTakesBackOnlyWhatItMoved)
{
    const pwtest::NoReplaceRefusal refusal(pwtest::NoReplaceSupport::AsFatThroughFuse);
    NoReplaceCallsInUse().rename = RenameWhileAnotherWritesIntoThePlaceholder;
    g_anotherWrote = false;
    fs::create_directory(Path("ours"));
    for (const char* name : kOurNames)
        Make(Path("ours") / name, "ours");
    errno = 0;
    EXPECT_EQ(RenameWithoutReplacing(AT_FDCWD, Path("ours").c_str(), AT_FDCWD, Path("to").c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    ASSERT_TRUE(g_anotherWrote);
    EXPECT_EQ(NamesIn(Path("ours")), (std::vector<std::string>{"a.csv", "b.csv", "c.csv"}));
    for (const char* name : kOurNames)
        EXPECT_EQ(Read(Path("ours") / name), "ours") << name;
    const std::vector<std::string> theirs = NamesIn(Path("to"));
    EXPECT_EQ(theirs.size(), 4u);
    for (const std::string& name : theirs) {
        if (name != "sub") {
            EXPECT_EQ(Read(Path("to") / name), "theirs") << name;
        }
    }
    EXPECT_EQ(Read(Path("to/sub/deep.txt")), "theirs");
    EXPECT_EQ(NamesIn(dir_.path()), (std::vector<std::string>{"ours", "to"}));
}

// Where a file's rename runs out of space while another program writes into
// the placeholder, a folder's move fails: the placeholder of the file that
// could not move goes in place, the folder's placeholder stays with the
// other's files (never renamed aside to a hidden name, where FAT through
// FUSE would lose them), our files stay where they were, and nothing hidden
// is left.
TEST_F(FileHelpers, MovesBackEndWhereFileRenamesRunOutOfSpace)
{
    const pwtest::NoReplaceRefusal refusal(pwtest::NoReplaceSupport::AsFatThroughFuse);
    NoReplaceCallsInUse().rename = RenameOutOfSpaceWhileAnotherWritesIntoThePlaceholder;
    g_anotherWrote = false;
    fs::create_directory(Path("ours"));
    for (const char* name : kOurNames)
        Make(Path("ours") / name, "ours");
    errno = 0;
    EXPECT_EQ(RenameWithoutReplacing(AT_FDCWD, Path("ours").c_str(), AT_FDCWD, Path("to").c_str()), -1);
    EXPECT_EQ(errno, ENOSPC);
    ASSERT_TRUE(g_anotherWrote);
    for (const char* name : kOurNames)
        EXPECT_EQ(Read(Path("ours") / name), "ours") << name;
    EXPECT_EQ(Read(Path("to/theirs.txt")), "theirs");
    EXPECT_EQ(Read(Path("to/sub/deep.txt")), "theirs");
    EXPECT_EQ(NamesIn(Path("to")).size(), 4u) << "their files, and no placeholder of ours";
    EXPECT_EQ(NamesIn(dir_.path()), (std::vector<std::string>{"ours", "to"})) << "nothing hidden is left";
}

namespace {

// A rename without replacing that takes, but loses what a folder held.
int RenameNoReplaceLosingFolderContents(int fromFolder, const char* from, int toFolder, const char* to)
{
    // Plainly, once the name is seen free: a preloaded refusal of the flag
    // must not stop this stand-in.
    struct stat st {};
    if (::fstatat(toFolder, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (::renameat(fromFolder, from, toFolder, to) != 0)
        return -1;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(pwtest::PathAt(toFolder, to), ignored))
        fs::remove_all(entry.path(), ignored);
    return 0;
}

}  // namespace

// A folder output is claimed only with everything it held: where the file
// system takes the move but loses the folder's files, nothing is claimed,
// the call says why, and nothing is left at the name.
TEST_F(FileHelpers, AFolderThatLostItsFilesOnTheWayIsNeverClaimed)
{
    const pwtest::NoReplaceRefusal refusal(pwtest::NoReplaceSupport::AsTheSystemHasIt);
    NoReplaceCallsInUse().renameNoReplace = RenameNoReplaceLosingFolderContents;
    fs::path made;
    ASSERT_TRUE(MakeNewFolderBeside(Path("pages"), made));
    Make(made / "1.jpg", "page");
    errno = 0;
    EXPECT_EQ(ClaimOutputFolder(Utf8ToWString(made.string()), Wide("pages")), L"");
    EXPECT_EQ(errno, EIO);
    EXPECT_FALSE(fs::exists(Path("pages")));
}

// A file, a link or a folder in a folder that lets nothing leave it does not
// move, whatever the file system lacks: the call fails, says why, and leaves
// nothing at the new name, where a hard link would otherwise have left the
// file under both names.
TEST_F(FileHelpers, WhatCannotLeaveItsFolderIsNeverSaidToHaveMoved)
{
    fs::create_directory(Path("fixed"));
    fs::create_directory(Path("elsewhere"));
    for (const EntryKind& moved : kMovedKinds)
        moved.make(Path("fixed") / moved.name, "ours");
    pwtest::ImmutableEntry fixed(Path("fixed"));
    if (!fixed.IsSet())
        GTEST_SKIP() << "the file system or this process cannot mark a folder immutable";
    for (const pwtest::NoReplaceSupport support : pwtest::kEveryNoReplaceSupport) {
        SCOPED_TRACE(pwtest::Describe(support));
        const pwtest::NoReplaceRefusal refusal(support);
        for (const EntryKind& moved : kMovedKinds) {
            SCOPED_TRACE(moved.name);
            const fs::path from = Path("fixed") / moved.name;
            const fs::path to = Path("elsewhere") / moved.name;
            errno = 0;
            EXPECT_EQ(RenameWithoutReplacing(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()), -1);
            EXPECT_EQ(errno, EPERM);
            EXPECT_TRUE(moved.is(from, "ours"));
            EXPECT_TRUE(fs::is_empty(Path("elsewhere")));
        }
    }
}

// A folder output claims its name on every kind of file system: the wanted
// name when free, else the first free "name(N)"; an empty folder of
// another's standing at the name stays as it was, and no hidden name is left.
TEST_F(FileHelpers, FolderOutputsAreClaimedWhateverTheFileSystemLacks)
{
    for (const pwtest::NoReplaceSupport support : pwtest::kEveryNoReplaceSupport) {
        SCOPED_TRACE(pwtest::Describe(support));
        const pwtest::NoReplaceRefusal refusal(support);
        fs::create_directory(Path("theirs"));
        const ino_t theirs = Inode(Path("theirs"));
        const std::pair<const char*, const char*> claims[] = {
            {"pages", "pages"}, {"pages", "pages(1)"}, {"theirs", "theirs(1)"}};
        for (const auto& [wanted, taken] : claims) {
            SCOPED_TRACE(taken);
            fs::path made;
            ASSERT_TRUE(MakeNewFolderBeside(Path(wanted), made));
            Make(made / "1.jpg", taken);
            EXPECT_EQ(ClaimOutputFolder(Utf8ToWString(made.string()), Wide(wanted)), Wide(taken)) << errno;
            EXPECT_EQ(Read(Path(taken) / "1.jpg"), taken);
            EXPECT_FALSE(fs::exists(made));
        }
        EXPECT_EQ(Read(Path("pages/1.jpg")), "pages");
        EXPECT_TRUE(fs::is_empty(Path("theirs")));
        EXPECT_EQ(Inode(Path("theirs")), theirs);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"pages", "pages(1)", "theirs", "theirs(1)"}));
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            fs::remove_all(entry.path());
    }
}

// A package folder is made anew and empty whatever stood at its name, on
// every kind of file system; a link standing there is not followed, and no
// folder is made where its parent is missing.
TEST_F(FileHelpers, MakeFreshFolderLeavesNothingOfWhatStoodThere)
{
    const EntryKind* standing[] = {nullptr, &kStandingKinds[0], &kStandingKinds[1], &kStandingKinds[2],
                                   &kStandingKinds[3]};
    fs::create_directory(Path("keep"));
    Make(Path("keep/precious"), "x");
    for (const pwtest::NoReplaceSupport support : pwtest::kEveryNoReplaceSupport) {
        SCOPED_TRACE(pwtest::Describe(support));
        const pwtest::NoReplaceRefusal refusal(support);
        for (const EntryKind* kind : standing) {
            SCOPED_TRACE(kind ? kind->name : "nothing");
            if (kind)
                kind->make(Path("TempCreateDir"), "earlier");
            EXPECT_TRUE(MakeFreshFolder(Wide("TempCreateDir/")));
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(Path("TempCreateDir"))));
            EXPECT_TRUE(fs::is_empty(Path("TempCreateDir")));
            fs::remove(Path("TempCreateDir"));
        }
        fs::create_directory_symlink(Path("keep"), Path("TempCreateDir"));
        EXPECT_TRUE(MakeFreshFolder(Wide("TempCreateDir")));
        EXPECT_TRUE(fs::is_empty(Path("TempCreateDir")));
        EXPECT_EQ(Read(Path("keep/precious")), "x");
        fs::remove(Path("TempCreateDir"));

        errno = 0;
        EXPECT_FALSE(MakeFreshFolder(Wide("missing/TempCreateDir")));
        EXPECT_EQ(errno, ENOENT);
        EXPECT_FALSE(fs::exists(Path("missing")));
        EXPECT_FALSE(MakeFreshFolder(L""));
    }
    WaitForDiscardedFolders();
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

// What the file system will not delete (a file a process holds open on NFS)
// never stays in the folder made anew: it leaves with its folder, for a
// hidden name beside it. Where the folder itself can neither be emptied nor
// moved, no folder is made and the caller learns why; so too where a filled
// folder moves only entry by entry (no folder over a folder) and the entry
// can neither go nor move.
TEST_F(FileHelpers, WhatCannotBeDeletedNeverStaysInAFreshFolder)
{
    for (const pwtest::NoReplaceSupport support : pwtest::kEveryNoReplaceSupport) {
        SCOPED_TRACE(pwtest::Describe(support));
        const pwtest::NoReplaceRefusal refusal(support);
        fs::create_directories(Path("TempCreateDir/word/media/image"));
        Make(Path("TempCreateDir/word/media/image/1.jpeg"), "an earlier file's picture");
        Make(Path("TempCreateDir/word/document.xml"), "x");
        const bool folderMovesWhole = support != pwtest::NoReplaceSupport::FlagLinksAndFolderOverFolderRefused &&
                                      support != pwtest::NoReplaceSupport::AsFatThroughFuse &&
                                      !pwtest::UnderPreloadedRefusalOfFolderRenames();
        {
            pwtest::ImmutableEntry stuck(Path("TempCreateDir/word/media/image/1.jpeg"));
            if (!stuck.IsSet())
                GTEST_SKIP() << "the file system or this process cannot mark a file immutable";
            if (!folderMovesWhole) {
                errno = 0;
                EXPECT_FALSE(MakeFreshFolder(Wide("TempCreateDir")));
                EXPECT_EQ(errno, EPERM);
                WaitForDiscardedFolders();
                // Still below the folder, wherever the removal raised it to.
                std::vector<fs::path> found;
                for (const auto& entry : fs::recursive_directory_iterator(Path("TempCreateDir")))
                    if (entry.path().filename() == "1.jpeg")
                        found.push_back(entry.path());
                ASSERT_EQ(found.size(), 1u);
                EXPECT_EQ(Read(found[0]), "an earlier file's picture");
                stuck.Moved(found[0]);
                for (const auto& entry : fs::directory_iterator(dir_.path()))
                    EXPECT_NE(entry.path().filename().string().rfind(".pw-", 0), 0u) << entry.path();
            }
        }
        if (!folderMovesWhole) {
            EXPECT_TRUE(MakeFreshFolder(Wide("TempCreateDir")));
            EXPECT_TRUE(fs::is_empty(Path("TempCreateDir")));
            for (const auto& entry : fs::directory_iterator(dir_.path()))
                fs::remove_all(entry.path());
            continue;
        }
        {
            pwtest::ImmutableEntry stuck(Path("TempCreateDir/word/media/image/1.jpeg"));
            ASSERT_TRUE(stuck.IsSet());
            EXPECT_TRUE(MakeFreshFolder(Wide("TempCreateDir")));
            EXPECT_TRUE(fs::is_empty(Path("TempCreateDir")));
            WaitForDiscardedFolders();
            // The picture lies below the one hidden folder, wherever the
            // removal had raised it to.
            std::vector<fs::path> found;
            for (const auto& entry : fs::recursive_directory_iterator(dir_.path()))
                if (entry.path().filename() == "1.jpeg")
                    found.push_back(entry.path());
            ASSERT_EQ(found.size(), 1u);
            const fs::path aside = *found[0].lexically_relative(dir_.path()).begin();
            EXPECT_EQ(aside.string().rfind(".pw-gone-", 0), 0u) << aside;
            EXPECT_EQ(Read(found[0]), "an earlier file's picture");
            stuck.Moved(found[0]);

            Make(Path("TempCreateDir/left"), "x");
            pwtest::ImmutableEntry fixed(Path("TempCreateDir"));
            ASSERT_TRUE(fixed.IsSet());
            errno = 0;
            EXPECT_FALSE(MakeFreshFolder(Wide("TempCreateDir")));
            EXPECT_EQ(errno, EPERM);
            EXPECT_TRUE(fs::exists(Path("TempCreateDir/left")));
        }
        EXPECT_TRUE(MakeFreshFolder(Wide("TempCreateDir")));
        EXPECT_TRUE(fs::is_empty(Path("TempCreateDir")));
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            fs::remove_all(entry.path());
    }
}

// A tree thousands of folders deep goes with two folders open at a time: in
// a process allowed a few more descriptors than it holds, a removal that
// kept one open a level would stop a few levels down.
TEST_F(FileHelpers, FolderContentsGoWhateverTheDepthWithTwoFoldersOpen)
{
    constexpr int kDepth = 3000;
    fs::create_directory(Path("deep"));
    int at = ::open(Path("deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at, 0);
    for (int level = 0; level < kDepth; ++level) {
        ASSERT_EQ(::mkdirat(at, "d", 0700), 0);
        Make(Path("deep") / "x", "x");  // a file beside the chain's top
        const int below = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        ASSERT_GE(below, 0);
        at = below;
    }
    ::close(at);
    const fs::path deep = Path("deep");
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(deep.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int probe = ::dup(0);
        ::close(probe);
        rlimit limit{static_cast<rlim_t>(probe + 4), static_cast<rlim_t>(probe + 4)};
        ::setrlimit(RLIMIT_NOFILE, &limit);
        RemoveFolderContents(fd);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(fs::is_empty(deep));
}

// A removal told to stop ends before the next entry and keeps the entry it
// was told to keep; asked again, it removes the rest.
TEST_F(FileHelpers, FlatRemovalStopsWhenAskedAndKeepsItsEntry)
{
    fs::create_directories(Path("pkg/word/media"));
    for (int i = 0; i < 20; ++i)
        Make(Path("pkg/word/media/" + std::to_string(i) + ".png"), "x");
    Make(Path("pkg/keep"), "x");
    fs::create_directory_symlink(dir_.path(), Path("pkg/link"));
    const int fd = ::open(Path("pkg").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int asked = 0;
    EXPECT_FALSE(RemoveFolderContentsFlat(fd, "keep", [&asked] { return ++asked > 5; }));
    // Five entries at most are gone of the twenty-odd.
    EXPECT_GT(std::distance(fs::recursive_directory_iterator(Path("pkg")), fs::recursive_directory_iterator()), 15);
    EXPECT_TRUE(RemoveFolderContentsFlat(fd, "keep"));
    ::close(fd);
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("pkg")), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_regular_file(Path("pkg/keep")));
    EXPECT_TRUE(fs::exists(Path("pkg")));
    EXPECT_TRUE(fs::is_directory(dir_.path()));
}
