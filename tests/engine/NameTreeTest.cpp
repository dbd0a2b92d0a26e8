/*
 * Checks the reading of a PDF name tree into a list of entries and the rewriting of the
 * destination tree as one leaf. Small PDFs are built as strings, opened from memory, and their
 * tree is fetched through the catalogue and read under given limits. The flattening test needs its
 * first lookups done before the rewrite, since they are what the later ones are compared with.
 */
#include "engine/NameTree.h"

#include "tests/support/MemoryPdf.h"
#include "tests/support/NameTreePdf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A hand-made PDF whose catalogue's /Names /Dests is object 8, with the
// given objects from 8 on; page 1 is object 3.
std::string TreePdf(const std::vector<std::string>& treeObjects)
{
    // No cross-reference table is written, so the library has to find the objects by scanning the
    // text.
    std::string pdf =
        "%PDF-1.4\n"
        "1 0 obj <</Type/Catalog/Pages 2 0 R/Names<</Dests 8 0 R>>>> endobj\n"
        "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
        "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 400 400]>> endobj\n";
    // An object's number follows from its place in the list: the first string is the root, 8, and
    // the second is what "9 0 R" names.
    for (size_t i = 0; i < treeObjects.size(); ++i)
        pdf += std::to_string(8 + i) + " 0 obj " + treeObjects[i] + " endobj\n";
    return pdf + "trailer <</Root 1 0 R>>\n%%EOF\n";
}

// One PDF open in a context of its own.
class OpenPdf : public pwtest::MemoryPdf {
public:
    using MemoryPdf::MemoryPdf;

    // Walks from the trailer on each call, so it also sees a tree that was replaced since. The
    // reference is borrowed and must not be dropped.
    pdf_obj* Tree() const { return pdf_dict_getp(ctx(), pdf_trailer(ctx(), pdf()), "Root/Names/Dests"); }
    std::vector<std::string> Keys(const NameTreeRead& read) const
    {
        std::vector<std::string> keys;
        for (const NameTreeEntry& entry : read.entries)
            keys.push_back(pdf_to_str_buf(ctx(), entry.key));
        return keys;
    }

};

const char* const kLeafA = "<</Names[(a)1(b)2]/Limits[(a)(b)]>>";
const char* const kLeafC = "<</Names[(c)3]/Limits[(c)(c)]>>";

TEST(NameTree, ReadsEachNodeOnceWithinItsBounds)
{
    // The root counts as a node: with three leaves under it, the leaf holding (d) is the fourth
    // and falls outside maxNodes.
    NameTreeLimits tight;
    tight.maxDepth = 2;
    tight.maxNodes = 3;
    const struct Case {
        const char* what;
        std::vector<std::string> objects;
        NameTreeLimits limits;
        std::vector<std::string> keys;
        // False where a bound left nodes out; a repeated node, a cycle or a kid that is no
        // dictionary still leaves the read complete.
        bool complete;
    } cases[] = {
        {"two leaves in order", {"<</Kids[9 0 R 10 0 R]>>", kLeafA, kLeafC}, {}, {"a", "b", "c"}, true},
        {"a kid naming its ancestor is a cycle, read once",
         {"<</Kids[9 0 R]>>", "<</Kids[10 0 R 8 0 R]/Limits[(a)(c)]>>", kLeafC}, {}, {"c"}, true},
        {"a subtree referred to three times is read once", {"<</Kids[9 0 R 9 0 R 9 0 R]>>", kLeafA}, {}, {"a", "b"},
         true},
        {"kids that are not dictionaries are passed over", {"<</Kids[(x) 42 99 0 R 9 0 R]>>", kLeafA}, {}, {"a", "b"},
         true},
        {"the depth bound leaves the deeper leaf out",
         {"<</Kids[9 0 R]>>", "<</Kids[10 0 R]/Limits[(a)(z)]>>", "<</Kids[11 0 R]/Limits[(a)(z)]>>", kLeafA}, tight,
         {}, false},
        {"the node bound leaves the fourth node out",
         {"<</Kids[9 0 R 10 0 R 11 0 R]>>", kLeafA, kLeafC, "<</Names[(d)4]>>"}, tight, {"a", "b", "c"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenPdf pdf(TreePdf(c.objects));
        const NameTreeRead read = ReadNameTree(pdf.ctx(), pdf.Tree(), c.limits);
        EXPECT_EQ(pdf.Keys(read), c.keys);
        EXPECT_EQ(read.complete, c.complete);
    }
}

// The flat leaf answers every lookup as the tree did: the library's and our
// own lookups see the same values, and a missing name stays missing.
TEST(NameTree, FlattenedTreeAnswersLookupsAsTheTreeDid)
{
    // Objects 9 and 10 are inner nodes, 11 and 12 their leaves, and 13 a destination that 2.1
    // reaches by reference.
    OpenPdf pdf(TreePdf({"<</Kids[9 0 R 10 0 R]>>", "<</Kids[11 0 R]/Limits[(1)(1.9)]>>",
                         "<</Kids[12 0 R]/Limits[(2)(2.9)]>>", "<</Names[(1)[3 0 R/Fit](1.9)[3 0 R/FitH 7]]>>",
                         "<</Names[(2)[3 0 R/XYZ 0 9 0](2.1)13 0 R]>>", "[3 0 R/FitV 5]"}));
    fz_context* ctx = pdf.ctx();
    // 1.5 lies within the limits (1)(1.9) but in no leaf, while 3 lies outside all limits.
    const char* keys[] = {"1", "1.9", "2", "2.1", "1.5", "3"};
    // Borrowed pointers, later compared by address, so flattening must carry over the same value
    // objects, not equal copies.
    std::vector<pdf_obj*> before;
    for (const char* key : keys) {
        pdf_obj* needle = pdf_new_string(ctx, key, std::strlen(key));
        before.push_back(pdf_resolve_indirect(ctx, pdf_lookup_dest(ctx, pdf.pdf(), needle)));
        pdf_drop_obj(ctx, needle);
    }
    ASSERT_TRUE(FlattenDestinationNameTree(ctx, &pdf.pdf()->super));
    EXPECT_EQ(pdf_dict_get(ctx, pdf.Tree(), PDF_NAME(Kids)), nullptr) << "the tree is one leaf now";
    for (size_t i = 0; i < std::size(keys); ++i) {
        SCOPED_TRACE(keys[i]);
        pdf_obj* needle = pdf_new_string(ctx, keys[i], std::strlen(keys[i]));
        EXPECT_EQ(pdf_resolve_indirect(ctx, pdf_lookup_dest(ctx, pdf.pdf(), needle)), before[i]);
        pdf_drop_obj(ctx, needle);
    }
    // Indexes 3 and 4 are 2.1 and 1.5; without a found name, lookups that all gave null would pass
    // the loop.
    EXPECT_NE(before[3], nullptr);
    EXPECT_EQ(before[4], nullptr);
}

TEST(NameTree, CancelStopsTheWalk)
{
    pwtest::NameChainPdf spec;
    spec.depth = 2000;
    spec.leafHasName = true;
    OpenPdf pdf(pwtest::NameChainPdfBytes(spec));
    NameTreeLimits deep;
    // Far above the chain's 2000, so that depth does not end the walk before the cancel does.
    deep.maxDepth = 1 << 20;
    int asked = 0;
    const NameTreeRead read = ReadNameTree(pdf.ctx(), pdf.Tree(), deep, [&asked] { return ++asked >= 2; });
    EXPECT_FALSE(read.complete);
    EXPECT_TRUE(read.entries.empty()) << "the leaf lies deeper than where the cancel came";
    // The second call answers yes, and the walk must not ask again after it.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(ReadNameTree(pdf.ctx(), pdf.Tree(), deep).entries.size(), 1u) << "uncancelled, the walk reaches it";
}

}  // namespace
