/*
 * Checks what a text page takes with it when it is destroyed: its blocks, path groups, images,
 * out-of-flow items, detected areas and the image file on disk. Each deletion test fills a page
 * through its public lists, destroys it with reset, and then looks at the word count, the file
 * system or the objects that had to survive. Records the page only borrows, and areas or tables
 * moved elsewhere beforehand, must not be deleted through their old place.
 */
#include "model/Encoding.h"
#include "model/TextPage.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace nsPDFData;
using modeltest::CountedWord;
using modeltest::MakeBlock;
using modeltest::MakeRawLine;

namespace {

// The directory is a fixture member, so each test gets a new one and it outlives the pages created
// in the test body.
class Page : public ::testing::Test {
protected:
    void SetUp() override { CountedWord::alive = 0; }
    void TearDown() override { EXPECT_EQ(CountedWord::alive, 0); }

    pwtest::TempDir dir_;
};

std::filesystem::path MakeFile(const std::filesystem::path& path)
{
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a page tries to delete it. The parent folder must already exist, as a stream does not
    // create it.
    std::ofstream(path) << "jpeg";
    return path;
}

}  // namespace

TEST_F(Page, StartsEmpty)
{
    const CTextPage page;
    EXPECT_EQ(page.kind, TEXT_KIND_PAGE);
    EXPECT_EQ(page.Box(), RectF{});
    EXPECT_TRUE(page.blocks.empty());
    EXPECT_TRUE(page.imagePath.empty());
    EXPECT_EQ(page.measure, nullptr);
    EXPECT_FALSE(page.rulingsCollected);
}

TEST_F(Page, DeletingThePageDeletesItsImageFileOnly)
{
    const auto image = MakeFile(dir_ / "pgw1.jpg");
    const auto other = MakeFile(dir_ / "other.jpg");
    auto page = std::make_unique<CTextPage>();
    page->imagePath = Utf8ToWString(image.string());
    page.reset();
    EXPECT_FALSE(std::filesystem::exists(image));
    EXPECT_TRUE(std::filesystem::exists(other));

    // No path, or a path whose file is already gone: nothing happens.
    page = std::make_unique<CTextPage>();
    page.reset();
    page = std::make_unique<CTextPage>();
    page->imagePath = Utf8ToWString((dir_ / "gone.jpg").string());
    page.reset();
    EXPECT_TRUE(std::filesystem::exists(other));
}

TEST_F(Page, ImagePathWithWideCharactersIsFound)
{
    std::filesystem::create_directory(dir_ / "\u9875");
    const auto image = MakeFile(dir_ / "\u9875" / "pgw2.jpg");
    auto page = std::make_unique<CTextPage>();
    // The folder name is a wide literal here but a narrow one where the file was made; the file is
    // deleted only if both lead to the same name.
    page->imagePath = Utf8ToWString(dir_.path().string()) + L"/\u9875/pgw2.jpg";
    page.reset();
    EXPECT_FALSE(std::filesystem::exists(image));
}

TEST_F(Page, OwnsItsContentAndDetectedAreasButNotBorrowedRecords)
{
    // These two live on the stack and outlast the page, so a page that deleted them would corrupt
    // memory.
    PageArea userImageArea;
    ShapeSegment borrowedRuling;
    auto page = std::make_unique<CTextPage>();
    page->blocks.push_back(MakeBlock(MakeRawLine(2), MakeRawLine(1)));
    auto* group = new PathGroup;
    group->segments.push_back(new ShapeSegment);
    page->pathGroups.push_back(group);
    auto* image = new ImageRecord;
    // Allocated as an array, so it has to be released with delete[].
    image->data = new unsigned char[16]();
    image->dataSize = 16;
    page->images.push_back(image);
    auto* item = new OutOfFlowItem;
    item->item = MakeRawLine(1);
    item->angle = 270;
    page->outOfFlow.push_back(item);
    auto* area = new PageArea;
    area->horizontalRulings.push_back(new ShapeSegment);
    // This segment already belongs to the path group; the area only points at it, and freeing it
    // through both would free it twice.
    area->attachedHorizontal.push_back(group->segments.front());
    area->table = new CLogicTable;
    auto* cell = new LogicTableCell;
    cell->content = MakeRawLine(1);
    area->table->cells.push_back(cell);
    page->tables.push_back(area);
    page->userImageAreas.push_back(&userImageArea);
    page->jumpLinks.push_back(PageLink{});
    page->horizontalRulings.push_back(&borrowedRuling);
    // Three words in the block, one in the out-of-flow item and one in the table cell.
    EXPECT_EQ(CountedWord::alive, 5);
    page.reset();  // the fixture checks every word went exactly once
    EXPECT_EQ(userImageArea.page, -1);
    borrowedRuling.insideTable = true;
}

TEST_F(Page, TableMovedIntoABlockSurvivesItsArea)
{
    auto page = std::make_unique<CTextPage>();
    auto* area = new PageArea;
    area->table = new CLogicTable;
    auto* cell = new LogicTableCell;
    cell->content = MakeRawLine(2);
    area->table->cells.push_back(cell);
    page->tables.push_back(area);

    // What layout does: take the table out of its area into a block; the area
    // itself may stay in the list.
    CLogicTable* table = area->DetachTable();
    auto* column = new CTextLine(TEXT_KIND_LINE);
    column->childLines.push_back(table);
    auto* block = new CTextLine(TEXT_KIND_BLOCK);
    block->childLines.push_back(column);
    page->blocks.push_back(block);
    EXPECT_EQ(CountedWord::alive, 2);
    page.reset();
}

TEST_F(Page, AreasTakenOutOfTheListBelongToTheTaker)
{
    auto page = std::make_unique<CTextPage>();
    page->tables.push_back(new PageArea);
    page->tables.back()->page = 4;
    std::vector<PageArea*> documentAreas;
    // The swap leaves the page with an empty list, so its destructor finds no areas to delete.
    documentAreas.swap(page->tables);
    page.reset();
    ASSERT_EQ(documentAreas.size(), 1u);
    EXPECT_EQ(documentAreas.front()->page, 4);
    // The taker now has to delete the area itself, as no page will.
    DeleteArea(documentAreas.front());
}
