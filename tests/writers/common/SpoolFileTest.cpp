/*
 * SpoolFile takes bytes by appending and gives them back by offset, through a sink or as one
 * string, using a file in the private temporary folder. The tests push pieces across its buffer,
 * then check the contents, the life of the temporary file and the copying into finished files. Two
 * states outlast the call that set them: a cut, after which wide text is dropped, and a failure,
 * after which appending and copying are refused.
 */
#include "writers/common/SpoolFile.h"

#include "model/Encoding.h"
#include "platform/TempFolder.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"
#include "writers/common/OutputFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names in the private temporary folder that start with `prefix`.
int FilesStartingWith(const std::string& prefix)
{
    int count = 0;
    std::error_code ec;
    // With the error code a folder that cannot be opened gives an empty range, so the count is 0
    // instead of an exception.
    for (const auto& entry : fs::directory_iterator(PrivateTempFolder(), ec))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            ++count;
    return count;
}

// Pieces that are small, exactly a buffer's size and larger than it, so that
// bytes cross the buffer in every way.
std::vector<std::string> Pieces()
{
    std::vector<std::string> pieces;
    // Each piece is filled with its own letter, 'a' to 'g', so bytes read from a neighbouring
    // piece show up as a mismatch.
    for (const std::size_t size : {1u, 100u, 65535u, 65536u, 3u, 200000u, 7u})
        pieces.push_back(std::string(size, static_cast<char>('a' + pieces.size())));
    return pieces;
}

}  // namespace

TEST(SpoolFile, GivesBackEveryByteByOffsetAndInOrder)
{
    SpoolFile spool("spooltest-order-");
    std::string all;
    std::vector<std::pair<std::uint64_t, std::size_t>> spans;
    for (const std::string& piece : Pieces()) {
        // The size before an append is the offset at which the piece will start.
        spans.emplace_back(spool.Size(), piece.size());
        ASSERT_TRUE(spool.Append(piece));
        all += piece;
    }
    EXPECT_EQ(spool.Size(), all.size());

    const std::vector<std::string> pieces = Pieces();
    for (std::size_t i = 0; i < spans.size(); ++i) {
        // Read adds to the string it is given, so the text already there must survive.
        std::string back = "kept:";
        ASSERT_TRUE(spool.Read(spans[i].first, spans[i].second, back)) << i;
        EXPECT_EQ(back, "kept:" + pieces[i]) << i;
    }
    std::string copied;
    ASSERT_TRUE(spool.CopyTo([&](const char* bytes, std::size_t count) {
        copied.append(bytes, count);
        return true;
    }));
    EXPECT_EQ(copied, all);
    EXPECT_EQ(spool.ReadAll(), all);

    // Appending after reading goes on at the end.
    ASSERT_TRUE(spool.Append("tail"));
    EXPECT_EQ(spool.ReadAll(), all + "tail");

    std::string none;
    // Three bytes from two before the end is one too many. The request is refused whole, without
    // handing over the two bytes that exist.
    EXPECT_FALSE(spool.Read(spool.Size() - 2, 3, none));  // past the end
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(spool.Failed());  // a wrong request is no failure of the file
}

TEST(SpoolFile, LeavesNoFileBehindAndStartsAnewAfterReset)
{
    {
        SpoolFile spool("spooltest-trace-");
        EXPECT_TRUE(spool.Empty());
        ASSERT_TRUE(spool.Append(std::string(100000, 'x')));
        // Named while open: some file systems cannot read back a file
        // unlinked while open.
        EXPECT_EQ(FilesStartingWith("spooltest-trace-"), 1);
        // Reset removes the file at once, not at destruction, and the spool can be filled again.
        spool.Reset();
        EXPECT_EQ(FilesStartingWith("spooltest-trace-"), 0);
        EXPECT_TRUE(spool.Empty());
        EXPECT_EQ(spool.ReadAll(), "");
        ASSERT_TRUE(spool.Append("again"));
        EXPECT_EQ(spool.ReadAll(), "again");
    }
    EXPECT_EQ(FilesStartingWith("spooltest-trace-"), 0);
}

TEST(SpoolFile, WideTextEndsAtItsFirstNulAsAWholeEncodingWould)
{
    struct Case {
        const char* what;
        std::vector<std::wstring> texts;
    };
    // Strings holding a NUL are built with an explicit length, since a plain literal would end
    // there. In the second case the joined text is "Abc", NUL, "def", so the spool must hold
    // "Abc".
    const std::vector<Case> cases = {
        {"plain", {L"Ab", L"\u00e9\u4e2d", L"\U0001F600"}},
        {"NUL in the second text", {L"Ab", std::wstring(L"c\0d", 3), L"ef"}},
        {"NUL first", {std::wstring(L"\0x", 2), L"y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring whole;
        SpoolFile spool("spooltest-wide-");
        for (const std::wstring& text : c.texts) {
            whole += text;
            // Appending after the cut still succeeds, although its text is dropped; a cut is not a
            // failure.
            ASSERT_TRUE(spool.AppendWide(text));
        }
        EXPECT_EQ(spool.ReadAll(), WStringToUtf8(whole));
        EXPECT_EQ(spool.Cut(), whole.find(L'\0') != std::wstring::npos);
    }
}

TEST(SpoolFile, WritesHeadBodyAndTailIntoFiles)
{
    pwtest::TempDir temp;
    SpoolFile spool("spooltest-file-");
    // Larger than the 65536-byte buffer, so the copy has to cover more than one buffer's worth.
    const std::string body(150000, 'b');
    ASSERT_TRUE(spool.Append(body));
    const fs::path part = temp / "part.xml";
    ASSERT_TRUE(WriteSpooledFile(Utf8ToWString(part.string()), "<head>", spool, "</head>"));
    EXPECT_EQ(ReadFile(part), "<head>" + body + "</head>");

    OutputFolder folder(Utf8ToWString(temp.path().string()));
    ASSERT_TRUE(folder.WriteFile(L"sheet.csv", spool));
    EXPECT_EQ(ReadFile(temp / "sheet.csv"), body);

    // A body cut at a NUL gets no tail: the text it stands for ended there.
    SpoolFile cut("spooltest-file-");
    ASSERT_TRUE(cut.AppendWide(std::wstring(L"ab\0c", 4)));
    ASSERT_TRUE(WriteSpooledFile(Utf8ToWString(part.string()), "<", cut, ">"));
    EXPECT_EQ(ReadFile(part), "<ab");

    // The target's folder does not exist and is not created, so writing fails.
    EXPECT_FALSE(WriteSpooledFile(Utf8ToWString((temp / "missing/part.xml").string()), "", spool, ""));
}

TEST(SpoolFile, AFullDiskSticksAndNothingIsWrittenFromIt)
{
    pwtest::TempDir temp;
    SpoolFile spool("spooltest-full-");
    {
        // The first append stays under the limit at 50000 bytes; the second would bring the file
        // to 150000. The inner scope ends the limit before the later checks, so those refusals
        // come from the spool's remembered failure and not from the limit.
        const pwtest::FileSizeLimit limit(100000);
        EXPECT_TRUE(spool.Append(std::string(50000, 'a')));
        EXPECT_FALSE(spool.Append(std::string(100000, 'b')));
    }
    EXPECT_TRUE(spool.Failed());
    // Nothing is read from a failed spool again: its file is gone at once.
    EXPECT_EQ(FilesStartingWith("spooltest-full-"), 0);
    EXPECT_FALSE(spool.Append("more"));
    const fs::path part = temp / "part.xml";
    EXPECT_FALSE(WriteSpooledFile(Utf8ToWString(part.string()), "<", spool, ">"));
    // This sink accepts everything, so the refusal can only be the spool's own.
    EXPECT_FALSE(spool.CopyTo([](const char*, std::size_t) { return true; }));
}
