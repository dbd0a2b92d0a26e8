#include "engine/PageLinks.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The links of page 1 of a hand-made file, read as the engine reads them.
std::vector<SourceLink> FirstPageLinks(const std::string& pdf)
{
    pwtest::TempDir dir;
    std::ofstream(dir / "hand-made.pdf", std::ios::binary) << pdf;
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        return {};
    fz_register_document_handlers(ctx);
    fz_document* doc = fz_open_document(ctx, (dir / "hand-made.pdf").c_str());
    fz_page* page = fz_load_page(ctx, doc, 0);
    std::vector<SourceLink> links = LoadSourceLinks(ctx, page);
    fz_drop_page(ctx, page);
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    return links;
}

// Named destinations, old style (the catalog's /Dests, a name) and new (the
// /Names tree, a string), reached by a link's /Dest or by a GoTo action, and a
// GoTo whose /D is a dictionary holding the destination: each resolves through
// the library to its page and point. A name nobody defines is no jump anywhere.
TEST(PageLinks, NamedDestinationsAndGoToActionsResolveToTheirPage)
{
    const std::string pdf =
        "%PDF-1.4\n"
        "1 0 obj <</Type/Catalog/Pages 2 0 R/Dests 8 0 R/Names<</Dests 9 0 R>>>> endobj\n"
        "2 0 obj <</Type/Pages/Kids[3 0 R 4 0 R 5 0 R]/Count 3>> endobj\n"
        "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 400 400]"
        "/Annots[<</Type/Annot/Subtype/Link/Rect[0 300 50 320]/Dest/old>>"
        "<</Type/Annot/Subtype/Link/Rect[0 250 50 270]/Dest(new)>>"
        "<</Type/Annot/Subtype/Link/Rect[0 200 50 220]/A<</S/GoTo/D(new)>>>>"
        "<</Type/Annot/Subtype/Link/Rect[0 150 50 170]/A<</S/GoTo/D/old>>>>"
        "<</Type/Annot/Subtype/Link/Rect[0 100 50 120]/A<</S/GoTo/D(nowhere)>>>>]>> endobj\n"
        "4 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 400 400]>> endobj\n"
        "5 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 400 400]>> endobj\n"
        "8 0 obj <</old[4 0 R/XYZ 0 300 0]>> endobj\n"
        "9 0 obj <</Names[(new)<</D[5 0 R/XYZ 0 350 0]>>]>> endobj\n"
        "trailer <</Root 1 0 R>>\n%%EOF\n";
    const std::vector<SourceLink> links = FirstPageLinks(pdf);

    const struct {
        float top;
        int targetPage;
        float targetY;
    } expected[] = {{80, 1, 100}, {130, 2, 50}, {180, 2, 50}, {230, 1, 100}};
    ASSERT_GE(links.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(links[i].kind, SourceLink::Jump);
        EXPECT_NEAR(links[i].rect.y, expected[i].top, 0.01);
        EXPECT_EQ(links[i].targetPage, expected[i].targetPage);
        EXPECT_NEAR(links[i].targetY, expected[i].targetY, 0.5);
    }
    for (size_t i = std::size(expected); i < links.size(); ++i)
        EXPECT_LT(links[i].targetPage, 0) << "an undefined name has no page";
}

// A texinfo manual keeps its destinations in a name tree three levels deep,
// reached by GoTo actions naming strings, with no catalog /Dests beside it.
TEST(PageLinks, StringDestinationsDeepInTheNameTreeResolve)
{
    const std::string pdf =
        "%PDF-1.4\n"
        "1 0 obj <</Type/Catalog/Pages 2 0 R/Names<</Dests 8 0 R>>>> endobj\n"
        "2 0 obj <</Type/Pages/Kids[3 0 R 4 0 R 5 0 R]/Count 3>> endobj\n"
        "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 400 400]"
        "/Annots[<</Type/Annot/Subtype/Link/Rect[0 300 50 320]/A<</S/GoTo/D(1)>>>>"
        "<</Type/Annot/Subtype/Link/Rect[0 250 50 270]/A<</S/GoTo/D(2.1)>>>>]>> endobj\n"
        "4 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 400 400]>> endobj\n"
        "5 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 400 400]>> endobj\n"
        "8 0 obj <</Kids[9 0 R 10 0 R]>> endobj\n"
        "9 0 obj <</Kids[11 0 R]/Limits[(1)(1.9)]>> endobj\n"
        "10 0 obj <</Kids[12 0 R]/Limits[(2)(2.9)]>> endobj\n"
        "11 0 obj <</Names[(1)[4 0 R/XYZ 0 300 0](1.9)[4 0 R/XYZ 0 200 0]]/Limits[(1)(1.9)]>> endobj\n"
        "12 0 obj <</Names[(2)[5 0 R/XYZ 0 390 0](2.1)[5 0 R/XYZ 0 250 0]]/Limits[(2)(2.9)]>> endobj\n"
        "trailer <</Root 1 0 R>>\n%%EOF\n";
    const std::vector<SourceLink> links = FirstPageLinks(pdf);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].kind, SourceLink::Jump);
    EXPECT_EQ(links[0].targetPage, 1);
    EXPECT_NEAR(links[0].targetY, 100, 0.5);
    EXPECT_EQ(links[1].kind, SourceLink::Jump);
    EXPECT_EQ(links[1].targetPage, 2);
    EXPECT_NEAR(links[1].targetY, 150, 0.5);
}

TEST(PageLinks, NamedActionsAreNoLinks)
{
    // A hand-made page with a "next page" action and a plain jump over the
    // same kind of rectangle; the library repairs the missing cross-reference.
    const std::string pdf =
        "%PDF-1.4\n"
        "1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
        "2 0 obj <</Type/Pages/Kids[3 0 R 4 0 R 5 0 R]/Count 3>> endobj\n"
        "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 400 400]/Annots[6 0 R 7 0 R]>> endobj\n"
        "4 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 400 400]>> endobj\n"
        "5 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 400 400]>> endobj\n"
        "6 0 obj <</Type/Annot/Subtype/Link/Rect[0 0 100 100]/A<</S/Named/N/NextPage>>>> endobj\n"
        "7 0 obj <</Type/Annot/Subtype/Link/Rect[200 0 300 100]/A<</S/GoTo/D[5 0 R/XYZ 0 400 0]>>>> endobj\n"
        "trailer <</Root 1 0 R>>\n%%EOF\n";
    const std::vector<SourceLink> links = FirstPageLinks(pdf);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].kind, SourceLink::Jump);
    EXPECT_EQ(links[0].targetPage, 2);
    EXPECT_NEAR(links[0].rect.x, 200, 0.01);
}

}  // namespace
