/*
 * Packs real folders into zip archives and checks the result from two sides: with the command-line
 * tools unzip and zipinfo, run through a shell, and by walking the local headers in the raw bytes.
 * Each test builds its trees in its own temporary folder, so no state passes from one to the next.
 * Later tests also hand the packager parts that were deflated while being written, or build the
 * same archive entry by entry, and demand identical bytes. Such comparisons hold only while
 * modification times agree, because entries carry them.
 */
#include "writers/common/ZipPackager.h"

#include "model/Encoding.h"
#include "tests/support/TempDir.h"
#include "writers/common/ZipArchive.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Makes the parent folders too, so a test can lay out a tree by naming its files alone.
void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& path)
{
    // Binary mode and unformatted iterators keep every byte, which the header walk and the archive
    // comparisons depend on. An unopenable file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::wstring Wide(const fs::path& path)
{
    return Utf8ToWString(path.string());
}

struct CommandResult {
    // Stays -1 when the command could not be started or did not exit by itself, so it cannot be
    // mistaken for a tool's own exit code.
    int exitCode = -1;
    std::string output;
};

CommandResult RunCommand(const std::string& command)
{
    CommandResult result;
    // Error output joins the normal output, so a failing check can print the tool's complaint, and
    // a warning spoils an exact comparison of contents.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t count;
    // Appends by count, not as a C string, since extracted members may contain zero bytes.
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, count);
    const int status = pclose(pipe);
    // pclose returns a wait status, not the exit code, which has to be unpacked from it and exists
    // only after a normal exit.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Single quotes keep the shell from splitting at blanks or expanding brackets. The path itself
// must not contain a single quote.
std::string Quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// unzip reads member names as wildcard patterns; "[[]" matches a literal '['.
std::string UnzipPattern(const std::string& name)
{
    // For example, [Content_Types].xml becomes [[]Content_Types].xml. A ']' without an open
    // bracket is literal already and needs no treatment.
    std::string pattern;
    for (char c : name)
        pattern += c == '[' ? std::string("[[]") : std::string(1, c);
    return "'" + pattern + "'";
}

// Drops the newlines. A final newline adds no empty line, and empty text gives an empty list, so
// the result can be compared directly with a list of names.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The local headers of an archive in file order, read straight from the bytes
// (the packager writes sizes into each local header, so they can be walked).
struct LocalEntry {
    std::string name;
    // General purpose bits of the zip format. The tests look at 0x8, sizes follow the data in a
    // descriptor, and 0x800, the name is UTF-8.
    unsigned flags = 0;
    // 0 is stored, 8 is deflated.
    unsigned method = 0;
    unsigned extraLength = 0;
    std::string data;  // as stored, compressed or not
};

// Zip numbers are little-endian: the bytes 50 4b give 0x4b50. The casts matter where char is
// signed, as 0xff would otherwise extend to a negative number and flood the upper bits. The caller
// makes sure that at + 1 is inside the string.
unsigned Read16(const std::string& bytes, size_t at)
{
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

std::uint32_t Read32(const std::string& bytes, size_t at)
{
    // The low half comes first: 50 4b 03 04 gives 0x4b50 and 0x0403, together 0x04034b50, the
    // signature that ReadLocalEntries looks for.
    return Read16(bytes, at) | static_cast<std::uint32_t>(Read16(bytes, at + 2)) << 16;
}

std::vector<LocalEntry> ReadLocalEntries(const std::string& bytes)
{
    std::vector<LocalEntry> entries;
    size_t at = 0;
    // 30 bytes is the fixed part of a local header, so the field reads below stay in bounds. The
    // walk ends at the first other signature, normally the central directory. A wrong size
    // therefore shows up as a list that is too short, not as an error.
    while (at + 30 <= bytes.size() && Read32(bytes, at) == 0x04034b50) {
        LocalEntry entry;
        entry.flags = Read16(bytes, at + 6);
        entry.method = Read16(bytes, at + 8);
        const std::uint32_t compressed = Read32(bytes, at + 18);
        const unsigned nameLength = Read16(bytes, at + 26);
        entry.extraLength = Read16(bytes, at + 28);
        entry.name = bytes.substr(at + 30, nameLength);
        entry.data = bytes.substr(at + 30 + nameLength + entry.extraLength, compressed);
        // Steps to the next header. A stored mimetype entry takes 30 + 8 + 0 + 20 = 58 bytes, so
        // the next header starts at offset 58.
        at += 30 + nameLength + entry.extraLength + compressed;
        entries.push_back(entry);
    }
    return entries;
}

// `size` bytes that deflate cannot shrink, the same for the same seed.
std::string Noise(std::size_t size, std::uint32_t seed)
{
    std::string bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        // The unsigned arithmetic wraps at 32 bits, which gives the same sequence on every
        // platform. The top byte is taken because the low bits of such a generator repeat after
        // short periods.
        seed = seed * 1664525u + 1013904223u;
        bytes += static_cast<char>(seed >> 24);
    }
    return bytes;
}

// Names in the order in which the entries stand in the file, folders with their trailing slash.
std::vector<std::string> EntryNames(const fs::path& archive)
{
    std::vector<std::string> names;
    for (const LocalEntry& entry : ReadLocalEntries(ReadFile(archive)))
        names.push_back(entry.name);
    return names;
}

}  // namespace

// Covers the shape of a whole package: nested folders, an empty file, an empty folder, a name with
// brackets and binary data. The archive must satisfy both unzip and the header walk.
TEST(PackFolderToZip, WritesWholeTreeInSortedOrderThatUnzipAccepts)
{
    pwtest::TempDir temp;
    const fs::path package = temp / "TempCreateDir";
    // The length is given because the literal starts with a zero byte: 7 escaped bytes and 7
    // characters make 14. It contains the local header signature, so a reader that searched for
    // signatures instead of using sizes would stumble here.
    const std::string binary("\x00\x01\xff\x50\x4b\x03\x04 binary", 14);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"word/document.xml", "<w:document>" + std::string(5000, 'x') + "</w:document>"},
        {"[Content_Types].xml", "<Types/>"},
        {"_rels/.rels", "<Relationships/>"},
        {"word/media/image1.jpeg", binary},
        {"a.txt", "after the folder a"},
        {"a/inner.txt", "inside a"},
        {"B.txt", "capitals sort first"},
        {"empty.txt", ""},
    };
    for (const auto& [name, content] : files)
        WriteFile(package / name, content);
    // With no file inside, this folder can appear in the archive only through an entry of its own.
    fs::create_directories(package / "word/empty");
    const fs::path target = temp / "out.docx";

    ASSERT_EQ(PackFolderToZip(Wide(target), Wide(package)), 0);

    const CommandResult test = RunCommand("unzip -t " + Quoted(target));
    EXPECT_EQ(test.exitCode, 0) << test.output;
    // Byte-wise among siblings, each folder before its contents, no entry for the root.
    const std::vector<std::string> expected = {
        "B.txt", "[Content_Types].xml", "_rels/", "_rels/.rels", "a/", "a/inner.txt", "a.txt", "empty.txt",
        "word/", "word/document.xml", "word/empty/", "word/media/", "word/media/image1.jpeg",
    };
    // Sorting full paths would put a.txt before a/inner.txt, since '.' is less than '/'. Sorting
    // siblings compares "a" with "a.txt" and puts the folder and its contents first.
    EXPECT_EQ(EntryNames(target), expected);
    // zipinfo lists the central directory while EntryNames reads the local headers, so the two
    // checks together show that both agree in names and order.
    EXPECT_EQ(Lines(RunCommand("zipinfo -1 " + Quoted(target)).output), expected);
    for (const auto& [name, content] : files)
        EXPECT_EQ(RunCommand("unzip -p " + Quoted(target) + " " + UnzipPattern(name)).output, content) << name;
    // The package folder itself is left as it was.
    EXPECT_EQ(ReadFile(package / "word/media/image1.jpeg"), binary);
}

TEST(PackFolderToZip, StoresArchiveNamesAndDeflatesTheRest)
{
    // The methods are spelled as zipinfo prints them: "stor" for stored, "defX" for deflate marked
    // as maximum compression.
    const std::pair<const char*, const char*> cases[] = {
        {"file.Z", "stor"}, {"file.zip", "stor"}, {"file.zoo", "stor"}, {"file.arc", "stor"},
        {"file.lzh", "stor"}, {"file.arj", "stor"}, {"file.gz", "stor"}, {"file.tgz", "stor"},
        // The suffixes are matched exactly, letter case included.
        {"file.z", "defX"}, {"file.ZIP", "defX"}, {"file.gzip", "defX"}, {"document.xml", "defX"},
        {"image.jpeg", "defX"}, {"mimetype.txt", "defX"},
    };
    pwtest::TempDir temp;
    const fs::path package = temp / "pkg";
    // 2000 equal bytes compress very well, so an entry that is stored must owe it to its name and
    // not to its content.
    for (const auto& [name, method] : cases)
        WriteFile(package / "sub" / name, std::string(2000, 'a'));
    const fs::path target = temp / "out.zip";
    ASSERT_EQ(PackFolderToZip(Wide(target), Wide(package)), 0);

    const CommandResult listing = RunCommand("zipinfo " + Quoted(target));
    ASSERT_EQ(listing.exitCode, 0) << listing.output;
    std::vector<std::pair<std::string, std::string>> methods;  // name, method
    for (const std::string& line : Lines(listing.output)) {
        std::istringstream fields(line);
        std::vector<std::string> tokens{std::istream_iterator<std::string>(fields), {}};
        // Keeps the lines of the files in "sub/", with the method in the sixth column and the name
        // in the ninth. Counting columns is not enough, because zipinfo's summary line can have
        // nine words too. The folder's own line yields an empty name, which matches no case.
        if (tokens.size() == 9 && tokens[8].rfind("sub/", 0) == 0)
            methods.emplace_back(tokens[8].substr(4), tokens[5]);
    }
    for (const auto& [name, method] : cases) {
        bool found = false;
        for (const auto& [listed, listedMethod] : methods) {
            if (listed == name) {
                found = true;
                EXPECT_EQ(listedMethod, method) << name;
            }
        }
        // Without this, a name absent from the listing would pass, as its method would never be
        // compared.
        EXPECT_TRUE(found) << name << "\n" << listing.output;
    }
    EXPECT_EQ(RunCommand("unzip -t " + Quoted(target)).exitCode, 0);
}

TEST(PackFolderToZip, PutsTopLevelMimetypeFirstStoredWithoutExtraField)
{
    pwtest::TempDir temp;
    const fs::path package = temp / "EPubDir";
    // "META-INF" sorts before "mimetype" byte-wise, as do "OEBPS" and its contents, so sorting
    // alone would put the mimetype file last.
    WriteFile(package / "META-INF/container.xml", "<container/>");
    WriteFile(package / "OEBPS/content.opf", "<package/>");
    // A file of the same name one level down, which must be sorted and deflated like any other.
    WriteFile(package / "OEBPS/mimetype", "not the book's type");
    WriteFile(package / "mimetype", "application/epub+zip");
    const fs::path target = temp / "book.epub";
    ASSERT_EQ(PackFolderToZip(Wide(target), Wide(package)), 0);

    const std::vector<LocalEntry> entries = ReadLocalEntries(ReadFile(target));
    // Three files and the nested mimetype's companions come to six: the top-level mimetype, two
    // folders and three files inside them. The indexing below relies on this count.
    ASSERT_EQ(entries.size(), 6u);
    // Readers identify the book by these exact bytes at offset 38.
    EXPECT_EQ(entries[0].name, "mimetype");
    EXPECT_EQ(entries[0].method, 0u);
    EXPECT_EQ(entries[0].extraLength, 0u);
    EXPECT_EQ(entries[0].flags & 0x8, 0u) << "no data descriptor";
    // 30 bytes of fixed header, then 8 of name and 20 of content. An extra field would push the
    // content away from offset 38.
    EXPECT_EQ(ReadFile(target).substr(30, 28), "mimetypeapplication/epub+zip");
    const std::vector<std::string> rest = {"META-INF/", "META-INF/container.xml", "OEBPS/", "OEBPS/content.opf",
                                           "OEBPS/mimetype"};
    for (size_t i = 0; i < rest.size(); ++i)
        EXPECT_EQ(entries[i + 1].name, rest[i]);
    // Only the top-level file is special.
    EXPECT_EQ(entries[5].method, 8u);
    EXPECT_EQ(RunCommand("unzip -t " + Quoted(target)).exitCode, 0);
}

TEST(PackFolderToZip, MarksNonAsciiNamesAsUtf8)
{
    pwtest::TempDir temp;
    const fs::path package = temp / "pkg";
    // The name is given as UTF-8 bytes, two for each accented letter. The escapes end where they
    // should because 's' and '.' are not hexadecimal digits.
    WriteFile(package / "r\xc3\xa9sum\xc3\xa9.xml", "<r/>");
    WriteFile(package / "plain.xml", "<p/>");
    const fs::path target = temp / "out.zip";
    ASSERT_EQ(PackFolderToZip(Wide(target), Wide(package)), 0);

    const std::vector<LocalEntry> entries = ReadLocalEntries(ReadFile(target));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "plain.xml");
    // The bit is set per entry, so a plain ASCII name beside a non-ASCII one goes without it.
    EXPECT_EQ(entries[0].flags & 0x800, 0u);
    EXPECT_EQ(entries[1].name, "r\xc3\xa9sum\xc3\xa9.xml");
    EXPECT_EQ(entries[1].flags & 0x800, 0x800u);
}

TEST(PackFolderToZip, NeverReplacesOrFollowsWhatTookTheName)
{
    // Another batch's output, a folder and a planted link may all stand at the
    // name chosen when the file started: each stays as it is, and the archive
    // takes the next free name.
    struct Case {
        const char* what;
        // Puts something at the target's name. The root is passed as well, so that a link can
        // point to a place outside that name.
        void (*plant)(const fs::path& target, const fs::path& root);
    };
    const Case cases[] = {
        {"a file", [](const fs::path& target, const fs::path&) { WriteFile(target, "another batch's output"); }},
        {"a folder", [](const fs::path& target, const fs::path&) { fs::create_directories(target / "inside"); }},
        {"a link to a file elsewhere",
         [](const fs::path& target, const fs::path& root) {
             WriteFile(root / "victim.txt", "not yours");
             fs::create_symlink(root / "victim.txt", target);
         }},
        {"a dangling link", [](const fs::path& target, const fs::path& root) { fs::create_symlink(root / "nowhere", target); }},
    };
    for (const Case& c : cases) {
        pwtest::TempDir temp;
        WriteFile(temp / "pkg/new.xml", "<new/>");
        const fs::path target = temp / "out.docx";
        c.plant(target, temp.path());
        // symlink_status looks at the link itself. With status, a link replaced by a regular file
        // could not be told from a link to one.
        const auto before = fs::symlink_status(target).type();
        std::wstring placed;
        ASSERT_EQ(PackFolderToZip(Wide(target), Wide(temp / "pkg"), &placed), 0) << c.what;
        // The number goes before the extension, and the caller learns the name really used through
        // the third argument.
        EXPECT_EQ(placed, Wide(temp / "out(1).docx")) << c.what;
        EXPECT_EQ(EntryNames(temp / "out(1).docx"), std::vector<std::string>{"new.xml"}) << c.what;
        EXPECT_EQ(fs::symlink_status(target).type(), before) << c.what;
        // Opening the target for writing through the dangling link would have created this file.
        EXPECT_FALSE(fs::exists(temp / "nowhere")) << c.what;
        if (fs::exists(temp / "victim.txt")) {
            EXPECT_EQ(ReadFile(temp / "victim.txt"), "not yours") << c.what;
        }
    }
    // A free name is taken as it is.
    pwtest::TempDir temp;
    WriteFile(temp / "pkg/new.xml", "<new/>");
    std::wstring placed;
    ASSERT_EQ(PackFolderToZip(Wide(temp / "free.docx"), Wide(temp / "pkg"), &placed), 0);
    EXPECT_EQ(placed, Wide(temp / "free.docx"));
    EXPECT_EQ(RunCommand("unzip -t " + Quoted(temp / "free.docx")).exitCode, 0);
}

TEST(PackFolderToZip, FailureLeavesNothingAtTheTarget)
{
    struct Case {
        const char* what;
        // Prepares the temp folder; returns {target, package folder}.
        std::pair<fs::path, fs::path> (*prepare)(const fs::path& root);
        // The first two cases demand the exact code, the others only that the call does not report
        // success.
        bool minusOne;  // -1 exactly, otherwise any non-zero code
    };
    const Case cases[] = {
        {"target folder missing",
         [](const fs::path& root) { return std::pair{root / "missing/out.docx", root / "pkg"}; }, true},
        {"package folder missing",
         [](const fs::path& root) {
             // Something already stands at the target, so the failing call must leave it there.
             WriteFile(root / "out.docx", "an older output");
             return std::pair{root / "out.docx", root / "no-such-folder"};
         },
         true},
        {"target's folder is a file",
         [](const fs::path& root) {
             WriteFile(root / "file", "x");
             return std::pair{root / "file/out.docx", root / "pkg"};
         },
         false},
        {"subfolder cannot be listed (link loop)",
         [](const fs::path& root) {
             // The link points to its own folder, so loop/loop/loop and so on goes ever deeper
             // until the system refuses to resolve the path.
             fs::create_directory_symlink(".", root / "pkg/loop");
             return std::pair{root / "out.docx", root / "pkg"};
         },
         false},
        {"file cannot be read",
         [](const fs::path& root) {
             // Reading this file fails at offset 0 for every user, root included.
             fs::create_symlink("/proc/self/mem", root / "pkg/unreadable.bin");
             return std::pair{root / "out.docx", root / "pkg"};
         },
         false},
    };
    for (const Case& c : cases) {
        pwtest::TempDir temp;
        WriteFile(temp / "pkg/word/document.xml", "<w:document/>");
        const auto [target, package] = c.prepare(temp.path());
        // Taken after prepare has run, so what the case itself planted counts as already there.
        // Only the top level of the temporary folder is listed.
        std::vector<fs::path> before;
        for (const auto& entry : fs::directory_iterator(temp.path()))
            before.push_back(entry.path());

        const int result = PackFolderToZip(Wide(target), Wide(package));

        if (c.minusOne)
            EXPECT_EQ(result, -1) << c.what;
        else
            EXPECT_NE(result, 0) << c.what;
        // Nothing new, no half-written archive under another name, and what
        // stood at the target (not ours) still there.
        std::vector<fs::path> after;
        for (const auto& entry : fs::directory_iterator(temp.path()))
            after.push_back(entry.path());
        // directory_iterator gives no promised order, so both lists are sorted before they are
        // compared.
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << c.what;
    }
}

TEST(PackFolderToZip, TargetFolderKeepsNothingButTheArchive)
{
    pwtest::TempDir temp;
    WriteFile(temp / "pkg/a.xml", "<a/>");
    fs::create_directory(temp / "out");
    // The archive gets a folder of its own, so any helper file left beside it would show in the
    // listing below.
    ASSERT_EQ(PackFolderToZip(Wide(temp / "out/a.xlsx"), Wide(temp / "pkg")), 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp / "out"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"a.xlsx"});
    // The permissions of any new file, not those of a private temporary one.
    WriteFile(temp / "reference", "x");
    // The reference file is created by the same process and so under the same umask. Comparing
    // with it works whatever that umask is, where a fixed mode would not.
    EXPECT_EQ(fs::status(temp / "out/a.xlsx").permissions(), fs::status(temp / "reference").permissions());
}

TEST(PackFolderToZip, LargeEntriesAreTheSameArchiveEveryTimeAndKeepTheirTextFlag)
{
    // Several deflate blocks each, text and binary.
    std::string text;
    // The paragraph number starts again after 4099 lines, so the lines differ from their
    // neighbours but still compress well.
    for (int line = 0; text.size() < 1300 * 1000; ++line)
        text += "<w:p><w:r><w:t>paragraph " + std::to_string(line % 4099) + "</w:t></w:r></w:p>\n";
    const std::string binary = Noise(700 * 1000, 7);
    pwtest::TempDir temp;
    const fs::path package = temp / "pkg";
    WriteFile(package / "word/document.xml", text);
    WriteFile(package / "word/media/1.jpeg", binary);
    const fs::path first = temp / "first.docx";
    const fs::path second = temp / "second.docx";
    ASSERT_EQ(PackFolderToZip(Wide(first), Wide(package)), 0);
    // Packs the unchanged folder a second time: neither the archive's name nor the moment of
    // packing may leave a trace in the bytes.
    ASSERT_EQ(PackFolderToZip(Wide(second), Wide(package)), 0);

    EXPECT_EQ(ReadFile(first), ReadFile(second));
    const CommandResult test = RunCommand("unzip -t " + Quoted(first));
    EXPECT_EQ(test.exitCode, 0) << test.output;
    // Compared inside EXPECT_TRUE, as a mismatch would otherwise print more than a million
    // characters.
    EXPECT_TRUE(RunCommand("unzip -p " + Quoted(first) + " word/document.xml").output == text);
    EXPECT_TRUE(RunCommand("unzip -p " + Quoted(first) + " word/media/1.jpeg").output == binary);
    // zipinfo's fifth column: t(ext) or b(inary), then the method.
    const std::string listing = RunCommand("zipinfo " + Quoted(first)).output;
    // The hyphen after the letter means that the entry has neither an extra field nor a data
    // descriptor.
    EXPECT_NE(listing.find("t- defX"), std::string::npos) << listing;
    EXPECT_NE(listing.find("b- defX"), std::string::npos) << listing;
    for (const LocalEntry& entry : ReadLocalEntries(ReadFile(first))) {
        if (entry.name == "word/document.xml") {
            EXPECT_LT(entry.data.size(), text.size() / 5);
        }
    }
}

// The archive is written through a buffer of its tail; an entry longer than
// the buffer has its header written out before its checksum and sizes are
// known, and they are filled in where the header stands.
TEST(PackFolderToZip, EntriesLongerThanTheWriteBufferGetTheirSizesInTheirHeaders)
{
    // Noise does not shrink, so the compressed entry is about as long as its 2.5 million bytes.
    const std::string noise = Noise(2500 * 1000, 11);
    pwtest::TempDir temp;
    const fs::path package = temp / "pkg";
    WriteFile(package / "a.xml", "<a/>");
    WriteFile(package / "b/noise.bin", noise);
    // A short entry between two long ones: it is found at the right place only if the sizes filled
    // in for the entry before it are correct.
    WriteFile(package / "c.xml", "<c/>");
    WriteFile(package / "d/more.bin", noise.substr(1000, 1200 * 1000));
    const fs::path archive = temp / "out.zip";
    ASSERT_EQ(PackFolderToZip(Wide(archive), Wide(package)), 0);

    const CommandResult test = RunCommand("unzip -t " + Quoted(archive));
    EXPECT_EQ(test.exitCode, 0) << test.output;
    EXPECT_TRUE(RunCommand("unzip -p " + Quoted(archive) + " b/noise.bin").output == noise);
    EXPECT_EQ(RunCommand("unzip -p " + Quoted(archive) + " c.xml").output, "<c/>");
    // Walking the local headers by their sizes reaches every entry.
    EXPECT_EQ(EntryNames(archive), (std::vector<std::string>{"a.xml", "b/", "b/noise.bin", "c.xml", "d/",
                                                             "d/more.bin"}));
}

// Either finished before the packager runs, or ended and completed by the
// packager when the entry's turn comes.
TEST(PackFolderToZip, APartDeflatedAsItWasWrittenIsTheEntryThePackagerWouldHaveMade)
{
    // Text over several compression blocks, and a part of one short block.
    std::string longText;
    // The length is not a multiple of the block size, so the last block is a partial one.
    for (int i = 0; longText.size() < 5 * ParallelDeflater::kBlockSize + 77; ++i)
        longText += "<w:p><w:r><w:t>word " + std::to_string(i * 7919 % 100003) + "</w:t></w:r></w:p>\n";
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"word/document.xml", longText}, {"word/short.xml", "<short/>"}};

    for (const bool completedByPackager : {false, true}) {
        SCOPED_TRACE(completedByPackager ? "completed by the packager" : "finished before");
        pwtest::TempDir temp;
        const fs::path plain = temp / "plain";
        const fs::path streamed = temp / "streamed";
        // One fixed time for both trees, because the entries record modification times and the
        // trees are written at different moments.
        const fs::file_time_type when = fs::file_time_type::clock::now() - std::chrono::hours(24);
        for (const fs::path& folder : {plain, streamed})
            WriteFile(folder / "other.txt", "beside the parts");
        std::vector<DeflatedEntry> deflated;
        // Held by pointer so that the writers stay put while the vector grows: the callbacks below
        // keep references to them, and the packager calls those later.
        std::vector<std::unique_ptr<DeflatedPartWriter>> writers;
        for (const auto& [name, content] : parts) {
            WriteFile(plain / name, content);
            fs::create_directories((streamed / name).parent_path());
            auto& writer = *writers.emplace_back(std::make_unique<DeflatedPartWriter>());
            ASSERT_TRUE(writer.Open(streamed / name));
            // In pieces that do not fall on block borders.
            for (std::size_t at = 0; at < content.size(); at += 70001)
                ASSERT_TRUE(writer.Write(content.data() + at, std::min<std::size_t>(70001, content.size() - at)));
            DeflatedEntry entry;
            const fs::path path = streamed / name;
            if (completedByPackager) {
                // Only ends the input. Name and callback are all the entry has at this point, and
                // the rest is filled in by Finish when the packager calls complete.
                ASSERT_TRUE(writer.EndInput());
                entry.name = name;
                entry.complete = [&writer, path, when, size = content.size()](DeflatedEntry& part) {
                    const bool finished = writer.Finish(part.name, part);
                    EXPECT_EQ(part.size, size);
                    // Set after Finish, so that nothing done to the file while finishing can leave
                    // a later time in the entry.
                    fs::last_write_time(path, when);
                    return finished;
                };
            } else {
                ASSERT_TRUE(writer.Finish(name, entry));
                EXPECT_EQ(entry.size, content.size());
                fs::last_write_time(path, when);
            }
            deflated.push_back(entry);
            fs::last_write_time(plain / name, when);
        }
        // Folder entries carry their folder's time too, and a part moved into
        // place touches its folder later in the streamed tree than the plain
        // one: every entry is given the same time.
        for (const fs::path& folder : {plain, streamed}) {
            fs::last_write_time(folder / "other.txt", when);
            // The iterator does not visit the root folder itself, which is no loss, as the root
            // gets no entry.
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
                if (entry.is_directory())
                    fs::last_write_time(entry.path(), when);
            }
        }
        // Only the parts and what stood there before: no file in the making is left.
        EXPECT_EQ(std::distance(fs::recursive_directory_iterator(streamed), fs::recursive_directory_iterator()), 4);

        ASSERT_EQ(PackFolderToZip(Wide(temp / "plain.docx"), Wide(plain)), 0);
        ASSERT_EQ(PackFolderToZip(Wide(temp / "streamed.docx"), Wide(streamed), nullptr, deflated), 0);
        // The archive packed from plain files is the yardstick. Equal bytes cover headers,
        // compressed data and central directory at once.
        const std::string expected = ReadFile(temp / "plain.docx");
        EXPECT_TRUE(ReadFile(temp / "streamed.docx") == expected) << "the archives differ";
        const CommandResult test = RunCommand("unzip -t " + Quoted(temp / "streamed.docx"));
        EXPECT_EQ(test.exitCode, 0) << test.output;
    }
}

// A part ended for the packager that then fails completing fails the
// package, which leaves nothing behind.
TEST(PackFolderToZip, APartThatFailsToCompleteFailsThePackage)
{
    pwtest::TempDir temp;
    const fs::path folder = temp / "pkg";
    WriteFile(folder / "a.xml", "<a/>");
    WriteFile(folder / "word/document.xml", "stands in for a part in the making");
    DeflatedEntry part;
    part.name = "word/document.xml";
    int completions = 0;
    // Counts the call and reports failure in one go: the first call makes the counter 1, and 1 < 0
    // is false.
    part.complete = [&completions](DeflatedEntry&) { return ++completions < 0; };
    EXPECT_NE(PackFolderToZip(Wide(temp / "out.docx"), Wide(folder), nullptr, {part}), 0);
    // Called once and not tried again after the failure.
    EXPECT_EQ(completions, 1);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp.path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"pkg"});
}

TEST(DeflatedPartWriter, AnAbandonedPartLeavesNoFile)
{
    pwtest::TempDir temp;
    {
        // The scope ends without Finish, so the destructor has to remove what the writer has put
        // on disk.
        DeflatedPartWriter writer;
        ASSERT_TRUE(writer.Open(temp / "part.xml"));
        ASSERT_TRUE(writer.Write(std::string(3 * ParallelDeflater::kBlockSize, 'x')));
    }
    DeflatedPartWriter finished;
    // The folder "gone" does not exist. Open must report that and must not create it, or the check
    // for an empty folder below fails.
    ASSERT_TRUE(finished.Open(temp / "gone" / "part.xml") == false);
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST(PackFolderToZip, ShortFilesCompressedTogetherComeOutAsEachAlone)
{
    // More short files than one window of them, between longer files and
    // archives that are stored; the archive must be the one that adding each
    // entry by itself gives.
    pwtest::TempDir temp;
    const fs::path package = temp / "pkg";
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i) {
        std::string content;
        // The number of pieces varies from file to file: none for i = 0, 37 for i = 1, and 25 for
        // i = 25, as 925 % 900 is 25.
        for (int j = 0; j < i * 37 % 900; ++j)
            content += "<w:t>" + std::to_string(i * j) + "</w:t>";
        // Starting at 1000 keeps the numbers at four digits, so the order of this loop is also the
        // byte-wise order of the packager. Files 7, 57 and 107 end in .zip and are therefore
        // stored.
        const std::string name = "media/part" + std::to_string(1000 + i) + (i % 50 == 7 ? ".zip" : ".xml");
        WriteFile(package / name, content);
        names.push_back(name);
    }
    // Longer files, text and binary, in the first and the third window of
    // short ones; one more than the packager compresses in memory at once.
    WriteFile(package / "media/part1010.xml", std::string(3 * ParallelDeflater::kBlockSize + 5, 'q'));
    // The files rewritten here all have names from the loop above, so the list of names stays
    // complete and in order. This one becomes empty.
    WriteFile(package / "media/part1011.xml", "");
    // One byte more than a block, the shortest content that needs a second one.
    WriteFile(package / "media/part1012.xml", Noise(ParallelDeflater::kBlockSize + 1, 3));
    WriteFile(package / "media/part1013.xml", Noise(5 * 1000 * 1000, 5));
    WriteFile(package / "media/part1014.xml", Noise(4 * 1000 * 1000, 6));
    WriteFile(package / "media/part1140.xml", Noise(2 * ParallelDeflater::kBlockSize, 9));
    // Enough in the second and third windows that the first is written
    // before the third is read.
    WriteFile(package / "media/part1070.xml", Noise(7900 * 1000, 11));
    WriteFile(package / "media/part1141.xml", Noise(3 * 1000 * 1000, 12));
    const fs::path target = temp / "together.zip";
    ASSERT_EQ(PackFolderToZip(Wide(target), Wide(package)), 0);

    const fs::path alone = temp / "alone.zip";
    {
        auto archive = ZipArchiveWriter::CreateZipArchive(alone);
        ASSERT_TRUE(archive);
        // The folder goes in ahead of its files, since the packager writes each folder before its
        // contents.
        ASSERT_EQ(archive->AddZipEntry("media", package / "media", ZipEntryKind::Folder), 0);
        for (const std::string& name : names)
            ASSERT_EQ(archive->AddZipEntry(name, package / name, ZipEntryKind::File), 0) << name;
        // Closing, and the end of the scope, come before the file is read for the comparison.
        ASSERT_EQ(archive->CloseZipHandle(), 0);
    }
    EXPECT_TRUE(ReadFile(target) == ReadFile(alone)) << "the archives differ";
    const CommandResult test = RunCommand("unzip -t " + Quoted(target));
    EXPECT_EQ(test.exitCode, 0) << test.output;
}
