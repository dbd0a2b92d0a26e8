#include "writers/common/StreamedPart.h"

#include "tests/support/RawInflate.h"
#include "tests/support/TempDir.h"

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

// Text that spans many compression blocks, so that held bytes come back from
// the file rather than from the page at hand.
std::string Filler(char tag, std::size_t bytes)
{
    std::string text;
    for (int i = 0; text.size() < bytes; ++i)
        text += std::string("<w:t>") + tag + std::to_string(i * 7919 % 100003) + "</w:t>";
    return text;
}

// A link to `pdfPage` appended to `page`, which starts at `pageStart` in the
// part: "[link:N]" becomes "[page:P]" or goes.
void AppendLink(std::string& page, std::uint64_t pageStart, int pdfPage, std::vector<HeldPageLink>& held)
{
    const std::string text = "[link:" + std::to_string(pdfPage) + "]";
    HeldPageLink link;
    link.start = pageStart + page.size();
    link.end = link.start + text.size();
    link.pdfPage = pdfPage;
    link.toPosition = {link.start, text.size() - 1, "[page:"};
    link.toNowhere = {{link.start, text.size(), std::string()}};
    page += text;
    held.push_back(link);
}

}  // namespace

// Whether the page list is known ahead, and whether it turns out right, the
// compressed part is the appended text with every link resolved to where its
// page went, or unlinked when its page never came.
TEST(StreamedPart, CompressedPartHasEveryLinkResolvedHoweverThePagesWereExpected)
{
    struct Case {
        const char* name;
        std::vector<int> expected;  // empty: not known ahead
    };
    const Case cases[] = {
        {"page list not known", {}},
        {"page list known and kept", {2, 5, 7}},
        {"a page of the list never comes, another lands elsewhere", {2, 5, 9, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pwtest::TempDir temp;
        const fs::path partPath = temp / "part.xml";
        PagePositions positions;
        StreamedPart part(positions);
        ASSERT_TRUE(part.Open(partPath));
        if (!c.expected.empty())
            part.ExpectPages(c.expected);

        std::string whole;
        std::vector<HeldPageLink> all;
        // PDF pages 2, 5 and 7 take positions 1 to 3; page 9 never comes.
        const std::vector<std::pair<int, std::vector<int>>> pages = {{2, {5}}, {5, {9, 2}}, {7, {5}}};
        int position = 0;
        for (const auto& [pdfPage, links] : pages) {
            positions.PageWritten(pdfPage, ++position);
            std::string page = Filler(static_cast<char>('a' + position), 3u << 20);
            std::vector<HeldPageLink> held;
            for (int target : links) {
                AppendLink(page, whole.size(), target, held);
                page += Filler('x', 1000);
            }
            all.insert(all.end(), held.begin(), held.end());
            ASSERT_TRUE(part.Append(page, held));
            whole += page;
        }
        EXPECT_EQ(part.ReadFrom(0), whole) << "the file holds the bytes as appended";
        ASSERT_TRUE(part.EndInput());
        DeflatedEntry entry;
        ASSERT_TRUE(part.Finish("part.xml", entry));

        std::string resolved = whole;
        ApplyTextEdits(resolved, EditsFor(all, positions));
        ASSERT_NE(resolved.find("[page:2]"), std::string::npos);
        EXPECT_EQ(resolved.find("[link:"), std::string::npos);
        EXPECT_EQ(entry.size, resolved.size());
        EXPECT_TRUE(pwtest::Inflate(ReadFile(partPath)) == resolved);
    }
}

TEST(StreamedPart, RemovedOrAbandonedPartLeavesOnlyWhatWasAskedFor)
{
    pwtest::TempDir temp;
    PagePositions positions;
    StreamedPart part(positions);
    ASSERT_TRUE(part.Open(temp / "part.xml"));
    ASSERT_TRUE(part.Append("<body/>"));
    ASSERT_TRUE(part.EndInput());
    DeflatedEntry entry;
    ASSERT_TRUE(part.Finish("part.xml", entry));
    fs::create_directory(temp / "aside");
    part.Remove(temp / "aside");
    EXPECT_TRUE(part.ReadFrom(0).empty());
    EXPECT_TRUE(fs::exists(temp / "aside" / "body")) << "the appended bytes moved aside";
    EXPECT_TRUE(fs::exists(temp / "part.xml"));

    // A part abandoned half-way keeps no compressed file; the file of its
    // appended bytes stays in the caller's folder, which goes with it.
    pwtest::TempDir other;
    ASSERT_TRUE(part.Open(other / "part.xml"));
    ASSERT_TRUE(part.Append("<body>"));
    part.Abandon();
    EXPECT_FALSE(fs::exists(other / "part.xml"));
    EXPECT_FALSE(part.IsOpen());
}
