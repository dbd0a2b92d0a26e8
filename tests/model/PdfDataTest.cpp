/*
 * Checks the starting values of a text word, that copying a word copies its contents, and who
 * deletes the words when lines are nested, copied and destroyed. The ownership tests build lines
 * of counted words, copy or delete them, and leave the last verdict to the fixture, which expects
 * a count of 0 once a test has ended. An original line deletes its words, while a line copy points
 * at the same words and deletes them only after its ownsChildren flag is set.
 */
#include "model/PageRecords.h"
#include "model/PdfData.h"
#include "tests/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace nsPDFData;
using modeltest::CountedWord;
using modeltest::MakeBlock;
using modeltest::MakeRawLine;

namespace {

// The counter is static and shared by the tests, so it is reset before each one. TearDown runs
// after the test body has destroyed its locals, so lines held on the stack or in a unique_ptr are
// already gone when the count is checked.
class LineOwnership : public ::testing::Test {
protected:
    void SetUp() override { CountedWord::alive = 0; }
    void TearDown() override { EXPECT_EQ(CountedWord::alive, 0) << "words leaked or deleted twice"; }
};

}  // namespace

TEST(TextWord, StartsWithTheDocumentedValues)
{
    const CTextWord word;
    EXPECT_EQ(word.kind, TEXT_KIND_WORD);
    EXPECT_EQ(word.Box(), RectF{});
    EXPECT_EQ(word.linkKind, LinkKind::None);
    EXPECT_EQ(word.alpha, 1.0);
    EXPECT_EQ(word.widthScale, 100);
    EXPECT_EQ(word.gapWidthScale, 100);
    EXPECT_EQ(word.spacesAfter, 1);
    // Layout measures lazily: 0 means "not measured yet".
    EXPECT_EQ(word.measuredWidth, 0.0f);
    EXPECT_EQ(word.measuredHeight, 0.0f);
    EXPECT_EQ(word.spaceWidth, 0.0f);
    // Comparing with a fresh TextStyle would still pass if the defaults changed, so the next two
    // lines pin two of them directly.
    EXPECT_EQ(word.style, TextStyle{});
    EXPECT_TRUE(word.style.fontName.empty());
    EXPECT_FALSE(word.style.bold);
}

TEST(TextWord, CopiesStyleAndBoxesByValue)
{
    CTextWord word;
    word.text = L"Gr\u00fc\u00dfe";
    word.SetBox({1, 2, 3, 4});
    word.charBoxes = {{1, 2, 1, 4}, {2, 2, 2, 4}};
    word.style.fontName = L"Arial";
    word.style.extraName = L"kept";
    word.style.underlineKind = 2;
    CTextWord copy(word);
    // The source is changed only after the copy is made, so anything the two still shared would
    // show up in the checks below.
    word.style.fontName = L"Changed";
    word.charBoxes.clear();
    EXPECT_EQ(copy.Box(), (RectF{1, 2, 3, 4}));
    EXPECT_EQ(copy.style.fontName, L"Arial");
    EXPECT_EQ(copy.style.extraName, L"kept");
    EXPECT_EQ(copy.style.underlineKind, 2);
    EXPECT_EQ(copy.charBoxes.size(), 2u);
}

TEST_F(LineOwnership, LineDeletesItsWordsLinesAndGapRecords)
{
    CTextLine* block = MakeBlock(MakeRawLine(2), MakeRawLine(3));
    // The word count does not see these records; it covers only the 2 + 3 = 5 words.
    block->ownedObjects.push_back(new RectF{0, 0, 10, 0});
    block->ownedObjects.push_back(new RectF{50, 0, 5, 0});
    EXPECT_EQ(CountedWord::alive, 5);
    delete static_cast<CTextBase*>(block);  // through the base, as the model does
}

TEST_F(LineOwnership, RawLineCopySharesWordsAndLeavesThemAlive)
{
    std::unique_ptr<CTextLine> source(MakeRawLine(3, 12.0f));
    source->firstWordOrder = 7;
    source->isSpacer = true;
    source->needsFitting = true;
    source->spaceBefore = 9.0f;  // not part of what a copy takes
    {
        // The inner scope makes the copy's destructor run before the count of 3 is checked.
        CTextLineCopy copy(*source);
        EXPECT_EQ(copy.kind, TEXT_KIND_RAW_LINE);
        EXPECT_EQ(copy.y, 12.0f);
        EXPECT_EQ(copy.firstWordOrder, 7);
        EXPECT_TRUE(copy.isSpacer);
        EXPECT_TRUE(copy.needsFitting);
        EXPECT_EQ(copy.spaceBefore, 0.0f);
        EXPECT_FALSE(copy.ownsChildren);
        // This compares pointers: the copy lists the very same word objects.
        EXPECT_EQ(copy.children, source->children);
    }
    ASSERT_EQ(CountedWord::alive, 3);
    // The source still reads its words after the copy is gone.
    EXPECT_EQ(static_cast<CTextWord*>(source->children.back())->text, L"w2");
}

TEST_F(LineOwnership, OwningCopyOfARawLineDeletesTheWords)
{
    CTextLine* source = MakeRawLine(2);
    auto* copy = new CTextLineCopy(*source);
    // Taking the words over: the source forgets them, the copy owns them.
    source->children.clear();
    // With its list cleared the source takes no words along, so both are still alive afterwards.
    delete source;
    EXPECT_EQ(CountedWord::alive, 2);
    copy->ownsChildren = true;
    delete static_cast<CTextBase*>(copy);
}

TEST_F(LineOwnership, BlockCopyMakesNewLineCopiesAndPassesOwnershipDown)
{
    std::unique_ptr<CTextLine> block(MakeBlock(MakeRawLine(2), MakeRawLine(1)));
    auto* copy = new CTextLineCopy(*block);
    // The block holds one column, and the column holds the two raw lines, so the copy is followed
    // down two levels.
    ASSERT_EQ(copy->childLines.size(), 1u);
    auto* columnCopy = dynamic_cast<CTextLineCopy*>(copy->childLines.front());
    ASSERT_NE(columnCopy, nullptr);
    EXPECT_NE(columnCopy, block->childLines.front());
    ASSERT_EQ(columnCopy->childLines.size(), 2u);
    auto* lineCopy = dynamic_cast<CTextLineCopy*>(columnCopy->childLines.front());
    ASSERT_NE(lineCopy, nullptr);
    EXPECT_FALSE(lineCopy->ownsChildren);

    // Without ownership the nested copies only forget the shared words.
    delete new CTextLineCopy(*block);
    EXPECT_EQ(CountedWord::alive, 3);

    // The source gives its words up; the owning block copy deletes each once.
    auto* column = static_cast<CTextLine*>(block->childLines.front());
    // The words hang on the raw lines below the column. Only their lists are emptied; the block
    // still deletes its own column and lines at the end of the test.
    for (CTextBase* rawLine : column->childLines)
        static_cast<CTextLine*>(rawLine)->children.clear();
    // The flag is set on the outermost copy alone, though the words sit two levels down, so
    // deleting it has to pass ownership on to the nested copies.
    copy->ownsChildren = true;
    delete copy;
}

TEST_F(LineOwnership, CopyOfACopyStillSharesTheWords)
{
    std::unique_ptr<CTextLine> source(MakeRawLine(2));
    auto first = std::make_unique<CTextLineCopy>(*source);
    // Locals go in reverse order: second, then first, then the source that owns the words.
    const CTextLineCopy second(*first);
    EXPECT_EQ(second.children, source->children);
    EXPECT_FALSE(second.ownsChildren);
}

TEST_F(LineOwnership, ContainerAndTableCopiesHaveNoChildren)
{
    CTextLine paragraph(TEXT_KIND_CONTAINER);
    paragraph.childLines.push_back(MakeRawLine(2));
    paragraph.children.push_back(new CountedWord(L"stray"));
    CLogicTable table;
    table.childLines.push_back(MakeRawLine(1));

    // The casts give both pointers one type, which the braced list needs to be deduced.
    for (const CTextLine* source : {static_cast<const CTextLine*>(&paragraph), static_cast<const CTextLine*>(&table)}) {
        const CTextLineCopy copy(*source);
        EXPECT_EQ(copy.kind, source->kind);
        EXPECT_TRUE(copy.children.empty());
        EXPECT_TRUE(copy.childLines.empty());
    }
}
