#include "engine/devices/FormContents.h"

#include "tests/support/MemoryPdf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The library's own opening of a content stream, counted.
int g_opened = 0;

fz_stream* CountedOpen(fz_context* ctx, pdf_document* doc, pdf_obj* obj)
{
    ++g_opened;
    return pdf_open_contents_stream(ctx, doc, obj);
}

// A hand-made PDF of the given objects, numbered from 1, with an empty page.
std::string PdfOf(const std::vector<std::string>& objects)
{
    std::string pdf = "%PDF-1.4\n";
    for (size_t i = 0; i < objects.size(); ++i)
        pdf += std::to_string(i + 1) + " 0 obj " + objects[i] + " endobj\n";
    return pdf + "trailer <</Root 1 0 R>>\n%%EOF\n";
}

std::string StreamObject(const std::string& data, const std::string& extra = "")
{
    return "<</Length " + std::to_string(data.size()) + extra + ">>stream\n" + data + "\nendstream";
}

std::vector<std::string> BaseObjects()
{
    return {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]>>"};
}

class OpenPdf : public pwtest::MemoryPdf {
public:
    using MemoryPdf::MemoryPdf;

    pdf_obj* Object(int num) const { return pdf_new_indirect(ctx(), pdf(), num, 0); }

    // Everything a stream opened through `forms` gives, as far as it reads;
    // `failed` tells a read that ended in the library's error.
    std::string Read(FormContents& forms, int num, bool* failed = nullptr) const
    {
        fz_context* ctx = this->ctx();
        pdf_obj* obj = Object(num);
        std::string bytes;
        bool error = false;
        fz_stream* stm = nullptr;
        fz_var(stm);
        fz_var(error);
        fz_try(ctx)
        {
            stm = forms.Open(ctx, pdf(), obj, CountedOpen);
            unsigned char block[4096];
            for (size_t n; (n = fz_read(ctx, stm, block, sizeof block)) > 0;)
                bytes.append(reinterpret_cast<const char*>(block), n);
        }
        fz_always(ctx)
        {
            fz_drop_stream(ctx, stm);
            pdf_drop_obj(ctx, obj);
        }
        fz_catch(ctx)
        {
            error = true;
        }
        if (failed)
            *failed = error;
        return bytes;
    }
};

TEST(FormContents, AStreamOpenedAgainIsReadFromTheFileOnceMoreAndThenKept)
{
    const std::string marker = "-1.5 -1.5 3 3 re f";
    std::vector<std::string> objects = BaseObjects();
    objects.push_back(StreamObject(marker, "/Type/XObject/Subtype/Form/BBox[-2 -2 2 2]"));
    const OpenPdf pdf(PdfOf(objects));
    FormContents forms;
    g_opened = 0;
    // The first opening is the library's; the second reads the stream whole
    // to keep it; every one after comes from what was kept.
    const int opened[] = {1, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pdf.Read(forms, 4), marker);
        EXPECT_EQ(g_opened, opened[i]);
    }
    EXPECT_EQ(forms.KeptStreams(), 1u);
    EXPECT_EQ(forms.KeptBytes(), marker.size());
}

TEST(FormContents, EveryOpeningGivesTheLibrarysBytesAndWhatCannotBeKeptIsOpenedByItEveryTime)
{
    const std::string longContent(FormContents::kMostBytesEach + 1, 'x');
    // A deflated stream whose data breaks off: the library reads what it
    // can and ends there, the same each time, so it is kept as read.
    const std::string brokenFlate = "x\x9c\x2b\xce\xcf\x4d\x55\x28\x49\xad\x28";
    std::vector<std::string> objects = BaseObjects();
    objects.push_back(StreamObject(longContent));                         // 4
    objects.push_back(StreamObject(brokenFlate, "/Filter/FlateDecode"));  // 5
    objects.push_back(StreamObject("0 0 m", "/Filter/FlateDecode/DecodeParms<</Predictor 12/BitsPerComponent 3>>"));
    objects.push_back("(not a stream)");  // 7
    const OpenPdf pdf(PdfOf(objects));
    const struct Case {
        const char* what;
        int num;
        bool kept;
    } cases[] = {
        {"a stream longer than is kept", 4, false},
        {"a stream whose data breaks off", 5, true},
        {"a stream whose decoding cannot be set up", 6, false},
        {"an object that is no stream", 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormContents forms;
        bool firstFailed = false;
        const std::string first = pdf.Read(forms, c.num, &firstFailed);
        for (int i = 0; i < 4; ++i) {
            bool failed = false;
            EXPECT_EQ(pdf.Read(forms, c.num, &failed), first);
            EXPECT_EQ(failed, firstFailed);
        }
        EXPECT_EQ(forms.KeptStreams(), c.kept ? 1u : 0u);
        g_opened = 0;
        pdf.Read(forms, c.num);
        EXPECT_EQ(g_opened, c.kept ? 0 : 1);
    }
}

TEST(FormContents, TheRunKeepsNoMoreThanItsBytes)
{
    const std::size_t each = FormContents::kMostBytesEach - 100;
    const int streams = static_cast<int>(FormContents::kMostBytes / each) + 3;
    std::vector<std::string> objects = BaseObjects();
    for (int i = 0; i < streams; ++i)
        objects.push_back(StreamObject(std::string(each, static_cast<char>('a' + i % 26))));
    const OpenPdf pdf(PdfOf(objects));
    FormContents forms;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < streams; ++i)
            ASSERT_EQ(pdf.Read(forms, 4 + i), std::string(each, static_cast<char>('a' + i % 26)));
    // As many whole streams as the run's bytes hold, and not one more.
    EXPECT_EQ(forms.KeptStreams(), FormContents::kMostBytes / each);
    EXPECT_EQ(forms.KeptBytes(), forms.KeptStreams() * each);
    // A stream past the room left is opened by the library, every time.
    g_opened = 0;
    pdf.Read(forms, 4 + streams - 1);
    EXPECT_EQ(g_opened, 1);
}

}  // namespace
