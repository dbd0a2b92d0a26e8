/*
 * Builds Letter pages by hand, runs ConsolidatePageGraphics on each and checks which path groups
 * survive as shapes and which picture records stand for the rest. The helpers allocate groups,
 * pictures and table areas with new and the tests hand them to the page's lists without deleting
 * them. User image areas are locals instead, so a test that lists one empties userImageAreas
 * before it ends. Where a merged picture's sequence is checked, it is the lowest of its members';
 * the picture of a whole page gets 1.
 */
#include "analysis/GraphicsConsolidation.h"

#include "model/PageRecords.h"
#include "model/TextPage.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using nsPDFData::CTextPage;

// US Letter in points: 8.5 x 11 inches at 72 to the inch. The tests that expect a picture of the
// whole page compare with this size.
std::unique_ptr<CTextPage> LetterPage()
{
    auto page = std::make_unique<CTextPage>();
    page->width = 612;
    page->height = 792;
    return page;
}

// A group of `segments` straight pieces over the box, as the import leaves it.
PathGroup* Group(float x, float y, float w, float h, int sequence, int segments = 1, bool filled = false)
{
    auto* g = new PathGroup();
    g->x = x;
    g->y = y;
    g->width = w;
    g->height = h;
    g->sequence = sequence;
    g->filled = filled;
    // Each piece gets the box of the whole group, not a share of it, and its start and end points
    // keep their defaults. A case therefore varies only the place of a group and its number of
    // pieces.
    for (int i = 0; i < segments; ++i) {
        auto* s = new ShapeSegment();
        s->x = x;
        s->y = y;
        s->width = w;
        s->height = h;
        s->lineWidth = 1;
        g->segments.push_back(s);
    }
    return g;
}

ImageRecord* Image(float x, float y, float w, float h, int sequence)
{
    auto* r = new ImageRecord();
    r->x = x;
    r->y = y;
    r->width = w;
    r->height = h;
    r->sequence = sequence;
    return r;
}

RectF Box(const ImageRecord& r)
{
    return RectF{r.x, r.y, r.width, r.height};
}

// 150 small overlapping paths filling a 100 x 60 box at (200, 300), sequences from `first`.
void AddLogo(CTextPage& page, int first)
{
    // Fifteen columns by ten rows, about 6.6 and 5.8 points apart, so the 8 point boxes overlap
    // their neighbours. Multiplying before dividing puts the last column exactly at 292 and the
    // last row at 352, which gives exact far edges of 300 and 360.
    for (int i = 0; i < 150; ++i) {
        const float x = 200 + float(i % 15) * 92.0f / 14;
        const float y = 300 + float(i / 15) * 52.0f / 9;
        // Sequences fall as i rises: the first path gets first + 149 and the last one gets
        // `first`. A picture that took its sequence from the first path in the list would fail the
        // test.
        page.pathGroups.push_back(Group(x, y, 8, 8, first + 149 - i));
    }
}

TEST(GraphicsConsolidationTest, LogoOfSmallPathsBecomesOnePicture)
{
    // Sequence numbers keep rising over a long run: the region still takes its lowest member's.
    for (int first : {10, 70000}) {
        auto page = LetterPage();
        AddLogo(*page, first);
        page->pathGroups.push_back(Group(50, 700, 400, 1, 5));  // a lone rule elsewhere stays a shape
        ConsolidatePageGraphics(*page);

        ASSERT_EQ(page->images.size(), 1u) << first;
        const ImageRecord& logo = *page->images.front();
        // The paths span 200 to 300 and 300 to 360. The picture keeps that top left corner and
        // reaches 2 points further right and down, to 302 and 362.
        EXPECT_EQ(Box(logo), (RectF{200, 300, 102, 62})) << first;
        EXPECT_EQ(logo.sequence, first) << first;
        ASSERT_EQ(page->pathGroups.size(), 1u);
        EXPECT_EQ(page->pathGroups[0]->sequence, 5);
    }
}

// The four rules frame the square from (10, 10) to (60, 60) and overlap at its corners, yet must
// not turn into a picture. The two boxes that only touch share the edge x = 20 and carry 16 pieces
// between them, so a merge there would show in both counts.
TEST(GraphicsConsolidationTest, WhatStaysAVectorShape)
{
    struct Case {
        const char* what;
        // These pointers go straight into the page's list, so a row can run only once and no two
        // rows may share a group.
        std::vector<PathGroup*> groups;
        size_t kept;
        size_t images;
    };
    // Built ahead of the table because Group has no parameter for visibility. It is large, filled
    // and has four pieces, so size is not what removes it.
    PathGroup* hidden = Group(10, 10, 100, 100, 1, 4, true);
    hidden->visible = false;
    Case cases[] = {
        {"a 1.5 point dot is deleted", {Group(10, 10, 1.5f, 1.5f, 1)}, 0, 0},
        {"a 1 x 40 rule stays", {Group(10, 10, 1, 40, 1)}, 1, 0},
        {"an invisible fill is deleted", {hidden}, 0, 0},
        {"four rules in one cluster stay shapes",
         {Group(10, 10, 50, 1, 4), Group(10, 10, 1, 50, 3), Group(59, 10, 1, 50, 2), Group(10, 59, 50, 1, 1)},
         4, 0},
        {"boxes that only touch stay apart",
         {Group(10, 10, 10, 10, 1, 8), Group(20, 10, 10, 10, 2, 8)}, 2, 0},
        {"five pieces crowded into 2 x 2 points make a picture", {Group(10, 10, 2, 2.5f, 1, 5)}, 0, 1},
    };
    for (Case& c : cases) {
        auto page = LetterPage();
        page->pathGroups = c.groups;
        ConsolidatePageGraphics(*page);
        EXPECT_EQ(page->pathGroups.size(), c.kept) << c.what;
        EXPECT_EQ(page->images.size(), c.images) << c.what;
    }
}

TEST(GraphicsConsolidationTest, KeptGroupsComeBackInSequenceOrder)
{
    auto page = LetterPage();
    // List order would give 9, 2, 5 and reading from the top of the page 5, 9, 2; only sorting by
    // sequence gives the expected 2, 5, 9.
    page->pathGroups = {Group(300, 10, 50, 1, 9), Group(10, 400, 50, 1, 2), Group(10, 10, 50, 1, 5)};
    ConsolidatePageGraphics(*page);
    ASSERT_EQ(page->pathGroups.size(), 3u);
    EXPECT_EQ(page->pathGroups[0]->sequence, 2);
    EXPECT_EQ(page->pathGroups[1]->sequence, 5);
    EXPECT_EQ(page->pathGroups[2]->sequence, 9);
}

TEST(GraphicsConsolidationTest, RectangleInsidePictureIsAbsorbed)
{
    auto page = LetterPage();
    page->images.push_back(Image(100, 100, 200, 100, 1));
    page->pathGroups.push_back(Group(99, 99, 150, 50, 2, 4, true));  // within 2 points: filled
    page->pathGroups.push_back(Group(400, 400, 50, 50, 3, 4, true));  // elsewhere
    ConsolidatePageGraphics(*page);
    ASSERT_EQ(page->images.size(), 1u);
    // The union of both boxes: the rectangle brings the left and top edges, 99, and the picture
    // the right and bottom ones, 300 and 200, hence 201 x 101.
    EXPECT_EQ(Box(*page->images.front()), (RectF{99, 99, 201, 101}));
    ASSERT_EQ(page->pathGroups.size(), 1u);
    EXPECT_EQ(page->pathGroups[0]->x, 400.0f);
}

TEST(GraphicsConsolidationTest, PagesWithoutPathsStillMergeImages)
{
    auto page = LetterPage();
    page->images.push_back(Image(0, 0, 100, 100, 2));
    page->images.push_back(Image(50, 50, 100, 100, 1));
    ConsolidatePageGraphics(*page);
    ASSERT_EQ(page->images.size(), 1u);
    // The boxes reach from 0 to 100 and from 50 to 150 both ways. The later entry has the lower
    // sequence, and the merged picture takes that one.
    EXPECT_EQ(Box(*page->images.front()), (RectF{0, 0, 150, 150}));
    EXPECT_EQ(page->images.front()->sequence, 1);
}

// An area from (100, 100) to (400, 300) whose table has one cell with one word. The word sits two
// levels below the cell's content, as a child of a raw line in the paragraph's childLines. `gray`
// sets all three colour channels, 0 for black and 0.95 for nearly white.
PageArea* TableWithWord(double gray)
{
    auto* area = new PageArea();
    area->x = 100;
    area->y = 100;
    area->width = 300;
    area->height = 200;
    area->table = new nsPDFData::CLogicTable();
    auto* cell = new LogicTableCell();
    auto* paragraph = new nsPDFData::CTextLine(nsPDFData::TEXT_KIND_CONTAINER);
    auto* raw = new nsPDFData::CTextLine(nsPDFData::TEXT_KIND_RAW_LINE);
    auto* word = new nsPDFData::CTextWord();
    word->red = word->green = word->blue = gray;
    raw->children.push_back(word);
    paragraph->childLines.push_back(raw);
    cell->content = paragraph;
    area->table->cells.push_back(cell);
    return area;
}

TEST(GraphicsConsolidationTest, ClippedGroups)
{
    struct Case {
        const char* what;
        double wordGray;  // -1: no table
        bool userArea;
        size_t images;
    };
    const Case cases[] = {
        {"no table: picture of the clip box", -1, false, 1},
        {"in a table of black words: deleted", 0.0, false, 0},
        {"in a table with a white word: picture", 0.95, false, 1},
        {"over a user image area: deleted", -1, true, 0},
    };
    for (const Case& c : cases) {
        auto page = LetterPage();
        if (c.wordGray >= 0)
            page->tables.push_back(TableWithWord(c.wordGray));
        PageArea area;
        area.x = 150;
        area.y = 150;
        area.width = 100;
        area.height = 100;
        // The area starts at 150 and the clip box at 140, so a strip of the clip box stays
        // uncovered: overlap without full cover is enough to delete the group.
        if (c.userArea)
            page->userImageAreas.push_back(&area);
        // The group reaches from 120 to 520, far beyond its clip box of 140 to 240 by 140 to 220.
        // The picture must take the clip box and not the group's own.
        PathGroup* g = Group(120, 120, 400, 400, 8, 4, true);
        g->hasClip = true;
        g->clipX = 140;
        g->clipY = 140;
        g->clipWidth = 100;
        g->clipHeight = 80;
        page->pathGroups.push_back(g);
        ConsolidatePageGraphics(*page);
        EXPECT_TRUE(page->pathGroups.empty()) << c.what;
        ASSERT_EQ(page->images.size(), c.images) << c.what;
        if (c.images) {
            EXPECT_EQ(Box(*page->images.front()), (RectF{140, 140, 100, 80})) << c.what;
            EXPECT_EQ(page->images.front()->pixelWidth, 400.0f) << c.what;
            EXPECT_EQ(page->images.front()->sequence, 8) << c.what;
        }
        // `area` is destroyed before `page`, being declared after it, so the page must not still
        // list its address by then.
        page->userImageAreas.clear();
    }
}

TEST(GraphicsConsolidationTest, ClusterOverUserAreaAddsNoPicture)
{
    auto page = LetterPage();
    PageArea area;
    // This area, 190 to 310 by 290 to 370, encloses the logo's picture box of 200 to 302 by 300 to
    // 362. The paths still go, but the only picture left is the unrelated one at (10, 10).
    area.x = 190;
    area.y = 290;
    area.width = 120;
    area.height = 80;
    page->userImageAreas.push_back(&area);
    page->images.push_back(Image(10, 10, 30, 30, 1));
    AddLogo(*page, 100);
    ConsolidatePageGraphics(*page);
    EXPECT_TRUE(page->pathGroups.empty());
    ASSERT_EQ(page->images.size(), 1u);
    EXPECT_EQ(Box(*page->images.front()), (RectF{10, 10, 30, 30}));
    page->userImageAreas.clear();
}

TEST(GraphicsConsolidationTest, MoreThanTenThousandPicturesBecomeOnePageImage)
{
    // The two sides of the limit: 10000 pictures stay as they are, one more turns the page into a
    // single picture.
    for (int count : {10000, 10001}) {
        auto page = LetterPage();
        // Clipped groups each give one region; 4 x 4 regions spaced apart never merge.
        for (int i = 0; i < count; ++i) {
            PathGroup* g = Group(0, 0, 5, 5, i + 2, 1);
            g->hasClip = true;
            g->clipX = float(i % 100) * 6;
            g->clipY = float(i / 100) * 7;
            g->clipWidth = 4;
            g->clipHeight = 4;
            page->pathGroups.push_back(g);
        }
        // A plain rule below the regions, the lowest of which ends at 704. It survives under the
        // limit, and past it the page picture must swallow it too.
        page->pathGroups.push_back(Group(300, 780, 200, 1, 1));
        ConsolidatePageGraphics(*page);
        if (count == 10000) {
            EXPECT_EQ(page->images.size(), 10000u);
            EXPECT_EQ(page->pathGroups.size(), 1u);
        } else {
            ASSERT_EQ(page->images.size(), 1u);
            EXPECT_EQ(Box(*page->images.front()), (RectF{0, 0, 612, 792}));
            EXPECT_EQ(page->images.front()->sequence, 1);
            EXPECT_TRUE(page->pathGroups.empty());
        }
    }
}


// Vector shapes spaced apart never cluster into pictures: past 10000 pieces
// in all, however they are grouped, the page's graphics become one picture
// of the page, behind everything; up to it every shape stays.
TEST(GraphicsConsolidationTest, VectorShapesOfMoreThanTenThousandPiecesBecomeOnePageImage)
{
    struct Case {
        int groups;
        int piecesEach;
        bool pageImage;
    };
    // The limit counts pieces, not groups: 2500 groups of 4 make exactly 10000 and stay, 2501 make
    // 10004 and do not.
    for (const Case& c : {Case{10000, 1, false}, Case{10001, 1, true}, Case{2500, 4, false}, Case{2501, 4, true}}) {
        auto page = LetterPage();
        // 3 x 3 shapes 5 points apart: 120 to a row, never overlapping.
        for (int i = 0; i < c.groups; ++i)
            page->pathGroups.push_back(Group(float(i % 120) * 5, float(i / 120) * 5 + 1, 3, 3, i + 2, c.piecesEach));
        // Lies well below the shapes, which end above y = 420, so it merges with none of them. It
        // is the one picture counted when the shapes stay, and it disappears into the page picture
        // otherwise.
        page->images.push_back(Image(100, 700, 50, 50, c.groups + 2));
        ConsolidatePageGraphics(*page);
        SCOPED_TRACE(testing::Message() << c.groups << " groups of " << c.piecesEach);
        if (c.pageImage) {
            ASSERT_EQ(page->images.size(), 1u);
            EXPECT_EQ(Box(*page->images.front()), (RectF{0, 0, 612, 792}));
            // Shapes start at sequence 2 and the picture has the highest number, so 1 belongs to
            // no record here and puts the page picture before them all.
            EXPECT_EQ(page->images.front()->sequence, 1);
            EXPECT_TRUE(page->pathGroups.empty());
        } else {
            EXPECT_EQ(page->images.size(), 1u);
            EXPECT_EQ(page->pathGroups.size(), std::size_t(c.groups));
        }
    }
}

}  // namespace
