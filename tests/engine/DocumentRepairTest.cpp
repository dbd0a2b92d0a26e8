#include "engine/DocumentRepair.h"

#include "tests/support/MemoryPdf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A three-object PDF whose objects are written with the given headers
// ("%d 0 obj" takes the object's number) and whose table lists each at its
// offset plus the given shift.
std::string HeaderPdf(const std::vector<std::string>& headers, const std::vector<int>& shifts)
{
    const char* const bodies[] = {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                                  "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>"};
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (int i = 0; i < 3; ++i) {
        offsets.push_back(pdf.size() + shifts[i]);
        char header[64];
        std::snprintf(header, sizeof header, headers[i].c_str(), i + 1);
        pdf += std::string(header) + bodies[i] + "\nendobj\n";
    }
    const size_t start = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    return pdf + "trailer\n<</Size 4/Root 1 0 R>>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
}

class OpenPdf : public pwtest::MemoryPdf {
public:
    using MemoryPdf::MemoryPdf;

    bool Repaired() const { return pdf()->repair_attempted != 0; }
    // Reads every object as pages and links come to read them.
    void ReadAll() const
    {
        for (int number = 1; number < pdf_xref_len(ctx(), pdf()); ++number)
            Read(number);
    }
    int Cached() const
    {
        int cached = 0;
        for (int number = 1; number < pdf_xref_len(ctx(), pdf()); ++number)
            cached += pdf_get_xref_entry(ctx(), pdf(), number)->obj != nullptr;
        return cached;
    }

private:
    void Read(int number) const
    {
        fz_try(ctx()) pdf_cache_object(ctx(), pdf(), number);
        fz_catch(ctx()) {
            // A broken object: the next one is read all the same.
        }
    }

};

// The sweep repairs a document exactly when reading its objects later would:
// odd but sound headers are left alone, a header that is not the object's
// (a wrong offset, a wrong number, a broken keyword) is repaired at once, and
// nothing read afterwards repairs it again.
TEST(DocumentRepair, RepairsNowWhatALaterReadWouldRepair)
{
    const std::string plain = "%d 0 obj\n";
    const struct Case {
        const char* what;
        std::vector<std::string> headers;
        std::vector<int> shifts;
        bool repaired;
    } cases[] = {
        {"a sound file", {plain, plain, plain}, {0, 0, 0}, false},
        {"headers with more white space and no line end",
         {"  %d   0 obj<<", "\r\n%d 0\tobj ", "%d 00 obj\n"}, {0, 0, 0}, false},
        {"a comment before a header", {plain, "%%c\n%d 0 obj\n", plain}, {0, 0, 0}, false},
        {"the page's offset a few bytes off", {plain, plain, plain}, {0, 0, 3}, true},
        {"the page's offset before its header", {plain, plain, plain}, {0, 0, -2}, true},
        {"a header with another number", {plain, plain, "7 0 obj\n"}, {0, 0, 0}, true},
        {"a broken keyword", {plain, "%d 0 bj\n", plain}, {0, 0, 0}, true},
        {"no space before the keyword", {plain, plain, "%d 0obj\n"}, {0, 0, 0}, true},
        {"a generation out of range", {plain, "%d 70000 obj\n", plain}, {0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = HeaderPdf(c.headers, c.shifts);
        {
            OpenPdf later(bytes);
            later.ReadAll();
            ASSERT_EQ(later.Repaired(), c.repaired) << "the case is what it says";
        }
        OpenPdf now(bytes);
        ASSERT_FALSE(now.Repaired()) << "the table itself opens";
        EXPECT_EQ(SettleDocumentRepair(now.ctx(), now.doc()), c.repaired);
        EXPECT_EQ(now.Repaired(), c.repaired);
        const int generation = now.pdf()->repair_attempted;
        now.ReadAll();
        EXPECT_EQ(now.pdf()->repair_attempted, generation) << "no later read repairs the document";
    }
}

// The objects the sweep reads go again: a sound file keeps only what was
// read before it.
TEST(DocumentRepair, KeepsNoObjectItRead)
{
    const std::string plain = "%d 0 obj\n";
    OpenPdf pdf(HeaderPdf({plain, "%%c\n%d 0 obj\n", "\r\n%d 0\tobj "}, {0, 0, 0}));
    const int before = pdf.Cached();
    EXPECT_FALSE(SettleDocumentRepair(pdf.ctx(), pdf.doc()));
    EXPECT_EQ(pdf.Cached(), before);
}

TEST(DocumentRepair, CancelEndsTheSweep)
{
    // A table of many objects, every one misplaced but past the cancel.
    std::string pdf = "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
                      "2 0 obj <</Type/Pages/Kids[]/Count 0>> endobj\n";
    const size_t start = pdf.size();
    const int objects = 20000;
    pdf += "xref\n0 " + std::to_string(objects) + "\n0000000000 65535 f \n0000000009 00000 n \n";
    pdf += "0000000052 00000 n \n";
    for (int number = 3; number < objects; ++number)
        pdf += "0000000009 00000 n \n";
    pdf += "trailer\n<</Size " + std::to_string(objects) + "/Root 1 0 R>>\nstartxref\n" + std::to_string(start) +
           "\n%%EOF\n";
    OpenPdf open(pdf);
    ASSERT_FALSE(open.Repaired());
    int asked = 0;
    EXPECT_FALSE(SettleDocumentRepair(open.ctx(), open.doc(), [&asked] { return ++asked >= 1; }));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(open.Repaired()) << "cancelled before it came to a misplaced object";
}

}  // namespace
