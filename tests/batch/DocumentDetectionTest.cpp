// The record's table detection, area analysis and preview layout handle, on
// a ruled-table PDF made here.
#include "analysis/tables/TableSummary.h"
#include "batch/DocumentItem.h"
#include "batch/DocumentList.h"
#include "model/Encoding.h"

#include "tests/support/FakeMeasure.h"
#include "tests/support/RuledTablePdf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using pwtest::NewPageArea;

// Pages count from 1 and the record's lists from 0, so page must be at least 1: 0 would wrap to a
// huge index.
int CountKind(const CDocumentItem& item, int page, int kind)
{
    int count = 0;
    for (const auto& area : item.pageAreas.CopyAreas(static_cast<size_t>(page - 1)))
        count += area->areaKind == kind;
    return count;
}

// Counts the entries of Linux's /proc/self/fd. The directory being read is itself open and so is
// part of each count; only the comparison of two counts means anything.
size_t OpenDescriptors()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

class DocumentDetection : public ::testing::Test {
protected:
    void SetUp() override
    {
        pwtest::WriteRuledTablePdf(dir / "table.pdf", 2);
        // The list owns the record and item only borrows it. The page count is set by hand, to
        // match the two pages just written.
        item = list.Append(std::make_unique<CDocumentItem>());
        item->inputPath = Utf8ToWString((dir / "table.pdf").string());
        item->SetPageCount(2);
    }

    // Declared first and so destroyed last: the folder with the PDF outlives the list and its
    // record.
    pwtest::TempDir dir;
    CDocumentList list;
    CDocumentItem* item = nullptr;
};

TEST_F(DocumentDetection, ReplacesTheTableAreasKeepsImagesAndNeverDuplicates)
{
    // This table lies far from the ruled one, which detection finds near 72, 100, so the position
    // checks below would catch it if it stayed.
    item->AddArea(NewPageArea(1, AREA_TABLE, 300, 500, 100, 50));
    item->AddArea(NewPageArea(1, AREA_IMAGE, 50, 600, 80, 80));
    // Adding a table area clears the bit; it is set again so that only the detection can be what
    // clears it.
    item->undetectedPages[0] = true;
    const size_t descriptors = OpenDescriptors();

    // The second round starts from the table the first one found: a count still at 1 shows that it
    // was replaced, not added to.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(item->DetectTablesOnPage(1, pwtest::FakeMeasure, &list));
        ASSERT_EQ(CountKind(*item, 1, AREA_TABLE), 1) << "round " << round;
        EXPECT_EQ(CountKind(*item, 1, AREA_IMAGE), 1);
        EXPECT_FALSE(item->undetectedPages[0]);
        for (const auto& area : item->pageAreas[0]) {
            EXPECT_EQ(area->page, 1);
            if (area->areaKind != AREA_TABLE)
                continue;
            EXPECT_NEAR(area->x, 72, 1.0);
            EXPECT_NEAR(area->y, 100, 1.0);
            ASSERT_NE(area->table, nullptr);
            const DetectedTable table = DescribeTable(*area->table);
            EXPECT_EQ(table.rows, 3);
            EXPECT_EQ(table.columns, 3);
        }
    }
    // The other page is untouched, and the document is closed again.
    EXPECT_TRUE(item->undetectedPages[1]);
    EXPECT_TRUE(item->pageAreas[1].empty());
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_FALSE(item->DetectTablesOnPage(3, pwtest::FakeMeasure, &list));
}

TEST_F(DocumentDetection, AnalyseAreaByBorderGivesTheGridOfTheFixture)
{
    // The box starts 2 points left of and above the table's corner at 72, 100, so the outer rules
    // at that corner lie inside it.
    item->AddArea(NewPageArea(2, AREA_TABLE, 70, 98, 388, 94));
    PageArea& area = *item->pageAreas[1][0];
    ASSERT_TRUE(item->AnalyseArea(area, false, false, &list, pwtest::FakeMeasure));
    ASSERT_NE(area.table, nullptr);
    const DetectedTable table = DescribeTable(*area.table);
    EXPECT_EQ(table.rows, 3);
    EXPECT_EQ(table.columns, 3);
    EXPECT_FALSE(item->undetectedPages[1]);  // cleared by AddArea, not by the analysis
}

TEST_F(DocumentDetection, AFileDeletedAfterImportDetectsAndAnalysesNothing)
{
    item->AddArea(NewPageArea(1, AREA_TABLE, 70, 98, 388, 94));
    item->undetectedPages[0] = true;
    std::filesystem::remove(dir / "table.pdf");
    EXPECT_FALSE(item->DetectTablesOnPage(1, pwtest::FakeMeasure, &list));
    ASSERT_EQ(item->pageAreas[0].size(), 1u);
    EXPECT_TRUE(item->undetectedPages[0]);
    PageArea& area = *item->pageAreas[0][0];
    EXPECT_FALSE(item->AnalyseArea(area, false, false, &list, pwtest::FakeMeasure));
    EXPECT_EQ(area.table, nullptr);
    // The failed analysis leaves the area as it was given, without a table and with its width
    // unchanged.
    EXPECT_FLOAT_EQ(area.width, 388);
}

}  // namespace
